qv_fuzzer(fuzz_psd_descriptor SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_descriptor_fuzz.cpp LIBS QuorvinImageIOKit)
