# Fuzzing build: only the display-free libraries, instrumented for libFuzzer and built
# with AddressSanitizer and UndefinedBehaviorSanitizer, plus one executable per fuzz
# target. scripts/fuzz configures it in build-fuzz/ and runs the targets listed in
# fuzz-targets.txt there.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TESKPICK_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-19")
endif()

# Plain variables shadow the cached options: no GTK program, no test suites, both
# sanitizers.
set(TESKPICK_GUI OFF)
set(TESKPICK_TESTS OFF)
set(TESKPICK_SANITIZE ON)

# Every library gets the coverage instrumentation; only the targets link libFuzzer's main.
add_compile_options(-fsanitize=fuzzer-no-link)
# Out-of-range indexing of strings, views and vectors becomes a finding too.
add_compile_definitions(_GLIBCXX_ASSERTIONS)

# What every fuzz target shares: property checks and splitting the input.
add_library(fuzz-support INTERFACE)
target_include_directories(fuzz-support INTERFACE ${PROJECT_SOURCE_DIR}/test-support/fuzz)

# A target `name` from `name.cpp` in the calling folder, linked with the libraries after
# the name. Its seed corpus is corpus/<name>/ next to the source.
function(teskpick_fuzz_target name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE fuzz-support ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY TESKPICK_FUZZ_TARGETS
               "${name}\t$<TARGET_FILE:${name}>\t${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
endfunction()

# One line per target: name, executable and seed corpus, separated by tabs.
function(teskpick_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY TESKPICK_FUZZ_TARGETS)
  list(JOIN targets "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${lines}\n")
endfunction()
