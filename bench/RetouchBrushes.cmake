qv_benchmark(bench_retouch_brushes SOURCES ${CMAKE_CURRENT_LIST_DIR}/RetouchBrushesBench.cpp
             LIBS QuorvinImageKit bench_support)
