# add_fuzz_target(<name> <source> [LIBS ...]): one fuzz target over a parser.
# <source> defines LLVMFuzzerTestOneInput. With DRIVERS_FUZZ (clang) it links
# libFuzzer; otherwise fuzz/replay_main.cpp supplies main(), so the target
# compiles in every build. When tests are on, CTest replays the seed inputs in
# fuzz/corpus/<name>/ (a missing folder is an error) as <name>_seeds.
function(add_fuzz_target name source)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  if(DRIVERS_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(DRIVERS_TESTS AND BUILD_TESTING)
    set(_seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    if(NOT IS_DIRECTORY ${_seeds})
      message(FATAL_ERROR "add_fuzz_target(${name}): no seed folder ${_seeds}")
    endif()
    # -runs=0: libFuzzer runs each seed once and stops; the replay main ignores options.
    add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${_seeds})
    set_tests_properties(${name}_seeds PROPERTIES TIMEOUT 120 LABELS fuzz SKIP_RETURN_CODE 77)
  endif()
endfunction()
