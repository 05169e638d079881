qv_benchmark(bench_image_graph SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageGraphBench.cpp LIBS PlatformCI bench_support)
