# The benchmark makes its test profiles with Little CMS itself.
if(TARGET QuorvinImageKit)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QV_BENCH_LCMS2 REQUIRED IMPORTED_TARGET lcms2)
  qv_benchmark(bench_color_lookup SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorLookupBench.cpp
    LIBS QuorvinImageKit bench_support PkgConfig::QV_BENCH_LCMS2)
endif()
