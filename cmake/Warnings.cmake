# Warnings for the project's own targets; third-party headers come in as system includes.
function(quillery_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Woverloaded-virtual)
endfunction()
