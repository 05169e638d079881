qv_fuzzer(fuzz_fill_blocks SOURCE ${CMAKE_CURRENT_LIST_DIR}/fill_blocks_fuzz.cpp LIBS QuorvinImageKit)
