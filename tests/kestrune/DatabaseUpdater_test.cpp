/*
 * Exercises the catalogue updater from file cipher to full install, checking exact error texts and
 * what is left on disk. The first tests work on ready-made development images; the rest use a
 * fixture that builds a temporary tree with an "old" installed database and a "new" download, each
 * beside its manifest. Many tests spoil one input, run the updater, and compare a snapshot of the
 * install folder with one taken before. The fixture sets a global key provider and clears it
 * afterwards, so the key is shared state between a test and the installer. The last test kills an
 * install in a child process at random moments and checks which state survives.
 */
#include "DatabaseUpdater.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseCipherKey.h"
#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;
using Bytes = std::vector<uint8_t>;

// Binary mode leaves line ends as stored, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string, not a failure.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DatabaseUpdater, DecryptsTheEncipheredCatalogue) {
  const DatabaseCipherKey key = DevKey();
  // The buffer starts with other bytes, so the equality below also shows that old content is
  // replaced and not appended to.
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
  // CBC ciphertext is a whole number of 16-byte blocks. Taking off 5 bytes leaves a last block of
  // 11, which cannot be deciphered.
  cut.resize(cut.size() - 5);
  WriteBytes(dir / "cut.enc", cut);
  WriteBytes(dir / "empty.enc", {});
  DatabaseCipherKey wrong = key;
  // One flipped bit keeps the key at its proper length, so it passes the length check and the
  // refusal has to come from the cipher.
  wrong.key[31] ^= 0x01;

  struct Case {
    const char* what;
    std::filesystem::path path;
    Bytes key, iv;
    const char* message;
  };
  // The wrong lengths miss by one, 31 for 32 and 17 for 16, to pin the exact limits. The empty
  // file opens normally and fails only when the cipher finds no final block.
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
    // Filled beforehand, so that the emptiness check proves a refusal clears the output, even one
    // made before any input is read.
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(DatabaseUpdater::DecryptFileToMemory(c.path, c.key, c.iv, &out, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(out.empty());
  }
  std::string error;
  // The file, key and IV are good here, so the null output alone causes the refusal.
  EXPECT_FALSE(DatabaseUpdater::DecryptFileToMemory(dir / "good.enc", key.key, key.iv, nullptr, &error));
  EXPECT_EQ(error, "output must not be null");
  Bytes out;
  // The error pointer is left out, which must be allowed. The comparison that follows shows that
  // no byte is lost or added where read chunks meet.
  EXPECT_TRUE(DatabaseUpdater::DecryptFileToMemory(dir / "good.enc", key.key, key.iv, &out));
  EXPECT_EQ(out, Bytes(70000, 'z'));
}

TEST(DatabaseUpdater, WritesTheManifestOfADatabase) {
  const auto dir = ScratchDir("write-manifest");
  std::string error;
  ASSERT_TRUE(DatabaseUpdater::WriteManifest(DevPlain(), dir / "projectors.manifest", "7.1", false, &error));
  // The whole text is compared, so the order of the keys, the 0 for a plain file and the closing
  // line end are all part of the format.
  const std::string expected = "version=7.1\nsha256=" + ProjectorDatabase::ComputeSha256File(DevPlain()) +
                               "\nsize_bytes=" + std::to_string(std::filesystem::file_size(DevPlain())) +
                               "\nencrypted=0\nschema=1.10\n";
  EXPECT_EQ(ReadText(dir / "projectors.manifest"), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "projectors.manifest.tmp"));
  EXPECT_TRUE(ProjectorDatabase::VerifyDatabaseFile(dir / "projectors.manifest", DevPlain(), &error)) << error;

  // An enciphered file has no readable schema: 1.0.
  ASSERT_TRUE(DatabaseUpdater::WriteManifest(DevPackedEnc(), dir / "enc.manifest", "7.1", true));
  const std::string text = ReadText(dir / "enc.manifest");
  // The flag comes from the last bool passed: false gave encrypted=0 above, true gives 1 here. The
  // search starts and ends with a line break so that it matches whole lines.
  EXPECT_NE(text.find("\nencrypted=1\nschema=1.0\n"), std::string::npos);

  struct Case {
    std::filesystem::path db, manifest;
    const char* message;
  };
  // A folder exists, so it passes the first check and fails when its size is asked for. The last
  // case shows that a missing parent folder is not created for the manifest.
  const Case cases[] = {
      {dir / "none.db", dir / "x.manifest", "database file does not exist"},
      {dir, dir / "x.manifest", "unable to read database file size"},
      {DevPlain(), dir / "no-such-folder" / "x.manifest", "unable to create manifest file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Preset text shows that the failure replaces the message and does not add to it.
    std::string message = "untouched";
    EXPECT_FALSE(DatabaseUpdater::WriteManifest(c.db, c.manifest, "1", false, &message));
    EXPECT_EQ(message, c.message);
  }
}

