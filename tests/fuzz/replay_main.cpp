// Replays a fuzz target's corpus: every file of BW_FUZZ_CORPUS is one input.
#include "corpus.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzCorpus, EveryInputRunsCleanly) {
  const std::filesystem::path corpus = BW_FUZZ_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  const int inputs = bwtest::ForEachCorpusFile(corpus, [](const std::string& name, std::span<const uint8_t> bytes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
  });
  EXPECT_GT(inputs, 0);
}
