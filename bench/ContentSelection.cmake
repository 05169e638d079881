# The peer of the subject selection, cv::grabCut at full size, links OpenCV's imgproc itself.
qv_benchmark(bench_content_selection SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContentSelectionBench.cpp
             LIBS QuorvinImageKit bench_support ${QV_OPENCV_IMGPROC} ${QV_OPENCV_CORE})
target_include_directories(bench_content_selection SYSTEM PRIVATE ${QV_OPENCV_INCLUDE_DIR})
