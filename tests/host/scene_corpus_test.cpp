// Replays the scene-file fuzz corpus: "ok_" files load, "bad_" files are refused, none crash.
#include "scene_loader.h"

#include "corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

namespace {

TEST(SceneCorpus, EveryFileLoadsOrIsRefusedAsNamed) {
  const std::filesystem::path dir = std::filesystem::path(BW_SOURCE_DIR) / "tests/host/corpus/scene";
  const int files = bwtest::ForEachCorpusFile(dir, [](const std::string& name, std::span<const std::uint8_t> bytes) {
    SCOPED_TRACE(name);
    const bool loaded = LoadSceneBytes(bytes.data(), bytes.size());
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_TRUE(loaded);
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_FALSE(loaded);
    }
  });
  EXPECT_GE(files, 10);
}

} // namespace
