# Seeds: small layered files that reach the readers past the header (corpus/psd_import).
qv_fuzzer(fuzz_psd_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_import_fuzz.cpp LIBS QuorvinImageKit
          SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/psd_import)
