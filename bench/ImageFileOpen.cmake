qv_benchmark(bench_image_file_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageFileOpenBench.cpp LIBS QuorvinImageKit)
