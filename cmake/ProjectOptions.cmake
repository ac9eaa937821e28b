# Compiler settings shared by every target of ours, as INTERFACE libraries so
# that each target opts in by linking them; third-party code never sees them.

add_library(sprout_warnings INTERFACE)
target_compile_options(sprout_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wdouble-promotion
  $<$<BOOL:${SPROUT_WARNINGS_AS_ERRORS}>:-Werror>)

# The geometry is specified to the bit: every product and sum is rounded where
# it is stored. A fused multiply-add would skip one of those roundings, so
# contraction stays off whatever -march a user builds with.
add_library(sprout_float INTERFACE)
target_compile_options(sprout_float INTERFACE -ffp-contract=off)

add_library(sprout_sanitizers INTERFACE)
if(SPROUT_SANITIZE)
  # float-cast-overflow is not part of GCC's "undefined": the turtle's
  # positions become ints by truncation, which must stay in range.
  set(_sprout_san -fsanitize=address,undefined,float-cast-overflow
                  -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(sprout_sanitizers INTERFACE ${_sprout_san})
  target_link_options(sprout_sanitizers INTERFACE ${_sprout_san})
endif()

# In a fuzz build all of our code carries coverage instrumentation, so that
# libFuzzer can steer into the libraries and not only into the harnesses.
add_library(sprout_coverage INTERFACE)
if(SPROUT_FUZZ)
  target_compile_options(sprout_coverage INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Our errors are exceptions, and the libraries catch them where a message
# is due (a picture too large, a text that cannot be opened): the browser
# build turns them off unless asked, which would make every throw an abort
# and every catch dead code. Every program of ours is linked with them, and
# the code that throws or catches is compiled with them: the libraries link
# sprout_exceptions. The frame's code (turtle, walker, app) is not: it
# throws nothing of its own, and the browser's exception handling around its
# calls made the page's frame a quarter slower.
#
# The browser build uses WebAssembly's own exception handling: a call that
# may throw costs nothing until it does, where the runtime's emulation in
# JavaScript wraps each such call in a trip through JavaScript (and the
# wrappers made the page's transfer 10 KB larger).
set(SPROUT_WEB_EXCEPTIONS -fwasm-exceptions)

# The browser build is built for size (-Oz, the web preset): the page's
# transfer has a budget. The code of a frame is built for speed all the
# same, where a frame's time goes (the turtle, the walker, the drawing
# passes and the page's painters): those targets and sources add
# SPROUT_WEB_HOT, a few kilobytes for a frame up to half again as fast.
set(SPROUT_WEB_HOT -O3)
add_library(sprout_exceptions INTERFACE)
if(EMSCRIPTEN)
  target_compile_options(sprout_exceptions INTERFACE ${SPROUT_WEB_EXCEPTIONS})
endif()

# Everything our own targets link: warnings, float discipline, sanitizers,
# and, in the browser build, the runtime that exceptions need.
add_library(sprout_options INTERFACE)
target_link_libraries(sprout_options INTERFACE
  sprout_warnings sprout_float sprout_sanitizers sprout_coverage)
if(EMSCRIPTEN)
  target_link_options(sprout_options INTERFACE ${SPROUT_WEB_EXCEPTIONS})
endif()

# sprout_add_test(NAME SOURCES... LIBS...): one GoogleTest binary whose cases
# ctest discovers one by one, with the shared test helpers (tests/support).
# Tests that open SDL run on its dummy drivers so that they need no display
# and never fall back to a text-mode driver.
function(sprout_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sprout_options
                        sprout_exceptions sprout_test_support GTest::gtest
                        GTest::gtest_main)
  if(EMSCRIPTEN)
    # Run by node: a word may outgrow the first heap. The module is compiled as it loads, from the file: the
    # toolchain's asynchronous start would fetch() the file's path, which a
    # node with fetch refuses as a URL. Linked at -O1: the code is compiled
    # as the page's is, and the whole-module pass of -O3 would cost some
    # 10 s of CPU per test program for nothing the tests look at.
    target_link_options(${name} PRIVATE -sENVIRONMENT=node
                        -sALLOW_MEMORY_GROWTH=1 -sWASM_ASYNC_COMPILATION=0
                        -O1)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()

# sprout_add_fuzzer(NAME SOURCES... LIBS... CORPUS dir): a fuzz target that
# defines LLVMFuzzerTestOneInput. With SPROUT_FUZZ (clang only) it links
# libFuzzer and is run by hand or by scripts/test for a bounded time; in every
# other build it links a small replay main and ctest runs it over the
# committed corpus, so the harness compiles and its seeds replay under GCC too.
# The browser build has none: its harnesses drive the native SDL.
function(sprout_add_fuzzer name)
  # Nor a build without tests (a user's, a packager's): no ctest replays
  # the harness there.
  if(EMSCRIPTEN OR NOT (SPROUT_FUZZ OR SPROUT_BUILD_TESTS))
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sprout_options
                        sprout_test_support)
  if(SPROUT_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE sprout_fuzz_replay)
    if(SPROUT_BUILD_TESTS)
      add_test(NAME ${name}.corpus COMMAND ${name} ${ARG_CORPUS})
      set_tests_properties(${name}.corpus PROPERTIES
        ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
        LABELS fuzz)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY SPROUT_FUZZERS "${name}=${ARG_CORPUS}")
endfunction()

# sprout_add_bench(NAME SOURCES... LIBS...): a Google Benchmark binary, built
# only with SPROUT_BUILD_BENCHMARKS, on the shared main and reporter (bench/);
# its sources define sprout::bench::setUp() and judge(). ctest runs each
# once, briefly and with the label "bench", so they keep compiling and
# running; their times are judged by scripts/bench, not by the tests.
# SPROUT_BENCH_SMOKE=1 in that run lets a benchmark trim its largest sizes.
function(sprout_add_bench name)
  if(NOT SPROUT_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sprout_options
                        sprout_test_support sprout_bench_support)
  if(SPROUT_BUILD_TESTS)
    add_test(NAME ${name}.smoke
             COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name}.smoke PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;SPROUT_BENCH_SMOKE=1"
      LABELS bench)
  endif()
endfunction()

# fuzzers.txt in the build tree lists every fuzz target, one per line, as
# "name<TAB>binary<TAB>corpus dir", for scripts/stages/fuzz.sh. Deferred to
# the end of the top-level directory, when every directory has added its own.
function(_sprout_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY SPROUT_FUZZERS)
  set(lines "")
  foreach(entry IN LISTS fuzzers)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} name)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${entry}" ${split} -1 corpus)
    string(APPEND lines "${name}\t$<TARGET_FILE:${name}>\t${corpus}\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
endfunction()
cmake_language(DEFER CALL _sprout_write_fuzzer_list)
