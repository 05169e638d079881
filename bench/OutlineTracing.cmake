qv_benchmark(bench_outline_tracing SOURCES ${CMAKE_CURRENT_LIST_DIR}/OutlineTracingBench.cpp LIBS QuorvinImageCore)
