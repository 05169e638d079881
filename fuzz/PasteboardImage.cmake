qv_fuzzer(fuzz_pasteboard_image SOURCE ${CMAKE_CURRENT_LIST_DIR}/pasteboard_image_fuzz.cpp LIBS QuorvinImageKit CORPUS png
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_png ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_tiff)
