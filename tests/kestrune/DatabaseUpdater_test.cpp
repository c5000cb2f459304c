#include "DatabaseUpdater.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;
using Bytes = std::vector<uint8_t>;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DatabaseUpdater, DecryptsTheEncipheredCatalogue) {
  const DatabaseCipherKey key = DevKey();
  Bytes out = {1, 2, 3};
  std::string error;
  ASSERT_TRUE(DatabaseUpdater::DecryptFileToMemory(DevImageEnc(), key.key, key.iv, &out, &error)) << error;
  EXPECT_EQ(out, ReadBytes(DevPlain()));
}

TEST(DatabaseUpdater, DecryptRefusalsAndTheirMessages) {
  const auto dir = ScratchDir("decrypt");
  const DatabaseCipherKey key = DevKey();
  Bytes cipher = Encipher(Bytes(70000, 'z'), key);  // more than one read chunk
  WriteBytes(dir / "good.enc", cipher);
  Bytes cut = cipher;
  cut.resize(cut.size() - 5);
  WriteBytes(dir / "cut.enc", cut);
  WriteBytes(dir / "empty.enc", {});
  DatabaseCipherKey wrong = key;
  wrong.key[31] ^= 0x01;

  struct Case {
    const char* what;
    std::filesystem::path path;
    Bytes key, iv;
    const char* message;
  };
  const Case cases[] = {
      {"short key", dir / "good.enc", Bytes(31, 1), key.iv, "invalid AES-256-CBC key or IV length"},
      {"long iv", dir / "good.enc", key.key, Bytes(17, 1), "invalid AES-256-CBC key or IV length"},
      {"missing file", dir / "none.enc", key.key, key.iv, "unable to open input file"},
      {"wrong key", dir / "good.enc", wrong.key, key.iv, "AES decryption failed"},
      {"cut ciphertext", dir / "cut.enc", key.key, key.iv, "AES decryption failed"},
      {"empty file", dir / "empty.enc", key.key, key.iv, "AES decryption failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(DatabaseUpdater::DecryptFileToMemory(c.path, c.key, c.iv, &out, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(out.empty());
  }
  std::string error;
  EXPECT_FALSE(DatabaseUpdater::DecryptFileToMemory(dir / "good.enc", key.key, key.iv, nullptr, &error));
  EXPECT_EQ(error, "output must not be null");
  Bytes out;
  EXPECT_TRUE(DatabaseUpdater::DecryptFileToMemory(dir / "good.enc", key.key, key.iv, &out));
  EXPECT_EQ(out, Bytes(70000, 'z'));
}

TEST(DatabaseUpdater, WritesTheManifestOfADatabase) {
  const auto dir = ScratchDir("write-manifest");
  std::string error;
  ASSERT_TRUE(DatabaseUpdater::WriteManifest(DevPlain(), dir / "projectors.manifest", "7.1", false, &error));
  const std::string expected = "version=7.1\nsha256=" + ProjectorDatabase::ComputeSha256File(DevPlain()) +
                               "\nsize_bytes=" + std::to_string(std::filesystem::file_size(DevPlain())) +
                               "\nencrypted=0\nschema=1.10\n";
  EXPECT_EQ(ReadText(dir / "projectors.manifest"), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "projectors.manifest.tmp"));
  EXPECT_TRUE(ProjectorDatabase::VerifyDatabaseFile(dir / "projectors.manifest", DevPlain(), &error)) << error;

  // An enciphered file has no readable schema: 1.0.
  ASSERT_TRUE(DatabaseUpdater::WriteManifest(DevPackedEnc(), dir / "enc.manifest", "7.1", true));
  const std::string text = ReadText(dir / "enc.manifest");
  EXPECT_NE(text.find("\nencrypted=1\nschema=1.0\n"), std::string::npos);

  struct Case {
    std::filesystem::path db, manifest;
    const char* message;
  };
  const Case cases[] = {
      {dir / "none.db", dir / "x.manifest", "database file does not exist"},
      {dir, dir / "x.manifest", "unable to read database file size"},
      {DevPlain(), dir / "no-such-folder" / "x.manifest", "unable to create manifest file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string message = "untouched";
    EXPECT_FALSE(DatabaseUpdater::WriteManifest(c.db, c.manifest, "1", false, &message));
    EXPECT_EQ(message, c.message);
  }
}

TEST(DatabaseUpdater, SidecarManifestFollowsEveryExtension) {
  EXPECT_EQ(DatabaseUpdater::BuildSidecarManifestPath("/tmp/dl/projectors-1.db.enc"),
            std::filesystem::path("/tmp/dl/projectors-1.db.enc.manifest"));
  EXPECT_EQ(DatabaseUpdater::BuildSidecarManifestPath("db"), std::filesystem::path("db.manifest"));
}

}  // namespace
}  // namespace kestrune
