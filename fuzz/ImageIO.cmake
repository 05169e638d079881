# The decoders of the image file layer, one target each, and the XMP packet parser.
if(TARGET PlatformImageIO)
  foreach(format png jpeg tiff gif webp bmp heif psd xmp)
    qv_fuzzer(fuzz_imageio_${format} SOURCE ${CMAKE_CURRENT_LIST_DIR}/imageio_${format}_fuzz.cpp LIBS PlatformImageIO)
  endforeach()
endif()
