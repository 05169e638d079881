if(TARGET QuorvinImageKit)
  qv_benchmark(bench_layer_effects SOURCES ${CMAKE_CURRENT_LIST_DIR}/LayerEffectsBench.cpp
    LIBS QuorvinImageKit bench_support)
endif()
