qv_fuzzer(fuzz_layer_effects_psd SOURCE ${CMAKE_CURRENT_LIST_DIR}/layer_effects_psd_fuzz.cpp LIBS QuorvinImageKit)
