/* The memory baseline of the calculator: the smallest C program that does
 * what the calculator needs of the C library, dynamically linked the same
 * way. It calls the four functions of libm the calculator calls (pow, atan,
 * cos, sin) on values the compiler cannot know and writes one line of
 * results on standard output. bench/run-cost builds and measures it. */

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
