find_package(ZLIB REQUIRED)
qv_benchmark(bench_channel_compression SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelCompressionBench.cpp
  LIBS QuorvinImageCore ZLIB::ZLIB)
