qv_benchmark(bench_psd_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/PSDOpenBench.cpp LIBS QuorvinImageKit bench_support)
target_compile_definitions(bench_psd_open PRIVATE QV_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
