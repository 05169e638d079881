qv_benchmark(bench_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/FiltersBench.cpp LIBS QuorvinImageCore bench_support)