// The suffix is added after the full name, and no extension is swapped: "projectors-1.db.enc"
// becomes "projectors-1.db.enc.manifest", not "projectors-1.db.manifest". A name without an
// extension works the same way.
TEST(DatabaseUpdater, SidecarManifestFollowsEveryExtension) {
  EXPECT_EQ(DatabaseUpdater::BuildSidecarManifestPath("/tmp/dl/projectors-1.db.enc"),
            std::filesystem::path("/tmp/dl/projectors-1.db.enc.manifest"));
  EXPECT_EQ(DatabaseUpdater::BuildSidecarManifestPath("db"), std::filesystem::path("db.manifest"));
}

}  // namespace
}  // namespace kestrune

namespace fs = std::filesystem;
using kestrune::DatabaseUpdater;
using kestrune::ProjectorDatabase;
using kestrune::testing::WriteText;

namespace {

// 32 and 16 bytes are the lengths AES-256-CBC demands. The fixture's key provider hands out this
// same pair, so files enciphered with it can be opened during an install.
const std::vector<uint8_t> kKey(32, 0x5a);
const std::vector<uint8_t> kIv(16, 0xa5);

// Gives the raw bytes of a file, or an empty string when it cannot be opened.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real catalogue file whose Brands row tells editions apart; `padding`
// bytes of filler make it take a while to install.
// The filler is noise from a fixed seed: it does not compress, and the same file comes out on
// every run, so that deciphering it with a wrong key fails the padding check every time (a
// random file passes it by chance about once in 256 runs).
void MakeCatalogue(const fs::path& file, const std::string& label, std::size_t padding = 0) {
  std::mt19937 noise(0x5eed);
  // Builds an SQL blob literal with two hex digits for each byte, so the text is twice as long as
  // the data. With no padding it stays X'', an empty blob.
  std::string filler = "X'";
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < padding; ++i) {
    const unsigned byte = noise() & 0xffu;
    // The high half goes first, as blob literals expect: 0xc5 gives 'c' and then '5'.
    filler += kHex[byte >> 4];
    filler += kHex[byte & 0xfu];
  }
  filler += "'";
  // The label is pasted into the statement as it is, so it must not contain a single quote.
  kestrune::testing::MakeDatabase(
      file, "CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);"
            "CREATE TABLE Filler (Data BLOB);"
            "INSERT INTO Brands (Label) VALUES ('" + label + "');"
            "INSERT INTO Filler VALUES (" + filler + ");");
}

// Only the payload keys describe the file. The sha256 of 64 'a's and the size of 1 do not, so an
// install that accepts this manifest must go by payload_hash and payload_bytes, while a check
// against sha256 fails. The payload is read at once: it must already exist, and changing it later
// calls for a new manifest.
std::string ManifestFor(const fs::path& payload, const std::string& version) {
  return "version=" + version + "\nsha256=" + std::string(64, 'a') +
         "\nsize_bytes=1\nencrypted=1\nschema=1.10\npayload_hash=" +
         ProjectorDatabase::ComputeSha256File(payload) +
         "\npayload_bytes=" + std::to_string(fs::file_size(payload)) + "\n";
}

