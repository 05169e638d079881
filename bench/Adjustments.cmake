# The adjustment kernels and the repair tools; OpenCV's inpainting is the spot removal's peer
# when its photo library is installed, linked here only.
qv_benchmark(bench_adjustments SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdjustmentsBench.cpp LIBS QuorvinImageKit bench_support)
# The face search's peer is OpenCV's own search, from the libraries the image framework links.
target_include_directories(bench_adjustments SYSTEM PRIVATE ${QV_OPENCV_INCLUDE_DIR})
target_link_libraries(bench_adjustments PRIVATE ${QV_OPENCV_OBJDETECT} ${QV_OPENCV_IMGPROC} ${QV_OPENCV_CORE})
find_path(QV_BENCH_OPENCV_PHOTO_INCLUDE_DIR opencv2/photo.hpp PATH_SUFFIXES opencv4)
find_library(QV_BENCH_OPENCV_CORE opencv_core)
find_library(QV_BENCH_OPENCV_PHOTO opencv_photo)
if(QV_BENCH_OPENCV_PHOTO_INCLUDE_DIR AND QV_BENCH_OPENCV_CORE AND QV_BENCH_OPENCV_PHOTO)
  target_include_directories(bench_adjustments SYSTEM PRIVATE ${QV_BENCH_OPENCV_PHOTO_INCLUDE_DIR})
  target_link_libraries(bench_adjustments PRIVATE ${QV_BENCH_OPENCV_PHOTO} ${QV_BENCH_OPENCV_CORE})
  target_compile_definitions(bench_adjustments PRIVATE QV_BENCH_HAS_OPENCV_PHOTO=1)
endif()
