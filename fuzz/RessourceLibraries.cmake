# The property-list reader's seeds reach the lists reader too.
qv_fuzzer(fuzz_ressource_lists SOURCE ${CMAKE_CURRENT_LIST_DIR}/ressource_lists_fuzz.cpp LIBS QuorvinImageKit
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_propertylist)
qv_fuzzer(fuzz_gradient_ressource_item SOURCE ${CMAKE_CURRENT_LIST_DIR}/gradient_ressource_item_fuzz.cpp
  LIBS QuorvinImageKit SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_color_gradient)
