# Libraries of the project and the dependencies each may have.
#
#   quillery_add_library(TARGET SOURCES file... [DEPS target...] [PRIVATE_DEPS target...])
#
# A library lives in one folder and is included as "folder/Header.h" (for instance
# "text/PlainSearch.h"). Its include folder is its own: only targets that link it see its headers.
# DEPS are linked PUBLIC (users of the library inherit them), PRIVATE_DEPS PRIVATE.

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
endfunction()

# Writes ${CMAKE_BINARY_DIR}/library-dependencies.txt, which scripts/check-includes reads: one
# line per target of the project (libraries, programs, tests, benchmarks),
#   target NAME TYPE FOLDER [DEPENDENCY...]
# where a dependency that the target's users do not inherit is written private:NAME, and one line
# per source file that a target lists,
#   source NAME FILE
# FOLDER and FILE relative to the project root. Called once, after every target is made.
function(quillery_write_library_table)
  set(lines "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    file(RELATIVE_PATH relative_folder ${PROJECT_SOURCE_DIR} ${folder})
    if(relative_folder STREQUAL "")
      set(relative_folder ".")
    endif()
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(linked ${target} LINK_LIBRARIES)
      get_target_property(inherited ${target} INTERFACE_LINK_LIBRARIES)
      set(line "target ${target} ${type} ${relative_folder}")
      foreach(dependency IN LISTS linked)
        # Skip generator expressions and the markers of links made from other folders.
        if(dependency MATCHES "^\\$<|^::@" OR dependency STREQUAL "linked-NOTFOUND")
          continue()
        endif()
        if(dependency IN_LIST inherited)
          string(APPEND line " ${dependency}")
        else()
          string(APPEND line " private:${dependency}")
        endif()
      endforeach()
      list(APPEND lines "${line}")
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_folder ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR source STREQUAL "sources-NOTFOUND")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_folder} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
        if(inside AND NOT generated)
          file(RELATIVE_PATH relative_source ${PROJECT_SOURCE_DIR} ${path})
          list(APPEND lines "source ${target} ${relative_source}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/library-dependencies.txt "${text}\n")
endfunction()
