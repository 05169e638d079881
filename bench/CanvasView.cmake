if(TARGET CorvaloAppCore)
  qv_benchmark(bench_canvas_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/CanvasViewBench.cpp LIBS CorvaloAppCore bench_support)
endif()
