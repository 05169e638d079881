qv_fuzzer(fuzz_native_document SOURCE ${CMAKE_CURRENT_LIST_DIR}/native_document_fuzz.cpp LIBS QuorvinImageKit)
