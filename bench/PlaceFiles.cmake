if(TARGET CorvaloAppCore)
  qv_benchmark(bench_place_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaceFilesBench.cpp LIBS CorvaloAppCore)
endif()
