qv_benchmark(bench_psd_vector_mask SOURCES ${CMAKE_CURRENT_LIST_DIR}/PSDVectorMaskBench.cpp LIBS QuorvinImageKit)
