if(TARGET CorvaloAppCore)
  qv_benchmark(bench_gradient_designer SOURCES ${CMAKE_CURRENT_LIST_DIR}/GradientDesignerBench.cpp
               LIBS CorvaloAppCore bench_support)
endif()
