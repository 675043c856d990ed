# add_compile_fail_test(<name> <source> <library> <message>...)
#
# A test that a source must not build: <source>, compiled as an object
# library left out of the build (EXCLUDE_FROM_ALL) with the include folders
# of <library>'s own sources, is built by the test, which passes only on one
# of the compiler's <message>s (regular expressions, g++'s and clang++'s),
# so that no other failure to build passes it.
function(add_compile_fail_test name source library)
  add_library(compile_fail_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(compile_fail_${name} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  target_link_libraries(compile_fail_${name} PRIVATE project_options)
  # The compiler's messages untranslated, whatever the locale the suite
  # runs in (LANGUAGE outweighs every locale but C).
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C
      ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --config $<CONFIG> --target compile_fail_${name})
  list(JOIN ARGN "|" messages)
  set_tests_properties(${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${messages}"
    # One build at a time in the build tree.
    RESOURCE_LOCK build_tree
    TIMEOUT 120)
endfunction()
