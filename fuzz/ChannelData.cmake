qv_fuzzer(fuzz_channel_data SOURCE ${CMAKE_CURRENT_LIST_DIR}/channel_data_fuzz.cpp LIBS QuorvinImageCore)
