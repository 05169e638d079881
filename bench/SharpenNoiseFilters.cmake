qv_benchmark(bench_sharpen_noise_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/SharpenNoiseFiltersBench.cpp
             LIBS QuorvinImageKit bench_support)
