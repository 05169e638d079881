qv_benchmark(bench_distance_transform SOURCES ${CMAKE_CURRENT_LIST_DIR}/DistanceTransformBench.cpp
  LIBS QuorvinImageCore)
