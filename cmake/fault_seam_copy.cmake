# add_fault_seam_copy(<program> LIBS <libraries>...)
#
# The test-only build of one of the two programs: the same sources, with
# console/ replaced by console_fault_seam, whose system calls a test can
# make fail and whose calls a run records (tests/support/fault_plan.hpp).
# Made as fault_seam_<program>, the file fault_seam/<program> in the build
# folder of the caller, so that it runs under the program's own name. LIBS
# are the program's libraries above console/, in link order; each gets its
# copy, fault_seam_<library>, with the library's sources, definitions,
# options and include folders. Never installed.
include(${PROJECT_SOURCE_DIR}/cmake/unsanitized_copy.cmake)

function(add_fault_seam_copy program)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  set(copies "")
  foreach(library IN LISTS arg_LIBS)
    set(copy fault_seam_${library})
    if(NOT TARGET ${copy})
      sources_of(${library} sources)
      add_library(${copy} STATIC ${sources})
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS)
        get_target_property(values ${library} ${property})
        if(values)
          set_property(TARGET ${copy} APPEND PROPERTY ${property} ${values})
        endif()
      endforeach()
      target_include_directories(${copy} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
      target_link_libraries(${copy} PUBLIC console_fault_seam PRIVATE project_options program_code)
    endif()
    list(APPEND copies ${copy})
  endforeach()
  sources_of(${program} sources)
  add_executable(fault_seam_${program} ${sources})
  target_include_directories(fault_seam_${program} PRIVATE $<TARGET_PROPERTY:${program},INCLUDE_DIRECTORIES>)
  target_link_libraries(fault_seam_${program} PRIVATE ${copies} console_fault_seam project_options program_code)
  set_target_properties(fault_seam_${program} PROPERTIES
    OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fault_seam)
endfunction()
