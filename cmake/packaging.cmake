# Installation and the Debian package.
#
# cmake --install puts both programs into bin/ (add_console_program), their
# manual pages into share/man/man1/ (cmake/manual_pages.cmake), and into
# share/doc/console-programs/ the data-file format, the copyright file (in
# Debian's machine-readable format, LICENSE in it) and the changelog in
# Debian's format. cpack makes a .deb of all of it, installed under /usr, that
# lintian accepts without an error or a warning (.ci/package checks).
#
# The package is a native one: the project makes it itself, so its version
# is the project's, with no Debian revision, and its changelog is
# changelog.gz (a package with a revision would be read as the first upload
# of someone else's software to Debian, which has to close a bug that asks
# for it).

include(GNUInstallDirs)

set(CONSOLE_PROGRAMS_MAINTAINER "Console programs team <console-programs@example.org>"
  CACHE STRING "Maintainer of the Debian package (name <address>)")
set(deb_version ${PROJECT_VERSION})
set(deb_maintainer "${CONSOLE_PROGRAMS_MAINTAINER}")

# The changelog's date, written in RFC 2822 in CMakeLists.txt beside
# PROJECT_RELEASE_DATE: both must name the same day (lintian, in .ci/package,
# checks the weekday).
if(NOT PROJECT_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "PROJECT_RELEASE_DATE must be YYYY-MM-DD, not \"${PROJECT_RELEASE_DATE}\"")
endif()
set(release_year ${CMAKE_MATCH_1})
set(release_day ${CMAKE_MATCH_3})
# Without its leading zero, which math() would read as octal.
string(REGEX REPLACE "^0" "" month_index "${CMAKE_MATCH_2}")
math(EXPR month_index "${month_index} - 1")
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET month_names ${month_index} release_month)
if(NOT PROJECT_RELEASE_DATE_RFC2822 MATCHES "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), ${release_day} ${release_month} ${release_year} 00:00:00 [+]0000$")
  message(FATAL_ERROR "PROJECT_RELEASE_DATE_RFC2822 (\"${PROJECT_RELEASE_DATE_RFC2822}\") is not the day PROJECT_RELEASE_DATE (${PROJECT_RELEASE_DATE}) names, as `date -R -u -d ${PROJECT_RELEASE_DATE}` prints it")
endif()
set(deb_changelog_date "${PROJECT_RELEASE_DATE_RFC2822}")

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/console-programs)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/docs/data-file.md ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${doc_dir})
if(GZIP_PROGRAM)
  # -n: no name or time stamp in the header, so that the package is reproducible.
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${PROJECT_BINARY_DIR}/packaging/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    COMMENT "Compressing the package changelog"
    VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc_dir})
else()
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog DESTINATION ${doc_dir})
endif()

# ---- the Debian package ----

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "console-programs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The console-programs authors")
set(CPACK_PACKAGE_CONTACT "${CONSOLE_PROGRAMS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "complex-number calculator and person register for the text console")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CONSOLE_PROGRAMS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The extended description, after the summary CPack puts first: plain lines,
# an empty line between paragraphs (CPack indents them and marks the empty
# ones as Debian wants).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Two small interactive programs written for the integer widths of a 16-bit
machine (int 16 bits, long 32 bits).

complexcalc reads two complex numbers in each of the element types long,
float and int, and adds, subtracts or multiplies (in polar form) each pair.

personreg keeps 48-byte person records in the file inform.dat in the
current directory: it appends the persons typed in, lists the file, shows
one record by number, prints all of them as a table and filters them by a
birth-date range.")

# The dependencies are computed from the programs when dpkg-shlibdeps is
# there (package dpkg-dev) and knows the target's libraries. Without it, and
# for a cross build (whose target libraries dpkg does not know): the
# libraries the programs link, the C library at least in the version whose
# symbols they use (2.34: __libc_start_main; pow is 2.29).
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(C_RUNTIME_ONLY)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1, libstdc++6")
endif()

# A cross build packages for its target, not for the machine it runs on.
# Debian names the architecture from the compiler's GNU triple (the
# processor alone cannot tell armel from armhf): dpkg-architecture knows
# every one. Without it a cross build makes no package.
set(package_architecture_known TRUE)
if(CMAKE_CROSSCOMPILING)
  set(package_architecture_known FALSE)
  find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target_triple OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE triple_status)
  if(DPKG_ARCHITECTURE_PROGRAM AND triple_status EQUAL 0)
    execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t${target_triple} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE debian_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET RESULT_VARIABLE architecture_status)
    if(architecture_status EQUAL 0 AND debian_architecture)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture})
      set(package_architecture_known TRUE)
    endif()
  endif()
  if(NOT package_architecture_known)
    message(STATUS "No Debian architecture found for ${target_triple} (dpkg-architecture, package dpkg-dev): no package")
  endif()
endif()

if(package_architecture_known)
  include(CPack)
endif()
