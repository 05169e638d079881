if(TARGET QuorvinImageKit)
  qv_benchmark(bench_psd_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/PSDExportBench.cpp LIBS QuorvinImageKit bench_support)
endif()
