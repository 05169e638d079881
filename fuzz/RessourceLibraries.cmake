qv_fuzzer(fuzz_ressource_lists SOURCE ${CMAKE_CURRENT_LIST_DIR}/ressource_lists_fuzz.cpp LIBS QuorvinImageKit)
qv_fuzzer(fuzz_gradient_ressource_item SOURCE ${CMAKE_CURRENT_LIST_DIR}/gradient_ressource_item_fuzz.cpp LIBS QuorvinImageKit)
