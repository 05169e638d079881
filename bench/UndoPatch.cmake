if(TARGET QuorvinImageKit)
  qv_benchmark(bench_undo_patch SOURCES ${CMAKE_CURRENT_LIST_DIR}/UndoPatchBench.cpp LIBS QuorvinImageKit bench_support)
endif()
