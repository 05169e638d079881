qv_fuzzer(fuzz_brush_legacy_migration SOURCE ${CMAKE_CURRENT_LIST_DIR}/brush_legacy_migration_fuzz.cpp
  LIBS QuorvinImageKit)
