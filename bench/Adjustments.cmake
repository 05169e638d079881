qv_benchmark(bench_adjustments SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdjustmentsBench.cpp LIBS QuorvinImageKit bench_support)
