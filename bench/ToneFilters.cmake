qv_benchmark(bench_tone_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/ToneFiltersBench.cpp LIBS QuorvinImageKit bench_support)
