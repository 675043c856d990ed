# Cross-compiling for one of Debian's architectures with Debian's cross
# compilers (g++-<triple>), the programs and the whole test suite:
#
#   cmake -S . -B build/<triple> -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake -DDEBIAN_TRIPLE=<triple>
#
# <triple> is the GNU triple Debian names the architecture's cross tools
# with, as the table of architectures beside this file gives it
# (debian-architectures.table), such as aarch64-linux-gnu for arm64.
#
# The tests run under the architecture's user-mode emulator (qemu-user),
# with the target's dynamic loader and libraries from the cross sysroot;
# i386 programs run on an x86-64 machine as they are, with no emulator.
if(NOT DEBIAN_TRIPLE)
  set(DEBIAN_TRIPLE "$ENV{DEBIAN_TRIPLE}")
endif()
if(NOT DEBIAN_TRIPLE)
  message(FATAL_ERROR "debian-cross.cmake needs DEBIAN_TRIPLE, such as -DDEBIAN_TRIPLE=arm-linux-gnueabihf")
endif()
# Try-compile projects see the triple too.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEBIAN_TRIPLE DEBIAN_CROSS_CLANG)
set(ENV{DEBIAN_TRIPLE} "${DEBIAN_TRIPLE}")

# The emulator of the architecture, from the table of architectures.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian-architectures.table architecture_rows REGEX "^[a-z]")
set(emulator "")
set(known_triples "")
set(found_triple OFF)
foreach(row IN LISTS architecture_rows)
  string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
  list(GET fields 1 row_triple)
  list(GET fields 2 row_emulator)
  list(APPEND known_triples ${row_triple})
  if(row_triple STREQUAL DEBIAN_TRIPLE)
    set(found_triple ON)
    if(NOT row_emulator STREQUAL "-")
      set(emulator ${row_emulator})
    endif()
  endif()
endforeach()
if(NOT found_triple)
  list(JOIN known_triples " " known_triples)
  message(FATAL_ERROR "debian-cross.cmake: no Debian architecture known for the triple ${DEBIAN_TRIPLE} (known: ${known_triples})")
endif()
string(REGEX MATCH "^[^-]+" processor "${DEBIAN_TRIPLE}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
# Debian's cross g++ by default; with -DDEBIAN_CROSS_CLANG=ON the host's
# clang aimed at the triple, with the same cross sysroot and C++ library.
if(DEBIAN_CROSS_CLANG OR "$ENV{DEBIAN_CROSS_CLANG}")
  set(ENV{DEBIAN_CROSS_CLANG} ON)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${DEBIAN_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${DEBIAN_TRIPLE})
else()
  set(CMAKE_C_COMPILER ${DEBIAN_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${DEBIAN_TRIPLE}-g++)
endif()

# The target's libraries and headers live under the cross sysroot; programs
# of the build machine (cmake, gzip, groff) are taken from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DEBIAN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} -L /usr/${DEBIAN_TRIPLE})
  # The programs of the build find their libraries in the cross sysroot
  # before anywhere else. Without it the target's dynamic loader, which the
  # emulator takes from the sysroot, would also search the machine's own
  # multiarch folders (/lib/<triple>), where Debian's packages of the target
  # architecture (libc6:<arch>, installed for cross packaging) hold another
  # build of the C library: the two mixed hang a program at its start. Only
  # the build tree's programs get the path; installed ones have none.
  set(CMAKE_BUILD_RPATH /usr/${DEBIAN_TRIPLE}/lib)
endif()
