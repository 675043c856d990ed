/* The plain C program: the smallest C program that does what the
 * calculator needs of the C library, dynamically linked the same way. It
 * calls the four functions of libm the calculator calls (pow, atan, cos,
 * sin) on values the compiler cannot know and writes one line of results on
 * standard output. memory_limit_test runs it at every limit of its sweep, to
 * tell the limits at which no program can start; bench/run-cost builds this
 * target and measures it as the calculator's memory baseline. */

#include <math.h>
#include <stdio.h>

int main(int argc, char** argv) {
  (void)argv;
  const double x = (double)argc + 24.0;
  const double modulus = pow(x, 0.5);
  const double argument = atan(x);
  printf("%g %g %g\n", modulus, modulus * cos(argument), modulus * sin(argument));
  return 0;
}
