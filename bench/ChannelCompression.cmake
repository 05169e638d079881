find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
qv_benchmark(bench_channel_compression SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelCompressionBench.cpp
  LIBS QuorvinImageCore ZLIB::ZLIB PkgConfig::LIBDEFLATE)
