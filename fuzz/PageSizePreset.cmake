qv_fuzzer(fuzz_page_size_preset SOURCE ${CMAKE_CURRENT_LIST_DIR}/page_size_preset_fuzz.cpp LIBS QuorvinImageKit
  SEEDS ${PROJECT_SOURCE_DIR}/QuorvinImageKit/Resources/Presets)
