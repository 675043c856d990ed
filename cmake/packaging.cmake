# Installation and the Debian package.
#
# cmake --install puts both programs into bin/ and their manual pages into
# share/man/man1/ (gzip-compressed when gzip is on the machine, as Debian
# wants them), with the data-file format under share/doc/console-programs/.
# cpack makes a .deb of all of it (installed under /usr).
# The programs' own install rules are made with them (add_console_program).

include(GNUInstallDirs)

# ---- manual pages ----

set(console_programs_man_sources
  ${PROJECT_SOURCE_DIR}/man/complexcalc.1
  ${PROJECT_SOURCE_DIR}/man/personreg.1)

find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(man_pages_built "")
  foreach(page IN LISTS console_programs_man_sources)
    get_filename_component(page_name ${page} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/man/${page_name}.gz)
    # -n: no name or time stamp in the header, so the package is reproducible.
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${page_name}
      COMMAND ${GZIP_PROGRAM} -9 -n -f ${PROJECT_BINARY_DIR}/man/${page_name}
      DEPENDS ${page}
      COMMENT "Compressing the manual page ${page_name}"
      VERBATIM)
    list(APPEND man_pages_built ${compressed})
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${man_pages_built})
  install(FILES ${man_pages_built} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${console_programs_man_sources} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/docs/data-file.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/console-programs)

# ---- the Debian package ----

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "console-programs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Console programs team")
set(CPACK_PACKAGE_CONTACT "Console programs team <team@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "complex-number calculator and person register for the text console")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Console programs team <team@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Continuation lines of a Debian description start with one blank; an empty
# line is written as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
 Two small interactive programs written for the integer widths of a 16-bit
 machine (int 16 bits, long 32 bits):
 .
 complexcalc reads two complex numbers in each of the element types long,
 float and int, and adds, subtracts or multiplies (in polar form) each pair.
 .
 personreg keeps 48-byte person records in the file inform.dat in the
 current directory: it appends the persons typed in, lists the file, shows
 one record by number, prints all of them as a table and filters them by a
 birth-date range.")

# The dependencies are computed from the programs when dpkg-shlibdeps is
# there (a STATIC_RUNTIME build needs no shared library, so it gets none).
# Without it: the C and C++ runtime libraries, the only ones the programs
# link, unless they are linked statically.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(NOT STATIC_RUNTIME)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
