# The manual pages, as configured for this build (cmake/manual_pages.cmake),
# render without a single warning (groff -man -ww, and man --warnings where
# man-db is installed), within 80 columns, and carry no placeholder left
# unfilled. Skipped when groff is missing.
add_test(NAME manual_pages
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manual_pages_test.sh ${console_programs_man_pages})
set_tests_properties(manual_pages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
