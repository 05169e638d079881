qv_benchmark(bench_color_lookup_conversion SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorLookupConversionBench.cpp
  LIBS QuorvinImageKit)
