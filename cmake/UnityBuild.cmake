# Unity builds (-DCMAKE_UNITY_BUILD=ON, which scripts/test's sanitizer build sets): a target's files
# are compiled in batches, so that the headers they share are read and their templates instantiated
# once per batch. The files below define a name that another file of their target defines too (a
# helper in an unnamed namespace), so they are compiled alone.
set(QUILLERY_UNITY_BUILD_ALONE
  engine/TextActionUnknown.cpp
  sync/ShardReader.cpp
  tests/actions/catalog/OutputLimitWritersTest.cpp
  tests/actions/formats/YAMLtoJSONTest.cpp
  tests/actions/lines/NumberAndBreakLinesTest.cpp
  tests/math/ParsingTest.cpp
  tests/sync/MirrorStoreTest.cpp
  tests/sync/SyncFilesTest.cpp
  tests/ui/CallWorkflowPanelTest.cpp
  tests/ui/EncodingPanelsTest.cpp
  tests/ui/ResultAreaTest.cpp
  tests/ui/SeqListTest.cpp
  text/Graphemes.cpp
)

# quillery_mark_unity_build_alone(file...): marks those of the files, named relative to the current
# folder, that the list above holds.
function(quillery_mark_unity_build_alone)
  foreach(file ${ARGN})
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
    if(name IN_LIST QUILLERY_UNITY_BUILD_ALONE)
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
