# add_console_program(<name> <sources>... LIBS <libraries>...)
#
# One of the two programs: its executable, its link options and its install
# rule, all in one place. With STATIC_RUNTIME the program is linked
# statically, C and C++ runtimes included: a run then loads no shared
# library. Only the programs are linked this way; tests, benchmarks and
# fuzzers keep the usual dynamic runtime, and a sanitizer build cannot be
# linked statically at all.
include(GNUInstallDirs)

option(STATIC_RUNTIME "Link complexcalc and personreg statically (C and C++ runtimes included)" OFF)
if(STATIC_RUNTIME AND SANITIZE)
  message(FATAL_ERROR "STATIC_RUNTIME cannot be combined with SANITIZE: the sanitizer runtimes need a dynamic link")
endif()

function(add_console_program name)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} project_options)
  if(STATIC_RUNTIME)
    target_link_options(${name} PRIVATE -static)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
