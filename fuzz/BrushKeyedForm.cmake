qv_fuzzer(fuzz_brush_keyed_form SOURCE ${CMAKE_CURRENT_LIST_DIR}/brush_keyed_form_fuzz.cpp LIBS QuorvinImageKit)
