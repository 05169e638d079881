# The live wire against OpenCV's intelligent scissors, linked here only.
find_path(QV_BENCH_OPENCV_INCLUDE_DIR opencv2/imgproc/segmentation.hpp PATH_SUFFIXES opencv4)
find_library(QV_BENCH_OPENCV_CORE opencv_core)
find_library(QV_BENCH_OPENCV_IMGPROC opencv_imgproc)
if(QV_BENCH_OPENCV_INCLUDE_DIR AND QV_BENCH_OPENCV_CORE AND QV_BENCH_OPENCV_IMGPROC)
  qv_benchmark(bench_lasso SOURCES ${CMAKE_CURRENT_LIST_DIR}/LassoBench.cpp
               LIBS QuorvinImageKit bench_support ${QV_BENCH_OPENCV_IMGPROC} ${QV_BENCH_OPENCV_CORE})
  target_include_directories(bench_lasso SYSTEM PRIVATE ${QV_BENCH_OPENCV_INCLUDE_DIR})
endif()
