qv_fuzzer(fuzz_color_gradient SOURCE ${CMAKE_CURRENT_LIST_DIR}/color_gradient_fuzz.cpp LIBS QuorvinImageCore)
