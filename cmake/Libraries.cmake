# Libraries of the project and the dependencies each may have.
#
#   quillery_add_library(TARGET SOURCES file... [DEPS target...] [PRIVATE_DEPS target...])
#
# A library lives in one folder and is included as "folder/Header.h" (for instance
# "text/PlainSearch.h"). Its include folder is its own: only targets that link it see its headers.
# DEPS are linked PUBLIC, PRIVATE_DEPS PRIVATE; both are recorded in
# ${CMAKE_BINARY_DIR}/library-dependencies.txt, which scripts/check-includes reads.

set_property(GLOBAL PROPERTY QUILLERY_LIBRARY_TABLE "")

function(quillery_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  quillery_set_warnings(${target})

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(link_parent ${include_root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  if(NOT EXISTS ${include_root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${include_root})

  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QUILLERY_LIBRARY_TABLE
               "${target} ${folder} ${ARG_DEPS} ${ARG_PRIVATE_DEPS}")
endfunction()

# Writes one line per library: "target folder dependency...". Called once, after every library.
function(quillery_write_library_table)
  get_property(table GLOBAL PROPERTY QUILLERY_LIBRARY_TABLE)
  list(JOIN table "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/library-dependencies.txt "${text}\n")
endfunction()
