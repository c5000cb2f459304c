# Fonts: the shared check, the test card's text rasteriser and the host's text drawing,
# all given the bytes as a font file. The corpus is replayed as an ordinary test.
add_executable(fuzz_font_replay ${CMAKE_CURRENT_SOURCE_DIR}/font_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
bw_warnings(fuzz_font_replay)
target_compile_definitions(fuzz_font_replay PRIVATE BW_FUZZ_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/corpus/font")
target_link_libraries(fuzz_font_replay PRIVATE kestrune bw_fontcheck bwhost bw_test_support GTest::gtest_main)
gtest_discover_tests(fuzz_font_replay DISCOVERY_MODE PRE_TEST PROPERTIES LABELS fuzz TIMEOUT 600)

if(BW_FUZZ_ENGINE)
  bw_fuzz_instrument(kestrune bw_fontcheck bwhost)
  add_executable(font_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/font_fuzz.cpp)
  target_compile_options(font_fuzz PRIVATE -fsanitize=fuzzer ${BW_FUZZ_SANITIZERS})
  target_link_options(font_fuzz PRIVATE -fsanitize=fuzzer ${BW_FUZZ_SANITIZERS})
  target_link_libraries(font_fuzz PRIVATE kestrune bw_fontcheck bwhost)
endif()
