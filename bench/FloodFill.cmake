qv_benchmark(bench_flood_fill SOURCES ${CMAKE_CURRENT_LIST_DIR}/FloodFillBench.cpp LIBS QuorvinImageKit bench_support)
