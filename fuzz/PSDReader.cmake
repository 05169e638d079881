qv_fuzzer(fuzz_psd_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_reader_fuzz.cpp LIBS QuorvinImageIOKit CORPUS psd psb
  # Flat files of every colour mode and depth, and the import's file of vector masks.
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_psd ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_psd_import)
