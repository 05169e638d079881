# The document previews' renderer over whole documents and bare previews.
if(TARGET Glimmora)
  qv_fuzzer(fuzz_preview_renderer SOURCE ${CMAKE_CURRENT_LIST_DIR}/preview_renderer_fuzz.cpp LIBS Glimmora)
endif()
