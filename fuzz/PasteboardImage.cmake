qv_fuzzer(fuzz_pasteboard_image SOURCE ${CMAKE_CURRENT_LIST_DIR}/pasteboard_image_fuzz.cpp LIBS QuorvinImageKit)
