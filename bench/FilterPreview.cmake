if(TARGET QuorvinImageKit)
  qv_benchmark(bench_filter_preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilterPreviewBench.cpp LIBS QuorvinImageKit bench_support)
endif()
