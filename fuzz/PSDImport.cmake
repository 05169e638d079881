qv_fuzzer(fuzz_psd_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_import_fuzz.cpp LIBS QuorvinImageKit CORPUS psd psb)
