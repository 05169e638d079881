qv_fuzzer(fuzz_propertylist SOURCE ${CMAKE_CURRENT_LIST_DIR}/propertylist_fuzz.cpp LIBS PlatformFoundation)
