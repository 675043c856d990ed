# add_console_program(<name> <sources>... LIBS <libraries>...)
#
# One of the programs: its executable, its link options and its install
# rule, all in one place, the runtime linkage included.
#
# The programs are always linked dynamically against the system C library
# (libc and libm), which is what a distribution wants: a fix to the C library
# reaches them with its update. With C_RUNTIME_ONLY they take nothing else:
#
# - the programs' code (the programs and the libraries they are made of,
#   through program_code) is compiled without exceptions and without RTTI;
#   it uses neither;
# - operator new and delete come from runtime/allocation.cpp, straight from
#   malloc and free, so no allocation pulls in the exception machinery of the
#   C++ runtime;
# - libstdc++ and libgcc are linked statically and only as needed: the
#   programs refer to nothing in them, so nothing of them is linked, and no
#   shared C++ runtime is loaded at start;
# - the C library is named before libm, so that the dynamic loader searches
#   it first: most symbols the program and libm look up at start are in it,
#   so every start takes fewer instructions than in the other order (counted
#   with bench/run-cost).
#
# The start of a run then costs what the start of a C program costs (see
# bench/run-cost). Without C_RUNTIME_ONLY (another compiler, a sanitizer
# build) the programs are linked the usual way. Tests, benchmarks and fuzzers
# link the same libraries, compiled the same way, with their own usual
# runtime.
include(GNUInstallDirs)

option(C_RUNTIME_ONLY "Link complexcalc and personreg against the C library alone, with nothing of the C++ runtime" OFF)
if(C_RUNTIME_ONLY AND SANITIZE)
  message(FATAL_ERROR "C_RUNTIME_ONLY cannot be combined with SANITIZE: the sanitizer runtimes bring the C++ runtime")
endif()

# program_code: how the code of the programs is compiled. Linked PRIVATE
# by the programs' libraries, so that what links them keeps its own options.
add_library(program_code INTERFACE)
if(C_RUNTIME_ONLY)
  target_compile_options(program_code INTERFACE -fno-exceptions -fno-rtti)
endif()

function(add_console_program name)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} project_options program_code)
  if(C_RUNTIME_ONLY)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/runtime/allocation.cpp)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
    # With the program's libraries, so before the libm that the compiler
    # driver adds (a plain -lc would be moved behind it by the driver).
    target_link_libraries(${name} PRIVATE -Wl,-lc)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
