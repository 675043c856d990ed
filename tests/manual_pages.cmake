# The manual pages, as configured for this build (cmake/manual_pages.cmake),
# render without a single warning (groff -man -ww, man --warnings where
# man-db is installed, mandoc -Tlint where mandoc is), within 80 columns,
# with their sections in the order of man-pages(7), and carry no
# placeholder left unfilled. Skipped when groff is missing.
add_test(NAME manual_pages
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manual_pages_test.sh ${console_programs_man_pages})
set_tests_properties(manual_pages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
