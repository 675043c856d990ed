# The version and the day it was made, from the newest entry of
# debian/changelog, the one record of every release: its first line names
# the version, its last line the day (RFC 2822, as `date -R` prints it).
#
#   CONSOLE_PROGRAMS_DEBIAN_VERSION  the entry's version as Debian writes
#                             it: [epoch:]upstream[-revision], such as 1.0.0,
#                             1.0.0-1, 1.0.0+b1 (a binNMU) or 1.0.0+deb12u1
#                             (a stable update)
#   CONSOLE_PROGRAMS_VERSION  its upstream version's leading numbers, such
#                             as 1.0.0 (for project(), which takes only
#                             numbers)
#   PROJECT_RELEASE_DATE      the day, YYYY-MM-DD (the manual pages' date)
#
# A fixed day, not the build's, so that every build makes the same files;
# the Debian package is dated from the same line (SOURCE_DATE_EPOCH).
# Included before project(): it needs nothing of the compilers.

set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
file(STRINGS ${changelog} changelog_lines)
set(CONSOLE_PROGRAMS_DEBIAN_VERSION "")
set(CONSOLE_PROGRAMS_VERSION "")
set(PROJECT_RELEASE_DATE "")
foreach(line IN LISTS changelog_lines)
  if(NOT CONSOLE_PROGRAMS_DEBIAN_VERSION AND line MATCHES "^console-programs \\(([0-9]+:)?([0-9][A-Za-z0-9.+~-]*)\\) ")
    set(CONSOLE_PROGRAMS_DEBIAN_VERSION ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
    # The upstream version is all before the last hyphen (the Debian
    # revision), where there is one.
    string(REGEX REPLACE "-[A-Za-z0-9.+~]*$" "" upstream "${CMAKE_MATCH_2}")
    if(NOT upstream MATCHES "^([0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?)")
      message(FATAL_ERROR "${changelog}: the version ${CONSOLE_PROGRAMS_DEBIAN_VERSION} in \"${line}\" does not start with numbers")
    endif()
    set(CONSOLE_PROGRAMS_VERSION ${CMAKE_MATCH_1})
  elseif(NOT CONSOLE_PROGRAMS_DEBIAN_VERSION AND line MATCHES "^console-programs ")
    message(FATAL_ERROR "${changelog}: no Debian version in \"${line}\"")
  elseif(CONSOLE_PROGRAMS_DEBIAN_VERSION AND line MATCHES "^ -- .*>  (Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_4})
    set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND month_names ${CMAKE_MATCH_3} month)
    if(month LESS 0)
      message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_3} in \"${line}\"")
    endif()
    math(EXPR month "${month} + 1")
    if(month LESS 10)
      set(month 0${month})
    endif()
    if(day LESS 10)
      string(REGEX REPLACE "^0?([0-9])$" "0\\1" day "${day}")
    endif()
    set(PROJECT_RELEASE_DATE ${year}-${month}-${day})
    break()
  endif()
endforeach()
if(NOT CONSOLE_PROGRAMS_VERSION OR NOT PROJECT_RELEASE_DATE)
  message(FATAL_ERROR "${changelog}: its newest entry must start with \"console-programs (VERSION) \" and end with \" -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ\"")
endif()
