# STATIC_RUNTIME: the two programs are linked statically, the C and C++
# runtimes included. A run then loads no shared library: it starts at about
# the cost of the smallest system program and keeps about as little memory
# resident (bench/run-cost measures both). Only the programs are linked this
# way; the tests, benchmarks and fuzzers keep the usual dynamic runtime, and a
# sanitizer build cannot be linked statically at all.
option(STATIC_RUNTIME "Link complexcalc and personreg statically (C and C++ runtimes included)" OFF)

set(static_runtime_programs complexcalc personreg)

if(STATIC_RUNTIME AND SANITIZE)
  message(FATAL_ERROR "STATIC_RUNTIME cannot be combined with SANITIZE: the sanitizer runtimes need a dynamic link")
endif()

# The programs are made in their own directories after this file is read, so
# their link options are set once the top directory has been processed.
function(apply_static_runtime)
  foreach(program IN LISTS static_runtime_programs)
    if(TARGET ${program})
      set_property(TARGET ${program} APPEND PROPERTY LINK_OPTIONS -static)
    endif()
  endforeach()
endfunction()

if(STATIC_RUNTIME)
  cmake_language(DEFER CALL apply_static_runtime)
endif()
