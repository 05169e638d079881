if(TARGET QuorvinImageKitUI)
  qv_benchmark(bench_color_picker_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorPickerPagesBench.cpp
               LIBS QuorvinImageKitUI PlatformUI)
endif()
