if(TARGET QuorvinImageKitUI)
  qv_benchmark(bench_image_palettes SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImagePalettesBench.cpp
               LIBS QuorvinImageKitUI PlatformUI bench_support)
endif()
