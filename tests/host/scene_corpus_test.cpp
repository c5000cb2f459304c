// Replays the scene-file fuzz corpus: "ok_" files load, "drop_" files load without what
// cannot be read and say so on the console, "bad_" files are refused, none crash.
#include "scene_loader.h"

#include "corpus.h"
#include "host_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

namespace {

TEST(SceneCorpus, EveryFileLoadsOrIsRefusedAsNamed) {
  const std::filesystem::path dir = std::filesystem::path(BW_SOURCE_DIR) / "tests/host/corpus/scene";
  const int files = bwtest::ForEachCorpusFile(dir, [](const std::string& name, std::span<const std::uint8_t> bytes) {
    SCOPED_TRACE(name);
    hosttest::ClearConsole();
    const bool loaded = LoadSceneBytes(bytes.data(), bytes.size());
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_TRUE(loaded);
    } else if (name.rfind("drop_", 0) == 0) {
      EXPECT_TRUE(loaded);
      bool told = false;
      for (const std::string& line : hosttest::ConsoleTexts()) told = told || line.rfind("Scene \"", 0) == 0;
      EXPECT_TRUE(told) << "the console says what was left out";
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_FALSE(loaded);
    }
  });
  EXPECT_GE(files, 10);
}

} // namespace
