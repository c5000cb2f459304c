// Replays the scene-file fuzz corpus: "ok_" files load, "bad_" files are refused, none crash.
#include "scene_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

TEST(SceneCorpus, EveryFileLoadsOrIsRefusedAsNamed) {
  const std::filesystem::path dir = std::filesystem::path(BW_SOURCE_DIR) / "tests/host/corpus/scene";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const bool loaded = LoadSceneBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_TRUE(loaded);
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_FALSE(loaded);
    }
    ++files;
  }
  EXPECT_GE(files, 10);
}

} // namespace
