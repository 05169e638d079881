qv_benchmark(bench_psd_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/PSDDecodeBench.cpp LIBS QuorvinImageIOKit)
