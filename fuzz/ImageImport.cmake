qv_fuzzer(fuzz_image_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/image_import_fuzz.cpp LIBS QuorvinImageKit)
