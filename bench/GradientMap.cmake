qv_benchmark(bench_gradient_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/GradientMapBench.cpp LIBS QuorvinImageCore bench_support)
