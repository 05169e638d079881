qv_benchmark(bench_blend_modes SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlendModesBench.cpp LIBS QuorvinImageCore bench_support)
