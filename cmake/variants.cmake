# Variants of the programs and of their libraries, for the tests: the same
# sources built again with one thing changed (the fault seam's hook in the
# floor, no sanitizer, the extended arithmetic in software). Never
# installed.
#
# add_library_variant(<variant> <library> [OBJECT] [NO_SANITIZERS]
#                     [DEFINITIONS <definition>...] [LINK <library>...])
#
# <variant>_<library>, made once: the sources of <library> compiled again
# with its definitions, options and include folders, and with DEFINITIONS
# added (public: what links the variant is compiled with them too). A
# static library, or with OBJECT an object library. It links LINK (the
# libraries below it, or their variants) and shows the include folders of
# <library> to what links it.
#
# add_program_variant(<variant> <program> LIBS <library>...
#                     [REBUILD <library>...] [NO_SANITIZERS]
#                     [DEFINITIONS <definition>...] [LINK <library>...])
#
# <variant>_<program>, the file <variant>/<program> in the build folder of
# the caller, so that it runs under the program's own name: the program's
# sources linked with LIBS, its libraries in link order, and then LINK.
# Each of LIBS that REBUILD names too is compiled again as
# add_library_variant() makes it (DEFINITIONS, NO_SANITIZERS):
#   - when REBUILD names every one of LIBS, each is a static library linked
#     in the place of its original, and no original is linked;
#   - otherwise each is an object library whose objects are linked into the
#     program itself: they define every symbol of the library before any
#     archive is searched, so that the original, which a library kept above
#     it still links, gives nothing. The libraries kept are reused as built.
# With NO_SANITIZERS the program, too, is compiled and linked without any
# sanitizer.

# The sources of `target`, with their paths.
function(sources_of target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(paths "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Compiled and linked without any sanitizer: the flags come after the
# directory's -fsanitize options and cancel them.
function(drop_sanitizers target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
endfunction()

function(add_library_variant variant library)
  cmake_parse_arguments(arg "OBJECT;NO_SANITIZERS" "" "DEFINITIONS;LINK" ${ARGN})
  set(copy ${variant}_${library})
  if(TARGET ${copy})
    return()
  endif()
  sources_of(${library} sources)
  if(arg_OBJECT)
    add_library(${copy} OBJECT ${sources})
  else()
    add_library(${copy} STATIC ${sources})
  endif()
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(values ${library} ${property})
    if(values)
      set_property(TARGET ${copy} APPEND PROPERTY ${property} ${values})
    endif()
  endforeach()
  # Its include folders with those of the libraries it links.
  target_include_directories(${copy} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>
    INTERFACE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  if(arg_DEFINITIONS)
    target_compile_definitions(${copy} PUBLIC ${arg_DEFINITIONS})
  endif()
  target_link_libraries(${copy} PUBLIC ${arg_LINK} PRIVATE project_options program_code)
  if(arg_NO_SANITIZERS)
    drop_sanitizers(${copy})
  endif()
endfunction()

function(add_program_variant variant program)
  cmake_parse_arguments(arg "NO_SANITIZERS" "" "LIBS;REBUILD;DEFINITIONS;LINK" ${ARGN})
  set(options DEFINITIONS ${arg_DEFINITIONS})
  if(arg_NO_SANITIZERS)
    list(APPEND options NO_SANITIZERS)
  endif()
  set(kept ${arg_LIBS})
  list(REMOVE_ITEM kept ${arg_REBUILD})
  set(objects "")
  set(libraries "")
  foreach(library IN LISTS arg_LIBS)
    if(NOT library IN_LIST arg_REBUILD)
      list(APPEND libraries ${library})
    elseif(kept)
      add_library_variant(${variant} ${library} OBJECT ${options})
      list(APPEND objects $<TARGET_OBJECTS:${variant}_${library}>)
    else()
      add_library_variant(${variant} ${library} ${options})
      list(APPEND libraries ${variant}_${library})
    endif()
  endforeach()
  sources_of(${program} sources)
  add_executable(${variant}_${program} ${sources} ${objects})
  target_include_directories(${variant}_${program} PRIVATE $<TARGET_PROPERTY:${program},INCLUDE_DIRECTORIES>)
  target_link_libraries(${variant}_${program} PRIVATE ${libraries} ${arg_LINK} project_options program_code)
  set_target_properties(${variant}_${program} PROPERTIES
    OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${variant})
  if(arg_NO_SANITIZERS)
    drop_sanitizers(${variant}_${program})
  endif()
endfunction()
