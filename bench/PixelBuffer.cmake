qv_benchmark(bench_pixelbuffer SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelBufferBench.cpp LIBS QuorvinImageCore)
