qv_benchmark(bench_native_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/NativeDocumentBench.cpp LIBS QuorvinImageKit ZLIB::ZLIB)
