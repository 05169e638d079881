# Not a Google Benchmark: a tool that opens documents and renders every page to PNG with
# its timings, for benchmarks of whole files and for checking renders by eye.
if(TARGET QuorvinImageKit)
  add_executable(document_render ${CMAKE_CURRENT_LIST_DIR}/DocumentRender.cpp)
  target_link_libraries(document_render PRIVATE QuorvinImageKit)
  qv_target_warnings(document_render)
endif()
