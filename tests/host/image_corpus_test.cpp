// Replays the image-loader fuzz corpus: "ok_" files load, "bad_" files are refused, none crash.
#include "image_loader.h"

#include "corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

namespace {

TEST(ImageCorpus, EveryFileLoadsOrIsRefusedAsNamed) {
  const std::filesystem::path dir = std::filesystem::path(BW_SOURCE_DIR) / "tests/host/corpus/image";
  const int files = bwtest::ForEachCorpusFile(dir, [](const std::string& name, std::span<const std::uint8_t> bytes) {
    SCOPED_TRACE(name);
    const auto result = LoadImageBytes(bytes.data(), bytes.size());
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_EQ(result, cinema::IMAGERESULT::OK);
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_NE(result, cinema::IMAGERESULT::OK);
    }
  });
  EXPECT_GE(files, 10);
}

} // namespace
