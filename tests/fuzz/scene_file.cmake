# The host's scene-file reader, through the instrumented host library. Its corpus lives
# in tests/host/corpus/scene and is replayed there.
if(BW_FUZZ_ENGINE)
  bw_fuzz_instrument(bwhost)
  add_executable(scene_file_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/scene_file_fuzz.cpp)
  target_compile_options(scene_file_fuzz PRIVATE -fsanitize=fuzzer ${BW_FUZZ_SANITIZERS})
  target_link_options(scene_file_fuzz PRIVATE -fsanitize=fuzzer ${BW_FUZZ_SANITIZERS})
  target_link_libraries(scene_file_fuzz PRIVATE bwhost)
endif()
