qv_benchmark(bench_propertylist SOURCES ${CMAKE_CURRENT_LIST_DIR}/PropertyListBench.cpp LIBS PlatformFoundation)
