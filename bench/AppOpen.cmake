if(TARGET CorvaloAppCore)
  qv_benchmark(bench_app_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppOpenBench.cpp LIBS CorvaloAppCore bench_support)
endif()
