if(TARGET PlatformCG)
  qv_fuzzer(fuzz_icc_profile SOURCE ${CMAKE_CURRENT_LIST_DIR}/icc_profile_fuzz.cpp LIBS PlatformCG)
endif()
