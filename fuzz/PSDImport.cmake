# pat-20000-tiles-1x1.pat is left out: a pattern file of 20000 tiles still opens in about 30 s,
# past the replay's limit of 10 s, while 2000 tiles take under 2 s.
qv_fuzzer(fuzz_psd_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_import_fuzz.cpp LIBS QuorvinImageKit CORPUS psd psb
  LARGE psd-clrl-look-comments-100k.psd psd-clrl-look-comments-1m.psd pat-1000-tiles-1x1.pat pat-2000-tiles-1x1.pat
  pat-zip-bomb-32767.pat)
