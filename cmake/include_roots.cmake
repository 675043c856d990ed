# include_root(<target> <folder> [INTERFACE])
#
# Headers are included by their folder: "numeric/widths.hpp". Each library
# makes only its own folder reachable that way, and a target sees a folder
# only through a library it links, so an include that goes the wrong way
# (console/ from numeric/ or from system/, the floor; a program's folder
# from console/) fails to build. The platform's own headers are found by
# every compiler: that only the floor includes them is checked by
# tests/layering/platform_headers.cmake.
#
# The include root of <folder> is a directory in the build tree that holds
# nothing but a link named <folder> to the source folder; it is given to
# <target> as a PUBLIC (or INTERFACE) include directory.
function(include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include_roots/${folder})
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(scope PUBLIC)
  if(ARGV2 STREQUAL "INTERFACE")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
