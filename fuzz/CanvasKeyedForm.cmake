qv_fuzzer(fuzz_canvas_keyed_form SOURCE ${CMAKE_CURRENT_LIST_DIR}/canvas_keyed_form_fuzz.cpp LIBS QuorvinImageKit)
