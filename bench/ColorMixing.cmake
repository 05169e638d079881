qv_benchmark(bench_color_mixing SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorMixingBench.cpp LIBS QuorvinImageKit bench_support)
