// Replays the image-loader fuzz corpus: "ok_" files load, "bad_" files are refused, none crash.
#include "image_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

TEST(ImageCorpus, EveryFileLoadsOrIsRefusedAsNamed) {
  const std::filesystem::path dir = std::filesystem::path(BW_SOURCE_DIR) / "tests/host/corpus/image";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto result = LoadImageBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_EQ(result, cinema::IMAGERESULT::OK);
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_NE(result, cinema::IMAGERESULT::OK);
    }
    ++files;
  }
  EXPECT_GE(files, 10);
}

} // namespace
