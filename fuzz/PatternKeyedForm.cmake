qv_fuzzer(fuzz_pattern_keyed_form SOURCE ${CMAKE_CURRENT_LIST_DIR}/pattern_keyed_form_fuzz.cpp LIBS QuorvinImageKit)
