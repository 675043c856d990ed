# add_unsanitized_copy(<program> LIBS <libraries>...)
#
# In a sanitizer build: a copy of one of the two programs, made from the
# same sources without the sanitizer and linked the usual way, as
# unsanitized_<program> (the file unsanitized/<program> in the build folder
# of the caller). LIBS are the program's libraries, in link order; each gets
# its own copy, unsanitized_<library>, made once, with the library's
# sources, definitions, options and include folders. For the tests a
# sanitizer's runtime rules out: those that limit the program's memory.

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

function(add_unsanitized_copy program)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  set(copies "")
  foreach(library IN LISTS arg_LIBS)
    set(copy unsanitized_${library})
    if(NOT TARGET ${copy})
      sources_of(${library} sources)
      add_library(${copy} STATIC ${sources})
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS)
        get_target_property(values ${library} ${property})
        if(values)
          set_property(TARGET ${copy} APPEND PROPERTY ${property} ${values})
        endif()
      endforeach()
      # Its include folders with those of the libraries it links.
      target_include_directories(${copy} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
      target_link_libraries(${copy} PRIVATE project_options program_code)
      drop_sanitizers(${copy})
    endif()
    list(APPEND copies ${copy})
  endforeach()
  sources_of(${program} sources)
  add_executable(unsanitized_${program} ${sources})
  target_include_directories(unsanitized_${program} PRIVATE $<TARGET_PROPERTY:${program},INCLUDE_DIRECTORIES>)
  target_link_libraries(unsanitized_${program} PRIVATE ${copies} project_options program_code)
  set_target_properties(unsanitized_${program} PROPERTIES
    OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/unsanitized)
  drop_sanitizers(unsanitized_${program})
endfunction()
