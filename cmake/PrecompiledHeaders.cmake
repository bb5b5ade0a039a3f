# Precompiled headers: the standard and Qt headers that nearly every file reads
# (cmake/precompiled/PrecompiledHeaders.h), and a test program's test framework, parsed once per
# target instead of once per file. They take a third off the time clang builds the project in.
#
# Off by default, so that a build compiles each file alone and a file that misses an include stops
# it: scripts/test's plain build does; its sanitizer build, compiled by clang, turns them on.
option(QUILLERY_PRECOMPILE_HEADERS "Precompile the headers most files share, once per target" OFF)

# quillery_precompile_headers(TARGET SOURCES file... [HEADERS header...]): the shared headers and
# HEADERS for TARGET, when QUILLERY_PRECOMPILE_HEADERS is on and it compiles at least two files of
# its own (a precompiled header costs about as much as one file saves).
function(quillery_precompile_headers target)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS" ${ARGN})
  if(NOT QUILLERY_PRECOMPILE_HEADERS)
    return()
  endif()
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  list(LENGTH compiled count)
  if(count LESS 2)
    return()
  endif()
  # Included by its name, not its path, so that what is hashed of it is the same in every clone
  # (scripts/ccache-compile).
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled)
  target_precompile_headers(${target} PRIVATE <PrecompiledHeaders.h> ${ARG_HEADERS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without the header's time stamp in it, ccache can take the precompiled header from its cache
    # (with the sloppiness scripts/build sets).
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()
