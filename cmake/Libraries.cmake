# Libraries of the project and the dependencies each may have.
#
#   quillery_add_library(TARGET [STATIC] SOURCES file... [DEPS target...] [PRIVATE_DEPS target...])
#
# A library lives in one folder and is included as "folder/Header.h" (for instance
# "text/PlainSearch.h"). Its include folder is its own: only targets that link it see its headers.
# DEPS are linked PUBLIC (users of the library inherit them), PRIVATE_DEPS PRIVATE. A library is
# shared when QUILLERY_SHARED_LIBRARIES is on, unless marked STATIC: the test programs' own support
# stays static, so that a program takes only the parts it uses (the test main among them).

# The rank of every library and module of the project: a number, then the targets of that rank.
function(quillery_rank_libraries)
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^[0-9]+$")
      set(rank ${item})
    else()
      set_property(GLOBAL PROPERTY QUILLERY_RANK_${item} ${rank})
    endif()
  endforeach()
endfunction()

# The layers, lowest first (README "Layout"). A library may depend only on libraries of a lower
# rank, so dependencies point one way: configuring stops at a DEPS or PRIVATE_DEPS entry naming a
# library of the same or a higher rank, and at a library or module that has no rank here. A
# sub-library ranks just above the library it builds on, a module above what it links. Targets of
# other projects (Qt, ICU, ...) have no rank and are not checked. The programs (the command line,
# the window) link what they need from the top.
quillery_rank_libraries(
  10 quillery_base
  20 quillery_text
  21 quillery_text_detectors
  22 quillery_phonenumbers_module
  30 quillery_engine
  40 quillery_formats_json quillery_formats_csv quillery_formats_xml quillery_formats_yaml
     quillery_formats_markup quillery_math quillery_ai_model quillery_media quillery_crypto
     quillery_platform
  41 quillery_ai_client quillery_crypto_loader quillery_keyring_module
  42 quillery_ai_network quillery_crypto_module
  43 quillery_network_module
  50 quillery_actions_lines quillery_actions_insert quillery_actions_words
     quillery_actions_characters quillery_actions_numbers quillery_actions_dates
     quillery_actions_encoding quillery_actions_formats quillery_actions_math
     quillery_actions_media quillery_actions_ai quillery_actions_workflows
  51 quillery_actions_catalog
  60 quillery_sync
  70 quillery_app
  80 quillery_ui
  # What the test programs share, above what they stand in for.
  90 quillery_test_support quillery_fake_ai_service
  91 quillery_app_test_support)

function(quillery_check_rank target)
  get_property(rank GLOBAL PROPERTY QUILLERY_RANK_${target})
  if("${rank}" STREQUAL "")
    message(FATAL_ERROR "${target} has no rank: give it one in cmake/Libraries.cmake")
  endif()
  foreach(dependency IN LISTS ARGN)
    get_property(dependency_rank GLOBAL PROPERTY QUILLERY_RANK_${dependency})
    if(NOT "${dependency_rank}" STREQUAL "" AND NOT dependency_rank LESS rank)
      message(FATAL_ERROR "${target} (rank ${rank}) may not depend on ${dependency} (rank "
                          "${dependency_rank}): a library depends only on libraries of a lower rank "
                          "(cmake/Libraries.cmake)")
    endif()
  endforeach()
endfunction()

function(quillery_add_library target)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  quillery_check_rank(${target} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  if(QUILLERY_SHARED_LIBRARIES AND NOT ARG_STATIC)
    add_library(${target} SHARED ${ARG_SOURCES})
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  quillery_set_warnings(${target})
  quillery_precompile_headers(${target} SOURCES ${ARG_SOURCES} SHARED_FROM ${QUILLERY_PRECOMPILED_FOR_LIBRARIES})
  quillery_mark_unity_build_alone(${ARG_SOURCES})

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

  if(QUILLERY_SHARED_LIBRARIES AND NOT ARG_STATIC AND QUILLERY_STATIC_COMMAND_LINE)
    quillery_add_static_copy(${target} "${include_root}" SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS}
                             PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# TARGET_static: the objects of the shared library TARGET again, as an archive for the command line
# (QUILLERY_STATIC_COMMAND_LINE), linked with the static copies of the project's libraries it
# depends on. Nothing is compiled twice, nor copied: a thin archive names the objects where they
# lie. It lists the library's headers, so that its users may include them.
function(quillery_add_static_copy target include_root)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(headers ${ARG_SOURCES})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  add_library(${target}_static STATIC $<TARGET_OBJECTS:${target}> ${headers})
  set_target_properties(${target}_static PROPERTIES AUTOMOC OFF LINKER_LANGUAGE CXX STATIC_LIBRARY_OPTIONS --thin)
  target_include_directories(${target}_static PUBLIC ${include_root})
  foreach(scope PUBLIC PRIVATE)
    set(dependencies ${ARG_DEPS})
    if(scope STREQUAL "PRIVATE")
      set(dependencies ${ARG_PRIVATE_DEPS})
    endif()
    set(copies "")
    foreach(dependency IN LISTS dependencies)
      get_property(rank GLOBAL PROPERTY QUILLERY_RANK_${dependency})
      if("${rank}" STREQUAL "")
        list(APPEND copies ${dependency}) # another project's library
      else()
        list(APPEND copies ${dependency}_static)
      endif()
    endforeach()
    if(copies)
      target_link_libraries(${target}_static ${scope} ${copies})
    endif()
  endforeach()
endfunction()

# A shared module that the program loads on demand (base/LoadableModule.h): the code that calls a
# heavy third-party library, so that only what needs that library loads it.
#
#   quillery_add_module(TARGET FILE_NAME SOURCES file... DEPS target...)
#
# makes bin/FILE_NAME beside the programs, where the loader looks for it. It exports only its entry
# function: the static libraries it links stay its own. A target that can reach the module's code
# only through the loader gets the module built with it by quillery_attach_modules().
function(quillery_add_module target file_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  quillery_check_rank(${target} ${ARG_DEPS})
  add_library(${target} MODULE ${ARG_SOURCES})
  quillery_set_warnings(${target})
  # Its own: compiled with hidden symbols, which a header shared with the libraries does not allow.
  quillery_precompile_headers(${target} SOURCES ${ARG_SOURCES})
  quillery_mark_unity_build_alone(${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${file_name}
    PREFIX ""
    SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUILLERY_MODULES ${target})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT QUILLERY_SANITIZE)
    # Every symbol resolved when the module is linked, not when it is loaded. (The sanitizers'
    # run-time lives in the program, so sanitized modules leave their hooks to it.)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
endfunction()

# Makes every program of the project depend on every module, so that whatever a program may load
# lies built beside it. Called once, after every target is made.
function(quillery_attach_modules)
  get_property(modules GLOBAL PROPERTY QUILLERY_MODULES)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND modules)
        add_dependencies(${target} ${modules})
      endif()
    endforeach()
  endwhile()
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
