# Shared target helpers. Every library is one folder; its sources are found by glob so
# that adding a file needs no CMake edit.

function(qv_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  # Qt's `emit` keyword is a macro that breaks oneTBB's member of that name wherever both
  # headers meet (a unity batch does that often): signals are sent with Q_EMIT.
  target_compile_definitions(${target} PRIVATE QT_NO_EMIT)
  if(QV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 reports uninitialised members of std::variant and std::optional that are not,
    # depending on inlining at -O1 and under the sanitizers: keep it a warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()

# qv_unity(<target>): batches the target's sources under QV_UNITY_BUILD. A source that
# truly cannot share a translation unit sets SKIP_UNITY_BUILD_INCLUSION with the reason.
function(qv_unity target)
  if(QV_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
    # A type in an unnamed namespace of one source used by a class declared in a header
    # fires this for every source a batch includes after it; it is harmless there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The test programs' own code is most of the sanitizer build's compile time, and the
# undefined-behaviour checks and optimisation of their huge test bodies most of that: CI
# compiles test and benchmark code at -O0 with AddressSanitizer only. The libraries they
# test keep every check.
function(qv_light_test_code target)
  if(QV_LIGHT_TEST_CODE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# qv_library(<name> [FOLDER <dir>] [EXCLUDE <subdir>...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds every .cpp below FOLDER (default: the current folder), leaving out Tests/, UI/
# and the EXCLUDE subfolders. The include root is the repository root, so headers are
# included as "Platform/cg/Geometry.hpp" or "QuorvinToolKit/Geometry/RectSet.hpp".
function(qv_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_FOLDER}/*.cpp ${ARG_FOLDER}/*.hpp)
  list(FILTER sources EXCLUDE REGEX "${ARG_FOLDER}/(Tests|UI)/")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_FOLDER}/${ex}/")
  endforeach()
  # The target exists once its first source file does.
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.hpp$")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    return()
  endif()
  add_library(${name} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  qv_target_warnings(${name})
  qv_unity(${name})
endfunction()

# qv_tests(<name> LIBS ... [FOLDER <dir>] [ENV ...])
# One GoogleTest program from every .cpp in FOLDER (default: ./Tests), discovered by CTest.
function(qv_tests name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FOLDER" "LIBS;ENV" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/Tests)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_FOLDER}/*.cpp ${ARG_FOLDER}/*.hpp)
  if(NOT sources)
    return()
  endif()
  foreach(lib IN LISTS ARG_LIBS)
    if(NOT TARGET ${lib} AND NOT lib MATCHES "::")
      message(STATUS "${name}: skipped until ${lib} has sources")
      return()
    endif()
  endforeach()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/cmake/TestProgramOutput.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  qv_target_warnings(${name})
  if(QV_TEST_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  qv_light_test_code(${name})
  qv_unity(${name})
  # Under the leak checker, the desktop libraries behind Qt's platform plugins (fontconfig,
  # glib, …) keep process-wide allocations until exit: the shared list names only those.
  set(env QT_QPA_PLATFORM=offscreen
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/CorvaloApp/Tests/lsan-suppressions.txt" ${ARG_ENV})
  set(env_list ${env})
  # Keep the list one property value: gtest_discover_tests splits on unescaped semicolons.
  string(REPLACE ";" "\\;" env "${env}")
  if(QV_TEST_SHARDS GREATER 0)
    # A process per test spends more time starting than testing (most of CI's test time,
    # and far more under the sanitizers): run each program in a few shards instead.
    math(EXPR last "${QV_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}.shard${shard} COMMAND ${name} --gtest_brief=1)
      set_property(TEST ${name}.shard${shard} PROPERTY ENVIRONMENT ${env_list}
        GTEST_TOTAL_SHARDS=${QV_TEST_SHARDS} GTEST_SHARD_INDEX=${shard})
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# A test that only says why it does not run: it prints `line` and counts as skipped (at
# configure time the line is shown too).
function(qv_skipped_test name line)
  message(STATUS "${line}")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env sh -c "echo \"$1\"; exit 77" sh "${line}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# qv_fuzzer(<name> SOURCE <file> LIBS ... [SEEDS <file or folder>...] [CORPUS <ext>...]
#           [CORPUS_SHARDS <n>] [LARGE <file>...] [HOSTILE <path>...]): a libFuzzer target
# under clang (QV_BUILD_FUZZ); with
# QV_FUZZ_REPLAY the source joins the one replay program, `fuzz_replay` (made by
# qv_fuzz_replay_program() once every target is declared: one link instead of one per
# target), and tests replay its real inputs through it:
#   <name>.replay       built-in short inputs, the SEEDS, fuzz/corpus/<name>/ (the target's
#                       own seeds) and fuzz/regressions/<name>/ (every input that ever made
#                       it fail, each named by the SHA-1 of its bytes)
#   <name>.corpus[.k]   the files of ../shared/corpus/ with one of the CORPUS extensions, in
#                       CORPUS_SHARDS tests (default 1); it skips cleanly without the corpus
#   <name>.large        the files LARGE names, which ../shared/hostile/make-large-finds.py
#                       writes at test time (too large to keep in the tree)
#   <name>.hostile      the files HOSTILE names, paths under ../shared/hostile/ (finds of
#                       about a megabyte and more, kept there rather than in the tree)
#                       Without ../shared/ the last two are skipped, each saying so in a line.
# Every replay ends an input that takes over 10 s or 2 GB as a failure. Under QV_BUILD_FUZZ
# the same inputs run through the libFuzzer program itself (<name>.fuzz-replay, with the same
# limits), so that the fuzz check build replays them too.
# A source declares its entry point with QV_FUZZ_TARGET(<name>) (fuzz/FuzzTarget.hpp).
function(qv_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS_SHARDS" "LIBS;SEEDS;CORPUS;LARGE;HOSTILE" ${ARGN})
  set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
  set(large_dir ${CMAKE_BINARY_DIR}/hostile-large)
  set(large_files)
  foreach(file IN LISTS ARG_LARGE)
    list(APPEND large_files ${large_dir}/${file})
  endforeach()
  set(hostile_dir ${PROJECT_SOURCE_DIR}/../shared/hostile)
  set(hostile_files)
  foreach(file IN LISTS ARG_HOSTILE)
    list(APPEND hostile_files ${hostile_dir}/${file})
  endforeach()
  # Without the shared folder the large inputs cannot run: a test says so rather than none.
  if(large_files AND NOT QV_HOSTILE_LARGE_FINDS)
    list(JOIN ARG_LARGE ", " named)
    qv_skipped_test(${name}.large "${name}: ${named} not replayed: ${hostile_dir}/make-large-finds.py is absent")
  endif()
  if(hostile_files AND NOT IS_DIRECTORY ${hostile_dir})
    list(JOIN ARG_HOSTILE ", " named)
    qv_skipped_test(${name}.hostile "${name}: ${named} not replayed: ${hostile_dir} is absent")
    set(hostile_files)
  endif()
  if(QV_BUILD_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_dependencies(fuzzers ${name})
    # libFuzzer runs the folders once (-runs=0) and stops at the first input over a limit.
    set(folders)
    foreach(folder IN LISTS ARG_SEEDS ITEMS ${fuzz_dir}/corpus/${name} ${fuzz_dir}/regressions/${name})
      if(IS_DIRECTORY ${folder})
        list(APPEND folders ${folder})
      endif()
    endforeach()
    set(limits -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048)
    if(folders)
      add_test(NAME ${name}.fuzz-replay COMMAND ${name} -runs=0 ${limits} ${folders})
    endif()
    if(large_files AND QV_HOSTILE_LARGE_FINDS)
      add_test(NAME ${name}.large COMMAND ${name} ${limits} ${large_files})
      set_tests_properties(${name}.large PROPERTIES FIXTURES_REQUIRED hostile_large_finds)
    endif()
    if(hostile_files)
      add_test(NAME ${name}.hostile COMMAND ${name} ${limits} ${hostile_files})
    endif()
  else()
    set_property(GLOBAL APPEND PROPERTY QV_FUZZ_REPLAY_SOURCES ${ARG_SOURCE})
    set_property(GLOBAL APPEND PROPERTY QV_FUZZ_REPLAY_LIBS ${ARG_LIBS})
    if(large_files AND QV_HOSTILE_LARGE_FINDS)
      add_test(NAME ${name}.large COMMAND fuzz_replay ${name} ${large_files})
      set_tests_properties(${name}.large PROPERTIES FIXTURES_REQUIRED hostile_large_finds)
    endif()
    if(hostile_files)
      add_test(NAME ${name}.hostile COMMAND fuzz_replay ${name} ${hostile_files})
    endif()
    add_test(NAME ${name}.replay
      COMMAND fuzz_replay ${name} ${ARG_SEEDS} --optional ${fuzz_dir}/corpus/${name} --optional ${fuzz_dir}/regressions/${name})
    if(ARG_CORPUS AND QV_FUZZ_REPLAY_CORPUS)
      if(NOT ARG_CORPUS_SHARDS)
        set(ARG_CORPUS_SHARDS 1)
      endif()
      list(JOIN ARG_CORPUS "," extensions)
      set(corpus ${PROJECT_SOURCE_DIR}/../shared/corpus)
      if(ARG_CORPUS_SHARDS EQUAL 1)
        add_test(NAME ${name}.corpus COMMAND fuzz_replay ${name} --corpus ${corpus} ${extensions})
      else()
        math(EXPR last "${ARG_CORPUS_SHARDS} - 1")
        foreach(shard RANGE ${last})
          add_test(NAME ${name}.corpus.${shard}
            COMMAND fuzz_replay ${name} --corpus ${corpus} ${extensions} --shard ${shard}/${ARG_CORPUS_SHARDS})
        endforeach()
      endif()
    endif()
  endif()
endfunction()

# The replay program of every qv_fuzzer() target declared so far (QV_FUZZ_REPLAY).
function(qv_fuzz_replay_program)
  get_property(sources GLOBAL PROPERTY QV_FUZZ_REPLAY_SOURCES)
  get_property(libs GLOBAL PROPERTY QV_FUZZ_REPLAY_LIBS)
  if(NOT sources)
    return()
  endif()
  list(REMOVE_DUPLICATES libs)
  add_executable(fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp ${sources})
  target_compile_definitions(fuzz_replay PRIVATE QV_FUZZ_REPLAY_PROGRAM)
  target_link_libraries(fuzz_replay PRIVATE ${libs})
  qv_unity(fuzz_replay)
  add_dependencies(fuzzers fuzz_replay)
endfunction()
