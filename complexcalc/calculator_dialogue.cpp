#include "complexcalc/calculator_dialogue.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "complexcalc/complex.hpp"
#include "console/diagnostics.hpp"
#include "numeric/widths.hpp"

namespace complexcalc {
namespace {

using console::text_reader;
using console::text_writer;

using long_complex = complex<numeric::widths::int32>;
using float_complex = complex<float>;
using int_complex = complex<numeric::widths::int16>;

// Written in place of the two parts of a product that has no value.
constexpr std::string_view no_value_message = "no value: a sum of squares is out of range";

enum class operation_kind { sum = 1, difference = 2, product = 3 };

// What the dialogue writes for one operation: a heading (the difference has
// none), then a caption before each of the three results, LONG, FLOAT, INT.
struct operation {
  operation_kind kind;
  std::string_view heading;
  std::string_view long_caption;
  std::string_view float_caption;
  std::string_view int_caption;
};

// The three operations, in the order of the menu.
constexpr operation operations[] = {
    {operation_kind::sum, "\n Adding rezults", "\n For LONG_type complex numbers a and b ",
     "\n For FLOAT_type complex numbers c and d ", "\n For INT_type complex numbers e and f"},
    {operation_kind::difference, "", "\n Difference (minus) rezult (LONG) a and b ",
     "\n Difference (minus) rezult (FLOAT) c and d ", "\n Difference (minus) rezult (INT) e and f "},
    {operation_kind::product, "\n Multiple Rezult ", "\n For a and b (LONG) ", "\n For c and d (FLOAT) ",
     "\n For e and f (INT) "},
};

// Writes the menu and reads answers until one is 1, 2 or 3; no value when
// the input ends first. An answer that is no number (or a stream that failed
// earlier) costs the rest of its line, and the menu is written again.
std::optional<operation> ask_operation(text_reader& in, text_writer& out) {
  for (;;) {
    out << "\n Menu:"
        << "\n 1.  Type 1 to add a and b (LONG),c and d (FLOAT),e and f (INT) "
        << "\n 2.  Type 2 to minus a and b (LONG),c and d (FLOAT),e and f (INT)"
        << "\n 3.  Type 3 to multiple a and b (LONG),c and d (FLOAT),e and f (INT)"
        << "\n I'm WAITING FOR YOUT CHOISE!!! ";
    numeric::widths::int16 i = 0;
    if (!in.read_int(i)) {
      if (in.input_ended()) {
        return std::nullopt;
      }
      in.clear_failure();
      in.discard_rest_of_line();
      continue;
    }
    if (i >= 1 && i <= 3) {
      return operations[static_cast<std::size_t>(i - 1)];
    }
  }
}

// The result of one operation on a pair; a product has no value when an
// operand has no modulus.
template <class T>
std::optional<complex<T>> result_of(operation_kind kind, const complex<T>& left, const complex<T>& right) {
  switch (kind) {
    case operation_kind::sum:
      return left + right;
    case operation_kind::difference:
      return left - right;
    case operation_kind::product:
      if (!left.has_modulus() || !right.has_modulus()) {
        return std::nullopt;
      }
      return left * right;
  }
  return std::nullopt;
}

// A result as print writes it, or the message in place of its parts.
template <class T>
void write_result(text_writer& out, std::string_view caption, const std::optional<complex<T>>& result) {
  out << caption;
  if (result) {
    result->print(out);
  } else {
    out << algebraic_caption << "\n " << no_value_message;
  }
}

// The one source of the name the program's reports carry (the
// out-of-memory line of runtime/ takes it from diagnostics).
constexpr const char* program_name = "complexcalc";

}  // namespace

int run_calculator(text_reader& in, text_writer& out, text_writer& err, console::console_services& services) {
  // 1 over 2, as the manual page says.
  console::diagnostics report(out, in, err, services, program_name, console::status_precedence::refusal_first);

  out << "\n Input complex numbers in different digit TYPES";
  out << "\n Input complex numbers a and b in LONG type";
  const long_complex a(in, out);
  const long_complex b(in, out);
  out << "\n Input complex numbers c and d in FLOAT type";
  const float_complex c(in, out);
  const float_complex d(in, out);
  out << "\n Input complex numbers e and f in INT type";
  const int_complex e(in, out);
  const int_complex f(in, out);

  out << "\n Inputed complex numbers"
      << "\n LONG type";
  a.print(out);
  b.print(out);
  out << "\n FLOAT type";
  c.print(out);
  d.print(out);
  out << "\n INT type";
  e.print(out);
  f.print(out);

  const std::optional<operation> chosen = ask_operation(in, out);
  if (!chosen) {
    // A read error was reported when it came, and is no end of the input:
    // the run ends with the status of a failure of the system.
    if (in.read_error() == 0) {
      console::report_line(report, console::refusal_status) << "the input ended before an operation was chosen";
    }
    return report.exit_status();
  }
  // All three results are made before any is written.
  const auto rez_oper = result_of(chosen->kind, a, b);
  const auto rez_oper1 = result_of(chosen->kind, c, d);
  const auto rez_oper2 = result_of(chosen->kind, e, f);
  out << chosen->heading;
  write_result(out, chosen->long_caption, rez_oper);
  write_result(out, chosen->float_caption, rez_oper1);
  write_result(out, chosen->int_caption, rez_oper2);
  services.wait_for_key();
  return report.exit_status();
}

}  // namespace complexcalc
