# cmake -DPATHS=<folder or file>... -P platform_headers.cmake
#
# The check that no source above the floor reaches the platform itself:
# every C and C++ source and header under PATHS (folders are searched
# through) is read, and each line that includes a platform header
# (<unistd.h>, <fcntl.h>, <termios.h>, <poll.h>, <signal.h>, <csignal> or a
# header of sys/, by <> or by "") or names sigaction is given as
# "<file>: <what was found>". Any such line fails the check; none passes
# it. Only system/ may do either: it is the floor, whose interface is made
# of the project's own types.
if(NOT PATHS)
  message(FATAL_ERROR "platform_headers.cmake: no PATHS given")
endif()

set(files "")
foreach(path IN LISTS PATHS)
  if(IS_DIRECTORY ${path})
    file(GLOB_RECURSE found LIST_DIRECTORIES false
      ${path}/*.cpp ${path}/*.hpp ${path}/*.h ${path}/*.c)
    list(APPEND files ${found})
  elseif(EXISTS ${path})
    list(APPEND files ${path})
  else()
    message(FATAL_ERROR "platform_headers.cmake: ${path} is not there")
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "platform_headers.cmake: no source under ${PATHS}")
endif()

set(platform_header "(unistd\\.h|fcntl\\.h|termios\\.h|poll\\.h|signal\\.h|csignal|sys/[^\">]*)")
# Read whole: a line of C++ is no element of a CMake list (a bracket or a
# semicolon in it would join or split lines), so the file is searched as
# one string, each include found by the line break before it.
set(found_lines "")
foreach(file IN LISTS files)
  file(READ ${file} text)
  string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*[<\"]${platform_header}[\">]" includes "\n${text}")
  string(REGEX MATCHALL "[^A-Za-z0-9_]sigaction[^A-Za-z0-9_]" names "\n${text}\n")
  foreach(found IN LISTS includes names)
    string(STRIP "${found}" found)
    string(APPEND found_lines "${file}: ${found}\n")
  endforeach()
endforeach()
if(found_lines)
  # Unformatted, one line each, for a test to read back.
  message(NOTICE "platform headers or sigaction above the floor (system/):\n${found_lines}")
  message(FATAL_ERROR "the platform is reached above the floor")
endif()
list(LENGTH files count)
message(STATUS "no platform header and no sigaction in ${count} sources above the floor")
