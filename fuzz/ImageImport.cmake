qv_fuzzer(fuzz_image_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/image_import_fuzz.cpp LIBS QuorvinImageKit CORPUS psd psb png
  # The image decoders' seeds: every file type the reader detects, the layered ones too.
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_psd ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_psd_reader
  ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_png ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_jpeg
  ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_tiff ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_gif
  ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_webp ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_imageio_bmp)
