qv_benchmark(bench_patterns SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatternsBench.cpp LIBS QuorvinImageKit bench_support)
