#pragma once
// The calculator's value: a complex number in algebraic form over one
// element type, used as complex<int32> (`long`), complex<float> and
// complex<int16> (`int`).

#include <string_view>

#include "complexcalc/element_arithmetic.hpp"
#include "console/text_reader.hpp"
#include "console/text_writer.hpp"
#include "numeric/widths.hpp"

namespace complexcalc {

// The first line of every printed complex number.
inline constexpr std::string_view algebraic_caption = "\n Algebraical complex number";

// `complex`, `Real`, `Virtual` and `print` are the names the program's
// interface has always had (the imaginary part is `Virtual`); they are kept
// as given.
template <class T>
class complex {
 public:
  T Real;
  T Virtual;

  // The prompting constructor: writes its prompt block and reads Real, then
  // Virtual. A part whose read fails holds 0.
  complex(console::text_reader& in, console::text_writer& out) : Real(0), Virtual(0) {
    out << "\n Input Complex Digit in Algebraic form "
        << "\n Such as: Real_part(+-)j Imaginary_part. For example: 4-j*8 "
        << "\n Input Real Part";
    read_part(in, Real);
    out << "\n Input Imaginary Part ";
    read_part(in, Virtual);
  }

  complex(T Re, T Virt) : Real(Re), Virtual(Virt) {}

  // The caption line, then real part, j and imaginary part on the next line.
  void print(console::text_writer& out) const { out << algebraic_caption << "\n " << Real << "j" << Virtual; }

  complex operator+(const complex& A) const {
    const T res_Real = arithmetic::plus(Real, A.Real);
    const T res_Virtual = arithmetic::plus(Virtual, A.Virtual);
    return complex(res_Real, res_Virtual);
  }

  complex operator-(const complex& A) const {
    const T res_Real = arithmetic::minus(Real, A.Real);
    const T res_Virtual = arithmetic::minus(Virtual, A.Virtual);
    return complex(res_Real, res_Virtual);
  }

  // The product in polar form: moduli multiplied, arguments added, every
  // intermediate held in T. The argument is the plain arctangent of the
  // quotient, with no quadrant correction.
  complex operator*(const complex& A) const {
    const T modcomplex1 = arithmetic::modulus(Real, Virtual);
    const T argcomplex1 = arithmetic::argument(Real, Virtual);
    const T modcomplex2 = arithmetic::modulus(A.Real, A.Virtual);
    const T argcomplex2 = arithmetic::argument(A.Real, A.Virtual);
    const T newmodcomplex = arithmetic::times(modcomplex1, modcomplex2);
    const T newargcomplex = arithmetic::plus(argcomplex1, argcomplex2);
    const T res_Real = arithmetic::polar_real(newmodcomplex, newargcomplex);
    const T res_Virtual = arithmetic::polar_imaginary(newmodcomplex, newargcomplex);
    return complex(res_Real, res_Virtual);
  }

  // False when the number has no modulus in T (an integer sum of squares
  // that wrapped into the negative half); its product then has no value.
  bool has_modulus() const { return arithmetic::has_modulus(Real, Virtual); }

 private:
  using arithmetic = element_arithmetic<T>;

  static void read_part(console::text_reader& in, numeric::widths::int32& part) { in.read_long(part); }
  static void read_part(console::text_reader& in, numeric::widths::int16& part) { in.read_int(part); }
  static void read_part(console::text_reader& in, float& part) { in.read_float(part); }
};

}  // namespace complexcalc
