# The tip bomb of 32767² deflated zeros (a megabyte) stays in the shared folder.
qv_fuzzer(fuzz_brush_keyed_form SOURCE ${CMAKE_CURRENT_LIST_DIR}/brush_keyed_form_fuzz.cpp LIBS QuorvinImageKit
  HOSTILE brush_keyed_form/timeout-tip-zipbomb-32767.plist)
