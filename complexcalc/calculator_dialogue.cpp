#include "complexcalc/calculator_dialogue.hpp"

#include "complexcalc/complex.hpp"
#include "console/widths.hpp"

namespace calc {
namespace {

using console::text_reader;
using console::text_writer;

// Written in place of the two parts of a product that has no value.
constexpr std::string_view no_value_message = "no value: a sum of squares is out of range";

enum class menu_answer { add = 1, subtract = 2, multiply = 3, input_ended };

// Writes the menu and reads answers until one is 1, 2 or 3. An answer that is
// no number (or a stream that failed earlier) costs the rest of its line; the
// menu is written again. The end of input ends the dialogue.
menu_answer ask_operation(text_reader& in, text_writer& out) {
  for (;;) {
    out << "\n Menu:"
        << "\n 1.  Type 1 to add a and b (LONG),c and d (FLOAT),e and f (INT) "
        << "\n 2.  Type 2 to minus a and b (LONG),c and d (FLOAT),e and f (INT)"
        << "\n 3.  Type 3 to multiple a and b (LONG),c and d (FLOAT),e and f (INT)"
        << "\n I'm WAITING FOR YOUT CHOISE!!! ";
    widths::int16 i = 0;
    if (!in.read_int(i)) {
      if (in.input_ended()) {
        return menu_answer::input_ended;
      }
      in.clear_failure();
      in.discard_rest_of_line();
      continue;
    }
    if (i >= 1 && i <= 3) {
      return static_cast<menu_answer>(i);
    }
  }
}

// The product of a pair is defined only when both operands have a modulus.
template <class T>
bool product_defined(const complex<T>& left, const complex<T>& right) {
  return left.has_modulus() && right.has_modulus();
}

// A product as print writes it, or the message in place of its parts.
template <class T>
void print_product(const complex<T>& value, bool defined, text_writer& out) {
  if (defined) {
    value.print(out);
  } else {
    out << algebraic_caption << "\n " << no_value_message;
  }
}

}  // namespace

int run_calculator(text_reader& in, text_writer& out, text_writer& err,
                   console::console_services& services) {
  using long_complex = complex<widths::int32>;
  using float_complex = complex<float>;
  using int_complex = complex<widths::int16>;

  out << "\n Input complex numbers in different digit TYPES";
  out << "\n Input complex numbers a and b in LONG type";
  const long_complex a(in, out);
  const long_complex b(in, out);
  long_complex rez_oper(0, 0);
  out << "\n Input complex numbers c and d in FLOAT type";
  const float_complex c(in, out);
  const float_complex d(in, out);
  float_complex rez_oper1(0.0f, 0.0f);
  out << "\n Input complex numbers e and f in INT type";
  const int_complex e(in, out);
  const int_complex f(in, out);
  int_complex rez_oper2(0, 0);

  out << "\n Inputed complex numbers" << "\n LONG type";
  a.print(out);
  b.print(out);
  out << "\n FLOAT type";
  c.print(out);
  d.print(out);
  out << "\n INT type";
  e.print(out);
  f.print(out);

  const menu_answer i = ask_operation(in, out);
  if (i == menu_answer::input_ended) {
    out.flush();
    err << "complexcalc: the input ended before an operation was chosen\n";
    err.flush();
    return 1;
  }
  if (i == menu_answer::add) {
    rez_oper = a + b;
    rez_oper1 = c + d;
    rez_oper2 = e + f;
    out << "\n Adding rezults";
    out << "\n For LONG_type complex numbers a and b ";
    rez_oper.print(out);
    out << "\n For FLOAT_type complex numbers c and d ";
    rez_oper1.print(out);
    out << "\n For INT_type complex numbers e and f";
    rez_oper2.print(out);
  }
  if (i == menu_answer::subtract) {
    rez_oper = a - b;
    rez_oper1 = c - d;
    rez_oper2 = e - f;
    out << "\n Difference (minus) rezult (LONG) a and b ";
    rez_oper.print(out);
    out << "\n Difference (minus) rezult (FLOAT) c and d ";
    rez_oper1.print(out);
    out << "\n Difference (minus) rezult (INT) e and f ";
    rez_oper2.print(out);
  }
  if (i == menu_answer::multiply) {
    const bool long_defined = product_defined(a, b);
    const bool float_defined = product_defined(c, d);
    const bool int_defined = product_defined(e, f);
    if (long_defined) {
      rez_oper = a * b;
    }
    if (float_defined) {
      rez_oper1 = c * d;
    }
    if (int_defined) {
      rez_oper2 = e * f;
    }
    out << "\n Multiple Rezult ";
    out << "\n For a and b (LONG) ";
    print_product(rez_oper, long_defined, out);
    out << "\n For c and d (FLOAT) ";
    print_product(rez_oper1, float_defined, out);
    out << "\n For e and f (INT) ";
    print_product(rez_oper2, int_defined, out);
  }
  services.wait_for_key();
  return 0;
}

}  // namespace calc
