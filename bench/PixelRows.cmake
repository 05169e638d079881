qv_benchmark(bench_pixel_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelRowsBench.cpp LIBS PlatformCI bench_support)
