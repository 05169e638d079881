qv_fuzzer(fuzz_layer_list SOURCE ${CMAKE_CURRENT_LIST_DIR}/layer_list_fuzz.cpp LIBS QuorvinImageKit)
