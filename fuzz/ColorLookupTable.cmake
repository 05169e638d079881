qv_fuzzer(fuzz_color_lookup_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/color_lookup_table_fuzz.cpp LIBS QuorvinImageKit
  LARGE look-comments-100k.look look-comments-1m.look)
