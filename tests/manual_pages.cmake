# The manual pages render without a single warning (groff -man -ww, and
# man --warnings where man-db is installed). Skipped when groff is missing.
add_test(NAME manual_pages
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manual_pages_test.sh
          ${PROJECT_SOURCE_DIR}/man/complexcalc.1
          ${PROJECT_SOURCE_DIR}/man/personreg.1)
set_tests_properties(manual_pages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
