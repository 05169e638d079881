# The stylize filters and Minimum/Maximum against vips (as commands) and OpenCV's erode and
# dilate (in process, when its imgproc library is installed).
if(TARGET QuorvinImageKit)
  find_path(QV_BENCH_OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(QV_BENCH_OPENCV_CORE opencv_core)
  find_library(QV_BENCH_OPENCV_IMGPROC opencv_imgproc)
  qv_benchmark(bench_stylize_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/StylizeFiltersBench.cpp
    LIBS QuorvinImageKit bench_support)
  if(QV_BENCH_OPENCV_INCLUDE_DIR AND QV_BENCH_OPENCV_CORE AND QV_BENCH_OPENCV_IMGPROC)
    target_include_directories(bench_stylize_filters SYSTEM PRIVATE ${QV_BENCH_OPENCV_INCLUDE_DIR})
    target_link_libraries(bench_stylize_filters PRIVATE ${QV_BENCH_OPENCV_IMGPROC} ${QV_BENCH_OPENCV_CORE})
    target_compile_definitions(bench_stylize_filters PRIVATE QV_BENCH_HAS_OPENCV=1)
  endif()
endif()
