# The manual pages, made from man/<page>.1.in with the project's version and
# release date (PROJECT_VERSION, PROJECT_RELEASE_DATE), so that a new version
# needs no edit of the pages; the date is the release's, not the build's, so
# every build of a version makes the same pages.
#
# console_programs_man_pages: the configured pages, build/<preset>/man/*.1
# (read one with man -l). They are installed into share/man/man1/,
# compressed with gzip -9n (no name or time in the header) as Debian wants
# them when gzip is on the machine.

include(GNUInstallDirs)

set(console_programs_man_pages "")
foreach(page IN ITEMS complexcalc.1 personreg.1 personreg-file.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  list(APPEND console_programs_man_pages ${PROJECT_BINARY_DIR}/man/${page})
endforeach()

find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(compressed_pages "")
  foreach(page IN LISTS console_programs_man_pages)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${page}
      DEPENDS ${page}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND compressed_pages ${page}.gz)
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${compressed_pages})
  install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${console_programs_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
