# Fonts: the shared check, the test card's text rasteriser and the host's text drawing,
# all given the bytes as a font file. The corpus is replayed as an ordinary test; under
# BW_FUZZ the host comes as its instrumented copy.
add_executable(fuzz_font_replay ${CMAKE_CURRENT_SOURCE_DIR}/font_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
bw_warnings(fuzz_font_replay)
target_compile_definitions(fuzz_font_replay PRIVATE BW_FUZZ_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/corpus/font")
target_link_libraries(fuzz_font_replay PRIVATE kestrune bw_fontcheck bwhost GTest::gtest_main)
gtest_discover_tests(fuzz_font_replay DISCOVERY_MODE PRE_TEST PROPERTIES LABELS fuzz TIMEOUT 600)

if(BW_FUZZ_ENGINE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  foreach(lib kestrune bw_fontcheck)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${sanitizers})
    target_link_options(${lib} INTERFACE ${sanitizers})
  endforeach()
  add_executable(font_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/font_fuzz.cpp)
  bw_warnings(font_fuzz)
  target_compile_options(font_fuzz PRIVATE -fsanitize=fuzzer ${sanitizers})
  target_link_options(font_fuzz PRIVATE -fsanitize=fuzzer ${sanitizers})
  target_link_libraries(font_fuzz PRIVATE bwhost_fuzz kestrune bw_fontcheck)
endif()
