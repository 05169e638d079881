# The distortion filters against vips (as commands).
if(TARGET QuorvinImageKit)
  qv_benchmark(bench_distortion_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/DistortionFiltersBench.cpp
    LIBS QuorvinImageKit bench_support)
endif()
