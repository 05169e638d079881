if(TARGET PlatformImageIO)
  qv_benchmark(bench_imageio SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageIOBench.cpp LIBS PlatformImageIO)
endif()
