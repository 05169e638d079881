if(TARGET QuorvinImageKit)
  qv_benchmark(bench_page_resize SOURCES ${CMAKE_CURRENT_LIST_DIR}/PageResizeBench.cpp LIBS QuorvinImageKit bench_support)
endif()
