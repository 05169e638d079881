# The property-list reader's seeds reach the lists reader too; the lists of 50 000 favourites
# naming nothing (1.5 MB) stay in the shared folder.
qv_fuzzer(fuzz_ressource_lists SOURCE ${CMAKE_CURRENT_LIST_DIR}/ressource_lists_fuzz.cpp LIBS QuorvinImageKit
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_propertylist
  HOSTILE ressource_lists/timeout-favourites-50k-unlisted.plist)
qv_fuzzer(fuzz_gradient_ressource_item SOURCE ${CMAKE_CURRENT_LIST_DIR}/gradient_ressource_item_fuzz.cpp
  LIBS QuorvinImageKit SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_color_gradient)
