# The peer of the seed fills, cv::floodFill, links OpenCV's imgproc itself.
qv_benchmark(bench_flood_fill SOURCES ${CMAKE_CURRENT_LIST_DIR}/FloodFillBench.cpp
             LIBS QuorvinImageKit bench_support ${QV_OPENCV_IMGPROC} ${QV_OPENCV_CORE})
target_include_directories(bench_flood_fill SYSTEM PRIVATE ${QV_OPENCV_INCLUDE_DIR})
