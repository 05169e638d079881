if(TARGET PlatformCG)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LCMS2_BENCH REQUIRED IMPORTED_TARGET lcms2)
  qv_benchmark(bench_color_transform SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorTransformBench.cpp
    LIBS PlatformCG PkgConfig::LCMS2_BENCH)
endif()
