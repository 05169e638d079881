qv_fuzzer(fuzz_convolution_kernel_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/convolution_kernel_file_fuzz.cpp
          LIBS QuorvinImageKit)
