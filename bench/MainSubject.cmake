# The main subject of a 24-megapixel page by both segmentation back ends, beside OpenCV's
# fine-grained saliency (a contrib module) and cv::grabCut at the back ends' working sizes.
find_library(QV_OPENCV_SALIENCY opencv_saliency REQUIRED)
qv_benchmark(bench_main_subject SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainSubjectBench.cpp
             LIBS QuorvinImageKit ${QV_OPENCV_SALIENCY} ${QV_OPENCV_IMGPROC} ${QV_OPENCV_CORE})
target_include_directories(bench_main_subject SYSTEM PRIVATE ${QV_OPENCV_INCLUDE_DIR})
target_compile_definitions(bench_main_subject PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
