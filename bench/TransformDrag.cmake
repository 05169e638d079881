if(TARGET QuorvinImageKit)
  qv_benchmark(bench_transform_drag SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransformDragBench.cpp LIBS QuorvinImageKit bench_support)
endif()
