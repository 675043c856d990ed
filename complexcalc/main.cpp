// complexcalc: a calculator of complex numbers in three element types.

#include "complexcalc/calculator_dialogue.hpp"
#include "console/run_on_console.hpp"

int main() { return console::run_on_console(complexcalc::run_calculator); }
