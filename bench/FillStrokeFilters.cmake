# The fill and stroke filters against vips's replicate (as commands).
if(TARGET QuorvinImageKit)
  qv_benchmark(bench_fill_stroke_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/FillStrokeFiltersBench.cpp
    LIBS QuorvinImageKit bench_support)
endif()
