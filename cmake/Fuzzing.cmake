# The fuzz build: -DQUILLERY_FUZZ=ON with clang, in its own build folder (scripts/fuzz uses
# build-fuzz/). Every library is compiled with libFuzzer's coverage instrumentation and with
# AddressSanitizer and UndefinedBehaviorSanitizer, and only the fuzz targets of fuzz/ are built on
# top: no app, command line, tests or benchmarks.
option(QUILLERY_FUZZ "Build only the libFuzzer targets of fuzz/ (needs clang)" OFF)

if(QUILLERY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz build needs clang: configure it with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT QUILLERY_SANITIZE)
    set(QUILLERY_SANITIZE address,undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Line tables are all a crash report needs; full debug information in each of the static fuzz
  # programs would take gigabytes.
  add_compile_options(-gline-tables-only)
  # Static: each fuzz target is one self-contained program that libFuzzer instruments whole.
  set(QUILLERY_SHARED_LIBRARIES OFF)
endif()