// "ok" when the file opens read-only as SQLite and passes quick_check.
std::string QuickCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return "does not open";
  }
  std::string verdict = "no answer";
  sqlite3_stmt* statement = nullptr;
  // SQLite reads the file lazily, so one that is no database usually opens and is refused here,
  // leaving "no answer". Otherwise the first row is "ok" or the first problem found.
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  // The verdict is already copied, because the column text dies with the statement. The statement
  // must go before the close, or SQLite refuses to close the connection.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return verdict;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bw-install-test-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the string must be writable and holds
    // the created folder's path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    download_ = root_ / "download" / "projectors.db.enc";
    downloadManifest_ = root_ / "download" / "projectors.manifest";
    installed_ = root_ / "db" / "projectors.db.enc";
    installedManifest_ = root_ / "db" / "projectors.manifest";
    fs::create_directories(download_.parent_path());
    fs::create_directories(installed_.parent_path());
    // Both catalogues are plain SQLite in spite of their .enc names; tests that need ciphertext
    // make it themselves. Each manifest is written after its database because it holds that file's
    // hash.
    MakeCatalogue(installed_, "old");
    WriteText(installedManifest_, ManifestFor(installed_, "1.0.0"));
    MakeCatalogue(download_, "new");
    WriteText(downloadManifest_, ManifestFor(download_, "1.1.0"));
    // The encrypted-at-rest install takes no key argument, so the key for checking an enciphered
    // download comes from here.
    kestrune::SetDatabaseKeyProvider([](kestrune::DatabaseCipherKey& out) {
      out.key = kKey;
      out.iv = kIv;
      return true;
    });
  }
  void TearDown() override {
    // Without this, the test key would stay registered for whatever test runs next in the process.
    kestrune::SetDatabaseKeyProvider(nullptr);
    // With an error code, a failed clean-up does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Maps each file name to its bytes, so comparing two snapshots catches changed, added and
  // missing files at once. It does not descend: a subfolder appears only as "(folder)", and
  // changes inside it go unseen.
  std::map<std::string, std::string> Folder(const fs::path& folder) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
      files[entry.path().filename().string()] =
          entry.is_directory() ? "(folder)" : ReadFile(entry.path());
    return files;
  }

  bool Install(std::string* error = nullptr) const {
    return DatabaseUpdater::ApplyEncryptedAtRestUpdate(download_, downloadManifest_, installed_,
                                                       installedManifest_, error);
  }

  fs::path root_, download_, downloadManifest_, installed_, installedManifest_;
};

// --- Atomic replacement ----------------------------------------------------------------

TEST_F(InstallTest, ReplaceFileAtomicallyLeavesOnlyTheNewFile) {
  const std::string fresh = ReadFile(download_);
  // Over a missing target: no backup is made.
  const fs::path target = root_ / "new-folder" / "db";
  // The target's folder does not exist yet, so this also shows that it gets created. The snapshot
  // with "db" alone rules out leftover staging and backup files.
  ASSERT_TRUE(DatabaseUpdater::ReplaceFileAtomically(download_, target));
  EXPECT_EQ(Folder(target.parent_path()), (std::map<std::string, std::string>{{"db", fresh}}));

  // Stale staging, backup and journal files of an earlier run are cleared, so that no
  // journal is applied to the new file; other files beside it are not the installer's.
  for (const char* suffix : {".new", ".bak", "-wal", "-shm", ".part"})
    WriteText(installed_.string() + suffix, "stale");
  ASSERT_TRUE(DatabaseUpdater::ReplaceFileAtomically(download_, installed_));
  EXPECT_EQ(ReadFile(installed_), fresh);
  for (const char* suffix : {".new", ".bak", "-wal", "-shm"})
    EXPECT_FALSE(fs::exists(installed_.string() + suffix)) << suffix;
  EXPECT_EQ(ReadFile(installed_.string() + ".part"), "stale");
  EXPECT_EQ(ReadFile(download_), fresh) << "the source stays where it was";
}

