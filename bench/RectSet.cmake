qv_benchmark(bench_rectset SOURCES ${CMAKE_CURRENT_LIST_DIR}/RectSetBench.cpp LIBS QuorvinToolKit)
