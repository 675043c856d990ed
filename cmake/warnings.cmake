# project_warnings: the warnings every target of the project is built with.
# They are warnings here; the presets and CI turn them into errors with
# CMAKE_COMPILE_WARNING_AS_ERROR, so that another compiler, a distribution's
# flags or a sanitizer build with a false warning still builds.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wconversion -Wsign-conversion -Wshadow
  -Wold-style-cast -Wcast-qual -Wnull-dereference -Wdouble-promotion
  -Wimplicit-fallthrough -Wnon-virtual-dtor -Woverloaded-virtual)

# strict_floating_point: no part of this is a warning; it is what the
# calculator's results depend on. Every floating operation is rounded on its
# own, as written: no contraction of a product and a sum into one fused
# multiply-add (which rounds once instead of twice and changes float results
# in the last place), and no fast-math.
add_library(strict_floating_point INTERFACE)
target_compile_options(strict_floating_point INTERFACE -ffp-contract=off -fno-fast-math)

# project_options: what every target of the project links.
add_library(project_options INTERFACE)
target_link_libraries(project_options INTERFACE project_warnings strict_floating_point)
