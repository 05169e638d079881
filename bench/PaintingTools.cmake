qv_benchmark(bench_painting_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaintingToolsBench.cpp LIBS QuorvinImageKit
             bench_support)
