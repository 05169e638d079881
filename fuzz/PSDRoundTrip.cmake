qv_fuzzer(fuzz_psd_round_trip SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_round_trip_fuzz.cpp LIBS QuorvinImageIOKit CORPUS psd psb)
