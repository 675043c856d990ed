# GoogleTest for the test suite, from the first place that has it:
#
# 1. the system (find_package: libgtest-dev on Debian and Ubuntu);
# 2. its release archive, fetched with FetchContent where the network allows;
# 3. the sources of Debian's package googletest in /usr/src/googletest,
#    built with the project.
#
# The archive is downloaded with short time limits before FetchContent is
# given it: a download that fails inside FetchContent stops the configure
# step, a failed file(DOWNLOAD) only tells, so a machine without network goes
# on at once. FETCHCONTENT_FULLY_DISCONNECTED skips the download.
#
# When none of them has it, configuring still succeeds: the programs build,
# the tests are left out with one line of explanation, and the one test
# left, tests_need_googletest, fails with what to install, so that the test
# command does not pass without testing anything.
#
# Afterwards GTest::gtest_main (and GTest::gtest, GTest::gmock,
# GTest::gmock_main) exist exactly when GoogleTest was found.

include(FetchContent)
include(GoogleTest)

set(GOOGLETEST_ARCHIVE
  "https://github.com/google/googletest/archive/refs/tags/release-1.12.1.tar.gz"
  CACHE STRING "GoogleTest release archive fetched when the system has none (a URL or a local file)")
set(GOOGLETEST_ARCHIVE_SHA256
  "81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2"
  CACHE STRING "SHA-256 of GOOGLETEST_ARCHIVE")
set(GOOGLETEST_DEBIAN_SOURCES "/usr/src/googletest"
  CACHE PATH "GoogleTest sources as Debian's package googletest installs them")

# Where GoogleTest came from, for the one line that tells.
set(googletest_origin "")

find_package(GTest QUIET)
if(GTest_FOUND)
  set(googletest_origin "found on the system")
else()
  set(googletest_archive "${CMAKE_BINARY_DIR}/_deps/googletest-release.tar.gz")
  if(NOT EXISTS "${googletest_archive}" AND NOT FETCHCONTENT_FULLY_DISCONNECTED)
    file(DOWNLOAD "${GOOGLETEST_ARCHIVE}" "${googletest_archive}.part"
      TIMEOUT 60 INACTIVITY_TIMEOUT 10
      STATUS googletest_download)
    list(GET googletest_download 0 googletest_download_code)
    if(googletest_download_code EQUAL 0)
      # Checked here, not by file(DOWNLOAD), which would stop the configure step.
      file(SHA256 "${googletest_archive}.part" googletest_archive_sha256)
      if(googletest_archive_sha256 STREQUAL GOOGLETEST_ARCHIVE_SHA256)
        file(RENAME "${googletest_archive}.part" "${googletest_archive}")
      else()
        message(NOTICE "GoogleTest archive ${GOOGLETEST_ARCHIVE} is not the expected one (SHA-256 ${googletest_archive_sha256}): not used")
      endif()
    endif()
    file(REMOVE "${googletest_archive}.part")
  endif()

  if(EXISTS "${googletest_archive}")
    FetchContent_Declare(googletest
      URL "${googletest_archive}"
      URL_HASH SHA256=${GOOGLETEST_ARCHIVE_SHA256}
      DOWNLOAD_EXTRACT_TIMESTAMP ON)
    set(googletest_origin "fetched from ${GOOGLETEST_ARCHIVE}")
  elseif(EXISTS "${GOOGLETEST_DEBIAN_SOURCES}/CMakeLists.txt")
    FetchContent_Declare(googletest SOURCE_DIR "${GOOGLETEST_DEBIAN_SOURCES}")
    set(googletest_origin "built from ${GOOGLETEST_DEBIAN_SOURCES}")
  endif()

  if(googletest_origin)
    block()
      # Built for the tests only: not installed, never into the package.
      set(INSTALL_GTEST OFF)
      set(BUILD_SHARED_LIBS OFF)
      FetchContent_MakeAvailable(googletest)
    endblock()
    foreach(library IN ITEMS gtest gtest_main gmock gmock_main)
      if(TARGET ${library})
        # Not our code: its warnings are not ours to make errors of.
        set_target_properties(${library} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
        if(NOT TARGET GTest::${library})
          add_library(GTest::${library} ALIAS ${library})
        endif()
      endif()
    endforeach()
  endif()
endif()

if(googletest_origin)
  message(STATUS "GoogleTest ${googletest_origin}: the tests are built")
else()
  set(googletest_missing
    "GoogleTest is missing, so the tests are not built: install it (apt-get install libgtest-dev) and configure again")
  message(NOTICE "${googletest_missing}")
  add_test(NAME tests_need_googletest COMMAND sh -c "echo '${googletest_missing}' >&2; exit 1")
endif()
