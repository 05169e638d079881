qv_fuzzer(fuzz_psd_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_reader_fuzz.cpp LIBS QuorvinImageIOKit CORPUS psd psb)
