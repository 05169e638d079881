# pat-20000-tiles-1x1.pat is left out: a pattern file of 20000 tiles opens in about 7 s in the
# development build (every page is a whole page model), over ten times that under the sanitizers,
# past the replay's limit of 10 s.
qv_fuzzer(fuzz_psd_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/psd_import_fuzz.cpp LIBS QuorvinImageKit CORPUS psd psb
  LARGE psd-clrl-look-comments-100k.psd psd-clrl-look-comments-1m.psd pat-1000-tiles-1x1.pat pat-2000-tiles-1x1.pat
  pat-zip-bomb-32767.pat)
