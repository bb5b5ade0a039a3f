# Precompiled headers: the standard and Qt headers that nearly every file reads
# (cmake/precompiled/PrecompiledHeaders.h), and a test program's test framework, parsed once instead
# of once per file. They take a third off the time clang builds the project in.
#
# Off by default, so that a build compiles each file alone and a file that misses an include stops
# it: scripts/test's plain build does; its sanitizer build, compiled by clang, turns them on.
option(QUILLERY_PRECOMPILE_HEADERS "Precompile the headers most files share" OFF)

# The libraries share one precompiled header, the test programs another: a target compiled with the
# same options as the one that makes the header (the definitions aside, which may differ where they
# do not conflict) reuses it rather than making its own, which costs as much as compiling a few of
# its files. The header is made with every Qt module whose headers it takes, so that it serves any
# target. Only with clang: gcc takes a precompiled header only where every definition matches, so
# there each target makes its own.
set(QUILLERY_PRECOMPILED_FOR_LIBRARIES quillery_precompiled_for_libraries)
set(QUILLERY_PRECOMPILED_FOR_TESTS quillery_precompiled_for_tests)

# quillery_add_precompiled_headers(TARGET [HEADERS header...] [LINK target...]
#                                  [INCLUDES_OF target...] [OPTIONS option...]):
# a target of one empty file that makes the shared header, with HEADERS after the common ones, the
# include folders and definitions of LINK, the include folders alone of INCLUDES_OF (whose
# definitions differ between the targets that use them) and the compile options OPTIONS of the
# targets that will reuse it. Nothing when QUILLERY_PRECOMPILE_HEADERS is off.
function(quillery_add_precompiled_headers target)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK;INCLUDES_OF;OPTIONS" ${ARGN})
  if(NOT QUILLERY_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/precompiled/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only the precompiled header of this target is used.\n")
  add_library(${target} OBJECT ${source})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  foreach(other IN LISTS ARG_INCLUDES_OF)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${other},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
  quillery_set_warnings(${target})
  quillery_precompile_headers_here(${target} ${ARG_HEADERS})
endfunction()

# quillery_precompile_headers(TARGET SOURCES file... [SHARED_FROM target] [HEADERS header...]):
# when QUILLERY_PRECOMPILE_HEADERS is on and TARGET compiles at least two files of its own, the
# shared header of SHARED_FROM (made by quillery_add_precompiled_headers), or where there is none or
# SHARED_FROM is not given (a target whose options differ from both) one of TARGET's own, with
# HEADERS after the common ones.
function(quillery_precompile_headers target)
  cmake_parse_arguments(ARG "" "SHARED_FROM" "SOURCES;HEADERS" ${ARGN})
  if(NOT QUILLERY_PRECOMPILE_HEADERS)
    return()
  endif()
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  list(LENGTH compiled count)
  if(count LESS 2)
    return()
  endif()
  if(ARG_SHARED_FROM AND TARGET ${ARG_SHARED_FROM})
    target_precompile_headers(${target} REUSE_FROM ${ARG_SHARED_FROM})
    quillery_precompiled_headers_options(${target})
  else()
    quillery_precompile_headers_here(${target} ${ARG_HEADERS})
  endif()
endfunction()

function(quillery_precompile_headers_here target)
  target_precompile_headers(${target} PRIVATE <PrecompiledHeaders.h> ${ARGN})
  quillery_precompiled_headers_options(${target})
endfunction()

function(quillery_precompiled_headers_options target)
  # Included by its name, not its path, so that what is hashed of it is the same in every clone
  # (scripts/ccache-compile).
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled)
endfunction()
