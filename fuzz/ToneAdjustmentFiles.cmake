qv_fuzzer(fuzz_curves_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/curves_file_fuzz.cpp LIBS QuorvinImageKit)
qv_fuzzer(fuzz_contour_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/contour_file_fuzz.cpp LIBS QuorvinImageKit)
qv_fuzzer(fuzz_levels_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/levels_file_fuzz.cpp LIBS QuorvinImageKit)
qv_fuzzer(fuzz_tone_blocks SOURCE ${CMAKE_CURRENT_LIST_DIR}/tone_blocks_fuzz.cpp LIBS QuorvinImageKit)
