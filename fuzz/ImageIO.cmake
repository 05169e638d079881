# The decoders of the image file layer, one target each, and the XMP packet parser.
if(TARGET PlatformImageIO)
  # The files of the shared corpus each decoder reads.
  set(corpus_png png)
  set(corpus_psd psd psb)
  # The layered files hold image resources too.
  set(seeds_psd ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_psd_reader)
  foreach(format png jpeg tiff gif webp bmp heif psd xmp)
    set(corpus)
    if(DEFINED corpus_${format})
      set(corpus CORPUS ${corpus_${format}})
    endif()
    set(seeds)
    if(DEFINED seeds_${format})
      set(seeds SEEDS ${seeds_${format}})
    endif()
    qv_fuzzer(fuzz_imageio_${format} SOURCE ${CMAKE_CURRENT_LIST_DIR}/imageio_${format}_fuzz.cpp LIBS PlatformImageIO
      ${corpus} ${seeds})
  endforeach()
endif()
