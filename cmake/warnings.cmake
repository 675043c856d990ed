# Every target of the project links project_options: warnings are errors on
# both compilers, and floating-point code keeps the rounding the programs
# promise (no contraction into fused multiply-adds, no fast-math).
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wconversion -Wsign-conversion -Wshadow
  -Wold-style-cast -Wcast-qual -Wnull-dereference -Wdouble-promotion
  -Wimplicit-fallthrough -Wnon-virtual-dtor -Woverloaded-virtual
  -ffp-contract=off)
