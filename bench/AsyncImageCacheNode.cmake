qv_benchmark(bench_async_image_cache_node SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsyncImageCacheNodeBench.cpp
  LIBS QuorvinImageCore)
