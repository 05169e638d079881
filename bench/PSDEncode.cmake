qv_benchmark(bench_psd_encode SOURCES ${CMAKE_CURRENT_LIST_DIR}/PSDEncodeBench.cpp LIBS QuorvinImageIOKit)