TEST_F(InstallTest, ReplaceFileAtomicallyFailuresChangeNothing) {
  // A regular file used as a parent folder makes creating the target's directory fail.
  WriteText(root_ / "a-file", "x");
  // A folder where the current file should be: it cannot be replaced.
  fs::create_directories(root_ / "blocked" / "db" / "inside");
  struct Case {
    fs::path source, target;
    const char* error;
  };
  const Case cases[] = {
      {download_, root_ / "a-file" / "db", "unable to create target directory"},
      {root_ / "missing", installed_, "unable to copy update package to staging path"},
      // The target refuses before anything is copied: that step is named, with its reason.
      {download_, root_ / "blocked" / "db", "unable to replace target database: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Picks a folder that can be listed. For "a-file/db" the parent is a file, so the install
    // folder is watched instead; the other two cases watch their target's own folder.
    const fs::path watched =
        fs::is_directory(c.target.parent_path()) ? c.target.parent_path() : installed_.parent_path();
    const auto before = Folder(watched);
    std::string error;
    EXPECT_FALSE(DatabaseUpdater::ReplaceFileAtomically(c.source, c.target, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Folder(watched), before) << "a temporary stayed behind";
  }
}

TEST_F(InstallTest, ReadersNeverFindTheDatabaseMissing) {
  const fs::path other = root_ / "other.db";
  MakeCatalogue(other, "other");
  std::atomic<bool> done = false;
  std::atomic<int> missing = 0, reads = 0;
  // Polls the path without pause while the main thread swaps the file. Replacing by rename keeps
  // the name filled at every moment, whereas deleting first and then copying would open a gap that
  // this loop could catch.
  std::thread reader([&] {
    while (!done) {
      if (!fs::exists(installed_)) ++missing;
      ++reads;
    }
  });
  // Even rounds install the other catalogue and odd rounds the download, so each of the 40 swaps
  // changes the content.
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(DatabaseUpdater::ReplaceFileAtomically(i % 2 ? download_ : other, installed_));
  done = true;
  reader.join();
  // If the reader had never run, finding nothing missing would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(missing, 0);
}

// --- Encrypted-at-rest install -----------------------------------------------------------

TEST_F(InstallTest, EncryptedAtRestInstallsTheDownloadAndItsManifest) {
  std::string error;
  ASSERT_TRUE(Install(&error)) << error;
  EXPECT_EQ(ReadFile(installed_), ReadFile(download_));
  EXPECT_EQ(ReadFile(installedManifest_), ReadFile(downloadManifest_));
  // Exactly the database and its manifest: no staging or backup file remains.
  EXPECT_EQ(Folder(installed_.parent_path()).size(), 2u);

  // An enciphered catalogue is installed as it is, once it deciphers; an
  // upper-case payload_hash still matches.
  const fs::path plain = root_ / "plain.db";
  MakeCatalogue(plain, "enciphered");
  ASSERT_TRUE(DatabaseUpdater::EncryptFileAes256Cbc(plain, download_, kKey, kIv));
  // Made after enciphering, because payload_hash covers the ciphertext as downloaded and not the
  // plain database.
  std::string manifest = ManifestFor(download_, "1.2.0");
  const std::string hash = ProjectorDatabase::ComputeSha256File(download_);
  std::string upper = hash;
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The swap keeps the length, and the sha256 line is untouched because its run of 'a's does not
  // match the real hash.
  manifest.replace(manifest.find(hash), hash.size(), upper);
  WriteText(downloadManifest_, manifest);
  ASSERT_TRUE(Install(&error)) << error;
  EXPECT_EQ(ReadFile(installed_), ReadFile(download_));
}

// Each case breaks one thing in an otherwise valid download or install folder. The install must
// refuse with the expected text and leave the folder as it was.
TEST_F(InstallTest, EncryptedAtRestRefusals) {
  const std::string oldManifest = ReadFile(installedManifest_);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;  // whole text, or its beginning when it ends in "..."
  };
  const Case cases[] = {
      {"no download", [&] { fs::remove(download_); }, "downloaded encrypted database does not exist"},
      {"manifest unreadable", [&] { fs::remove(downloadManifest_); },
       "cannot parse remote manifest: unable to open manifest file"},
      {"no payload keys",
       [&] { WriteText(downloadManifest_, "version=1\nsha256=\nsize_bytes=1\nencrypted=1\n"); },
       "remote manifest carries no payload_hash/payload_bytes: the CDN is not published for "
       "encrypted-at-rest clients"},
      {"one byte short",
       [&] {
         // The hash would be wrong as well, so the message shows that the size is compared first.
         const std::string bytes = ReadFile(download_);
         WriteText(download_, bytes.substr(0, bytes.size() - 1));
       },
       "downloaded file size does not match payload_bytes (truncated download?)"},
      {"other bytes",
       [&] {
         std::string bytes = ReadFile(download_);
         // One flipped bit in the middle keeps the length, so the size check passes and the hash
         // has to catch it.
         bytes[bytes.size() / 2] ^= 1;
         WriteText(download_, bytes);
       },
       "downloaded file hash does not match payload_hash"},
      {"not a catalogue",
       [&] {
         WriteText(download_, std::string(4096, 'q'));
         // With a manifest that matches the new bytes, size and hash both pass, and the refusal
         // has to come from trying to open the file.
         WriteText(downloadManifest_, ManifestFor(download_, "1.1.0"));
       },
       "downloaded database does not open as a catalogue: ..."},
      {"enciphered with another key",
       [&] {
         const fs::path plain = root_ / "plain.db";
         MakeCatalogue(plain, "x");
         // The key has the right length and the IV is the right one, so only the key's value can
         // stop the file from opening. The manifest is remade below to get past the size and hash
         // checks.
         DatabaseUpdater::EncryptFileAes256Cbc(plain, download_, std::vector<uint8_t>(32, 1), kIv);
         WriteText(downloadManifest_, ManifestFor(download_, "1.1.0"));
       },
       "downloaded database does not open as a catalogue: ..."},
      {"manifest cannot be staged",
       [&] { fs::create_directories(installedManifest_.string() + ".new/in-the-way"); },
       "unable to install encrypted database: unable to stage manifest: Is a directory"},
      {"target folder blocked",
       [&] {
         // The folder is moved and not deleted, so that its content can still be compared under
         // its new name. Nothing moves it back, so this case has to stay last.
         fs::rename(installed_.parent_path(), root_ / "moved");
         WriteText(installed_.parent_path(), "a file where the folder was");
       },
       "unable to install encrypted database: unable to create target directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Remakes the download pair, which undoes what the previous case did to it. The install folder
    // is not restored, so the cases that alter it come at the end of the table.
    MakeCatalogue(download_, "new");
    WriteText(downloadManifest_, ManifestFor(download_, "1.1.0"));
    c.arrange();
    const fs::path folder = fs::is_directory(installed_.parent_path()) ? installed_.parent_path()
                                                                       : root_ / "moved";
    // Taken after the arrangement, which may itself change the folder, so that only the install's
    // own effects are compared.
    const auto before = Folder(folder);
    std::string error;
    EXPECT_FALSE(Install(&error));
    const std::string_view expected(c.error);
    if (expected.ends_with("..."))
      EXPECT_EQ(error.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << error;
    else
      EXPECT_EQ(error, c.error);
    EXPECT_EQ(Folder(folder), before);
  }
}

// The manifest goes in place last: when that fails, the new database stays
// installed and the failure says so.
TEST_F(InstallTest, EncryptedAtRestReportsAManifestThatCannotBeInstalled) {
  fs::remove(installedManifest_);
  // A file cannot be renamed over a folder. Staging uses another name and still works, so the
  // failure comes at the very last step, after the database has been switched.
  fs::create_directories(installedManifest_ / "in-the-way");
  std::string error;
  EXPECT_FALSE(Install(&error));
  EXPECT_EQ(error, "database installed but manifest update failed: Is a directory");
  EXPECT_EQ(ReadFile(installed_), ReadFile(download_));
  EXPECT_EQ(Folder(installed_.parent_path()),
            (std::map<std::string, std::string>{{"projectors.db.enc", ReadFile(download_)},
                                                {"projectors.manifest", "(folder)"}}));
}

// --- File cipher and the deciphering installs ----------------------------------------------

TEST_F(InstallTest, FileCipherRoundTripAndFailures) {
  const fs::path plain = root_ / "plain.db", sealed = root_ / "sealed", opened = root_ / "opened";
  MakeCatalogue(plain, "round trip", 10000);
  ASSERT_TRUE(DatabaseUpdater::EncryptFileAes256Cbc(plain, sealed, kKey, kIv));
  EXPECT_EQ(fs::file_size(sealed) % 16, 0u);
  // Strictly larger, because padding is added even to a plaintext that already ends on a block
  // boundary. An SQLite file is whole pages, so it grows by a full block: 12288 bytes become
  // 12304.
  EXPECT_GT(fs::file_size(sealed), fs::file_size(plain));
  ASSERT_TRUE(DatabaseUpdater::DecryptFileAes256Cbc(sealed, opened, kKey, kIv));
  EXPECT_EQ(ReadFile(opened), ReadFile(plain));

  struct Case {
    std::function<bool(std::string*)> call;
    const char* error;
  };
  // The right length but the wrong value, so deciphering gets under way and fails later. That
  // makes it the case most likely to leave a partial output file.
  const std::vector<uint8_t> otherKey(32, 7);
  const Case cases[] = {
      {[&](std::string* e) { return DatabaseUpdater::DecryptFileAes256Cbc(sealed, opened, otherKey, kIv, e); },
       "AES decryption failed"},
      {[&](std::string* e) { return DatabaseUpdater::EncryptFileAes256Cbc(plain, opened, {1, 2}, kIv, e); },
       "invalid AES-256-CBC key or IV length"},
      {[&](std::string* e) { return DatabaseUpdater::DecryptFileAes256Cbc(root_ / "none", opened, kKey, kIv, e); },
       "unable to open input file"},
      {[&](std::string* e) { return DatabaseUpdater::EncryptFileAes256Cbc(plain, root_ / "no" / "out", kKey, kIv, e); },
       "unable to open output file"},
  };
  for (const Case& c : cases) {
    // Clears the output of the round trip above, so that a file found after the call can only come
    // from that call.
    fs::remove(opened);
    std::string error;
    EXPECT_FALSE(c.call(&error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fs::exists(opened)) << c.error << ": part of a plaintext stayed behind";
  }
}

TEST_F(InstallTest, DecipheringInstalls) {
  const fs::path plain = root_ / "plain.db", sealed = root_ / "sealed", manifest = root_ / "m";
  MakeCatalogue(plain, "deciphered");
  // The manifest describes the plain database, because this kind of install verifies the result
  // after deciphering and not the sealed file.
  ASSERT_TRUE(DatabaseUpdater::WriteManifest(plain, manifest, "3.0.0", false));
  ASSERT_TRUE(DatabaseUpdater::EncryptFileAes256Cbc(plain, sealed, kKey, kIv));
  const auto before = Folder(installed_.parent_path());

  std::string error;
  EXPECT_FALSE(DatabaseUpdater::ApplyEncryptedUpdateFromDisk(sealed, manifest, installed_,
                                                             std::vector<uint8_t>(32, 1), kIv, &error));
  EXPECT_EQ(error, "unable to decrypt update file: AES decryption failed");
  EXPECT_EQ(Folder(installed_.parent_path()), before) << "no plaintext may stay behind";
  // This manifest's sha256 cannot match the deciphered database. Key and ciphertext are good here,
  // so the refusal comes from verification, when plaintext has already been produced.
  WriteText(root_ / "other-manifest", ManifestFor(download_, "1"));
  EXPECT_FALSE(DatabaseUpdater::ApplyEncryptedUpdateFromDisk(sealed, root_ / "other-manifest",
                                                             installed_, kKey, kIv, &error));
  EXPECT_EQ(error.rfind("manifest verification failed after decrypt: ", 0), 0u) << error;
  EXPECT_EQ(Folder(installed_.parent_path()), before);
  // Each pair holds the sealed file and its manifest, with one of them missing in turn.
  for (const auto& [args, text] :
       std::vector<std::pair<std::pair<fs::path, fs::path>, const char*>>{
           {{root_ / "none", manifest}, "encrypted database file does not exist"},
           {{sealed, root_ / "none"}, "manifest file does not exist"}}) {
    EXPECT_FALSE(DatabaseUpdater::ApplyEncryptedUpdateFromDisk(args.first, args.second, installed_,
                                                               kKey, kIv, &error));
    EXPECT_EQ(error, text);
  }

  ASSERT_TRUE(DatabaseUpdater::ApplyEncryptedUpdateFromDisk(sealed, manifest, installed_, kKey,
                                                            kIv, &error))
      << error;
  EXPECT_EQ(ReadFile(installed_), ReadFile(plain));
  EXPECT_EQ(Folder(installed_.parent_path()).size(), 2u);

  // Fetching: the callback's failures, and the database it fetched is removed.
  std::vector<fs::path> fetched;
  // Delivers the sealed database but fails for the manifest, noting each destination so the test
  // can look for leftovers.
  const DatabaseUpdater::DownloadCallback failOnManifest =
      [&](const std::string& url, const fs::path& destination, std::string* e) {
        fetched.push_back(destination);
        if (url.ends_with(".manifest")) {
          *e = "HTTP 404";
          return false;
        }
        fs::copy_file(sealed, destination, fs::copy_options::overwrite_existing);
        return true;
      };
  EXPECT_FALSE(DatabaseUpdater::ApplyEncryptedUpdateFromUrl("", installed_, kKey, kIv, failOnManifest, &error));
  EXPECT_EQ(error, "encrypted database URL is empty");
  EXPECT_FALSE(DatabaseUpdater::ApplyEncryptedUpdateFromUrl("https://x/db", installed_, kKey, kIv, nullptr, &error));
  EXPECT_EQ(error, "download callback is not configured");
  EXPECT_FALSE(DatabaseUpdater::ApplyEncryptedUpdateFromUrl("https://x/db", installed_, kKey, kIv,
                                                            failOnManifest, &error));
  EXPECT_EQ(error, "unable to download manifest: HTTP 404");
  // Two entries show that the empty address and the null callback were refused before anything was
  // fetched. The database is fetched first, so the first entry is the one that must be gone.
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_FALSE(fs::exists(fetched[0]));
}

// The download folder in the temporary directory goes with its downloads, whatever the
// outcome; a folder that another install still uses stays.
TEST_F(InstallTest, DecipheringDownloadsLeaveNoFolderBehind) {
  const fs::path plain = root_ / "plain.db", sealed = root_ / "sealed", manifest = root_ / "m";
  MakeCatalogue(plain, "fetched");
  ASSERT_TRUE(DatabaseUpdater::WriteManifest(plain, manifest, "3.0.0", false));
  ASSERT_TRUE(DatabaseUpdater::EncryptFileAes256Cbc(plain, sealed, kKey, kIv));
  // A private temporary directory lets the test demand that it be completely empty, whatever other
  // programs keep in the usual one.
  const fs::path temp = root_ / "tmp";
  fs::create_directories(temp);
  const char* oldTmpdir = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = oldTmpdir ? std::optional<std::string>(oldTmpdir) : std::nullopt;
  setenv("TMPDIR", temp.c_str(), 1);

  struct Case {
    const char* name;
    const char* failing;  // the address ending that fails, or null
    bool installs;
  };
  const Case cases[] = {
      {"database download fails", "/db", false},
      {"manifest download fails", ".manifest", false},
      {"installed", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DatabaseUpdater::DownloadCallback fetch = [&](const std::string& url, const fs::path& destination,
                                                        std::string* e) {
      // The file is written before the failure is reported, so that a failed download also leaves
      // something to clean up.
      fs::copy_file(url.ends_with(".manifest") ? manifest : sealed, destination,
                    fs::copy_options::overwrite_existing);
      // The database address ends in "/db" and the manifest's in ".manifest", so each failing case
      // hits exactly one of the two downloads.
      if (c.failing && url.ends_with(c.failing)) {
        *e = "HTTP 500";
        return false;
      }
      return true;
    };
    std::string error;
    EXPECT_EQ(DatabaseUpdater::ApplyEncryptedUpdateFromUrl("https://x/db", installed_, kKey, kIv, fetch, &error),
              c.installs)
        << error;
    EXPECT_TRUE(fs::is_empty(temp)) << "left in the temporary directory";
  }
  // The two failed rounds come first, so this content comes from the last, successful one.
  EXPECT_EQ(ReadFile(installed_), ReadFile(plain));

  // Another install's file keeps the shared folder.
  fs::create_directories(temp / "kestrune-db-update");
  WriteText(temp / "kestrune-db-update" / "other", "in use");
  std::string error;
  EXPECT_TRUE(DatabaseUpdater::ApplyEncryptedUpdateFromUrl(
      "https://x/db", installed_, kKey, kIv,
      [&](const std::string& url, const fs::path& destination, std::string*) {
        // Without the overwrite option, copying throws if the destination exists, so the earlier
        // rounds must have left nothing there.
        fs::copy_file(url.ends_with(".manifest") ? manifest : sealed, destination);
        return true;
      },
      &error))
      << error;
  EXPECT_TRUE(fs::exists(temp / "kestrune-db-update" / "other"));

  // An unset variable is removed again and not left pointing at a folder that the teardown
  // deletes.
  if (saved)
    setenv("TMPDIR", saved->c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// --- Crash consistency ------------------------------------------------------------------

// A child process installs a new catalogue while this process kills it at a
// random moment. Whatever the moment, the installed path holds the old or the
// new catalogue whole, and its manifest describes it.
TEST_F(InstallTest, KilledInstallLeavesOldOrNewCatalogue) {
  constexpr int kKills = 120;
  // 256 KiB and 512 KiB of noise make the install long enough to be hit part-way through, and the
  // sizes tell a mixed file from either whole one.
  MakeCatalogue(installed_, "old", 1 << 18);
  MakeCatalogue(download_, "new", 1 << 19);
  WriteText(downloadManifest_, ManifestFor(download_, "2.0.0"));
  const std::string oldDb = ReadFile(installed_);
  // Computed from the enlarged file, because the manifest on disk still describes the small
  // catalogue from SetUp until the first restore.
  const std::string oldManifest = ManifestFor(installed_, "1.0.0");
  const std::string newDb = ReadFile(download_);
  const std::string newManifest = ReadFile(downloadManifest_);
  // Puts back only the installed pair. Staging files of a killed run stay, so the next install
  // also has to cope with them.
  const auto restore = [&] {
    WriteText(installed_, oldDb);
    WriteText(installedManifest_, oldManifest);
  };

  // Runs one install in a child process; after it has begun, waits `wait`
  // (if given), kills it and answers its wait status.
  const auto runChild = [&](std::optional<std::chrono::microseconds> wait) {
    restore();
    // The child sends one byte through this pipe just before it installs, so the delay is counted
    // from there and not from the fork.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      close(ready[0]);
      const char go = 1;
      if (write(ready[1], &go, 1) != 1) _exit(2);
      // _exit skips exit handlers and destructors, so the child cannot run the parent's test
      // clean-up or print its buffered output twice. The code is 0 for an installed update, 1 for
      // a refused one and 2 for a failed signal.
      _exit(Install() ? 0 : 1);
    }
    // The parent must drop its own writing end, or the read below would never see the end of the
    // pipe if the child died before writing.
    close(ready[1]);
    char go = 0;
    const bool started = read(ready[0], &go, 1) == 1;
    close(ready[0]);
    if (started && wait) {
      std::this_thread::sleep_for(*wait);
      // Harmless if the child has already finished: it stays a zombie until waitpid, so its
      // process id cannot belong to another process yet.
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };

  // How long an undisturbed install takes in a child: the kills are spread over it.
  std::vector<long> spans;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int status = runChild(std::nullopt);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    spans.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
  }
  std::sort(spans.begin(), spans.end());
  std::mt19937 random(20261212);
  // spans[2] is the median of the five sorted runs, so a single slow run does not stretch the
  // range. The limit is 110% of it: 2000 microseconds give delays from 0 to 2200, so some kills
  // may come after the install has ended.
  std::uniform_int_distribution<long> delay(0, spans[2] * 11 / 10);
  int killedOld = 0, killedNew = 0, finished = 0, betweenRenames = 0;
  for (int i = 0; i < kKills; ++i) {
    const int status = runChild(std::chrono::microseconds(delay(random)));
    ASSERT_NE(status, -1);
    // A child that beat the kill must have succeeded; a refusal here would mean that leftovers of
    // an earlier kill block the install.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      ++finished;
    }

    SCOPED_TRACE("kill " + std::to_string(i));
    const std::string db = ReadFile(installed_);
    ASSERT_TRUE(db == oldDb || db == newDb) << "the installed database is neither old nor new";
    ASSERT_EQ(QuickCheck(installed_), "ok");
    const std::string manifest = ReadFile(installedManifest_);
    // The expected manifest follows from the database found, so any mixed pair ends up in the
    // branch below.
    const std::string& expected = db == newDb ? newManifest : oldManifest;
    if (manifest != expected) {
      // Killed between the database's rename and the manifest's: the staged
      // manifest is whole, and the next install finishes the switch.
      ASSERT_EQ(db, newDb);
      ASSERT_EQ(manifest, oldManifest);
      ASSERT_EQ(ReadFile(installedManifest_.string() + ".new"), newManifest);
      ++betweenRenames;
      // Runs without a restore, directly on the half-switched state and its staged manifest.
      ASSERT_TRUE(Install());
      ASSERT_EQ(ReadFile(installedManifest_), newManifest);
    }
    // Uses the content read before any repair above, so a kill between the two renames also counts
    // as one that left the new catalogue.
    if (!WIFEXITED(status)) (db == newDb ? killedNew : killedOld)++;
  }
  std::cout << "kill points: " << kKills << " (killed leaving the old catalogue: " << killedOld
            << ", the new one: " << killedNew << ", between the two renames: " << betweenRenames
            << ", finished first: " << finished << ")\n";
  // At least one kill must have landed before the switch, or the old-catalogue side was not
  // tested. The other counts depend on timing and are only printed.
  EXPECT_GT(killedOld, 0);
}

}  // namespace
