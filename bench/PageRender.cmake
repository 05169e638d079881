if(TARGET QuorvinImageKit)
  qv_benchmark(bench_page_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/PageRenderBench.cpp LIBS QuorvinImageKit bench_support)
endif()
