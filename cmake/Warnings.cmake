# Warnings for the project's own targets; third-party headers come in as system includes.
function(quillery_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Woverloaded-virtual)
endfunction()

# A library of the project: C++20, warnings on, sources given by the caller.
function(quillery_add_library target)
  add_library(${target} STATIC ${ARGN})
  quillery_set_warnings(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
