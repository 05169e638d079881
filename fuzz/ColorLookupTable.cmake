qv_fuzzer(fuzz_color_lookup_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/color_lookup_table_fuzz.cpp LIBS QuorvinImageKit)
