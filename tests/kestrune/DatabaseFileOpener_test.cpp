/*
 * Checks how catalogue databases are opened read-only, whether plain SQLite files or enciphered
 * ones, and how often an enciphered file is really deciphered. Tests write images into a scratch
 * folder, open them through OpenReadOnly and compare the brand count with the rows they inserted.
 * DecipherCount keeps running across tests, so a test notes its value first and asserts on the
 * difference. The expected differences describe one remembered image, which stops matching when
 * the path, write time or size of the file changes.
 */
#include "DatabaseFileOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DatabasePack.h"
#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;
using detail::DecipherCount;
using detail::OpenReadOnly;
using Bytes = std::vector<uint8_t>;

// Returns -1 when the statement cannot be prepared or gives no row, so a broken connection is not
// mistaken for an empty table, which counts 0.
int CountBrands(const detail::ReadOnlyConnection& db) {
  detail::Statement stmt = detail::Prepare(db.get(), "SELECT COUNT(*) FROM Brands");
  if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int(stmt.get(), 0);
}

// A one-table catalogue image with n brands, enciphered with the dev key.
Bytes EncipheredImage(const std::filesystem::path& scratch, int brands, bool pack) {
  std::string sql = "BEGIN; CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);";
  for (int i = 1; i <= brands; ++i) sql += "INSERT INTO Brands VALUES (" + std::to_string(i) + ", 'b');";
  sql += "COMMIT;";
  const auto plain = scratch / "plain.tmp";
  MakeDatabase(plain, sql);
  Bytes image = ReadBytes(plain);
  if (pack) {
    Bytes packed;
    DatabasePack::Pack(image, &packed);
    image = packed;
  }
  return Encipher(image, DevKey());
}

// Two writes in quick succession may get the same timestamp from the file system, so tests set the
// time themselves instead of relying on the clock.
void SetWriteTime(const std::filesystem::path& path, std::filesystem::file_time_type time) {
  std::filesystem::last_write_time(path, time);
}

class DatabaseFileOpener : public ::testing::Test {
 protected:
  void SetUp() override { UseDevKey(); }
};

TEST_F(DatabaseFileOpener, RecognisesPlainFilesByTheirHeader) {
  const auto dir = ScratchDir("plain-header");
  Bytes damaged = ReadBytes(DevPlain());
  // SQLite's header string takes 16 bytes with its closing zero, so 15 bytes are one short. The
  // copy is made before the first byte is damaged, which leaves the length as the sole reason for
  // refusal.
  Bytes shortFile(damaged.begin(), damaged.begin() + 15);
  damaged[0] = 'Q';
  WriteBytes(dir / "damaged.db", damaged);
  WriteBytes(dir / "short.db", shortFile);
  EXPECT_TRUE(detail::LooksLikePlainSqlite(DevPlain()));
  EXPECT_FALSE(detail::LooksLikePlainSqlite(dir / "damaged.db"));
  EXPECT_FALSE(detail::LooksLikePlainSqlite(dir / "short.db"));
  EXPECT_FALSE(detail::LooksLikePlainSqlite(dir / "missing.db"));
  EXPECT_FALSE(detail::LooksLikePlainSqlite(DevPackedEnc()));
  // Not plain, so it goes the enciphered way, where it fails.
  EXPECT_FALSE(OpenReadOnly(dir / "damaged.db"));
}

TEST_F(DatabaseFileOpener, PlainFilesOpenDirectlyWithoutDeciphering) {
  const uint64_t before = DecipherCount();
  detail::ReadOnlyConnection db = OpenReadOnly(DevPlain());
  ASSERT_TRUE(db);
  EXPECT_EQ(CountBrands(db), 4);
  EXPECT_EQ(DecipherCount(), before);
}

TEST_F(DatabaseFileOpener, AnUnchangedFileIsDecipheredOnce) {
  const auto dir = ScratchDir("slot-once");
  // A path of its own keeps an image remembered from an earlier test from answering here.
  std::filesystem::copy_file(DevPackedEnc(), dir / "projectors.db.enc");
  const uint64_t before = DecipherCount();
  ProjectorDatabase db(dir / "projectors.db.enc");
  ASSERT_TRUE(db.Load());
  for (const char* model : {"body_aur_l12", "lens_aur_zoom", "frame_aur_l", "lens_proc_bent90"}) {
    EXPECT_NE(db.GetModel3DGeometry(model), nullptr) << model;
  }
  TextureBlob blob;
  EXPECT_TRUE(db.GetTextureBlob(1, blob));
  EXPECT_FALSE(db.GetModel3DList().empty());
  EXPECT_TRUE(OpenReadOnly(dir / "projectors.db.enc"));
  // One decipher covers Load, four geometry lookups, the texture, the list and the direct open.
  EXPECT_EQ(DecipherCount(), before + 1);
}

TEST_F(DatabaseFileOpener, AChangedFileIsDecipheredAgain) {
  const auto dir = ScratchDir("slot-change");
  const auto path = dir / "projectors.db.enc";
  WriteBytes(path, EncipheredImage(dir, 2, true));
  const auto firstTime = std::filesystem::last_write_time(path);
  const uint64_t before = DecipherCount();
  detail::ReadOnlyConnection old = OpenReadOnly(path);
  ASSERT_TRUE(old);
  EXPECT_EQ(CountBrands(old), 2);

  // Same content, new write time.
  SetWriteTime(path, firstTime + std::chrono::seconds(5));
  EXPECT_EQ(CountBrands(OpenReadOnly(path)), 2);
  // The bytes are identical, so the second decipher comes from the write time alone.
  EXPECT_EQ(DecipherCount(), before + 2);

  // A replacement within the same clock tick still differs in size.
  const auto sameTime = std::filesystem::last_write_time(path);
  WriteBytes(path, EncipheredImage(dir, 300, false));
  // Writing gave the file a new time; putting the old one back leaves the size as the sole sign of
  // the change.
  SetWriteTime(path, sameTime);
  detail::ReadOnlyConnection fresh = OpenReadOnly(path);
  EXPECT_EQ(CountBrands(fresh), 300);
  EXPECT_EQ(DecipherCount(), before + 3);
  // The connection on the replaced image keeps reading it.
  EXPECT_EQ(CountBrands(old), 2);
}

TEST_F(DatabaseFileOpener, AFailedDecipherLeavesTheSlotAlone) {
  const auto dir = ScratchDir("slot-failure");
  const auto path = dir / "projectors.db.enc";
  const Bytes good = EncipheredImage(dir, 3, true);
  WriteBytes(path, good);
  ASSERT_TRUE(OpenReadOnly(path));
  const uint64_t before = DecipherCount();

  Bytes truncated = good;
  truncated.resize(truncated.size() - 16);
  WriteBytes(path, truncated);
  // Adding 3 and later 6 seconds keeps the three write times apart even on a coarse clock.
  SetWriteTime(path, std::filesystem::last_write_time(path) + std::chrono::seconds(3));
  EXPECT_FALSE(OpenReadOnly(path));  // the old image is not served for the changed file

  WriteBytes(path, good);
  SetWriteTime(path, std::filesystem::last_write_time(path) + std::chrono::seconds(6));
  EXPECT_EQ(CountBrands(OpenReadOnly(path)), 3);
  // The one decipher counted is that of the restored file, whose time is new; the failed attempt
  // adds nothing.
  EXPECT_EQ(DecipherCount(), before + 1);
}

TEST_F(DatabaseFileOpener, AlternatingFilesDecipherEachTime) {
  const auto dir = ScratchDir("slot-alternate");
  WriteBytes(dir / "a.enc", EncipheredImage(dir, 1, true));
  WriteBytes(dir / "b.enc", EncipheredImage(dir, 2, true));
  const uint64_t before = DecipherCount();
  EXPECT_EQ(CountBrands(OpenReadOnly(dir / "a.enc")), 1);
  EXPECT_EQ(CountBrands(OpenReadOnly(dir / "b.enc")), 2);
  EXPECT_EQ(CountBrands(OpenReadOnly(dir / "a.enc")), 1);
  // Opening b.enc displaces the image of a.enc, so the third open cannot reuse the first one.
  EXPECT_EQ(DecipherCount(), before + 3);
}

TEST_F(DatabaseFileOpener, ConcurrentOpensShareOneDecipher) {
  const auto dir = ScratchDir("slot-concurrent");
  std::filesystem::copy_file(DevPackedEnc(), dir / "projectors.db.enc");
  const uint64_t before = DecipherCount();
  std::vector<int> brands(8, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < brands.size(); ++i) {
    // The index is captured by value because the loop moves on while threads run. Each thread
    // writes its own element, so no lock is needed, and the joins come before the results are
    // read.
    threads.emplace_back([&, i] { brands[i] = CountBrands(OpenReadOnly(dir / "projectors.db.enc")); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(brands, std::vector<int>(8, 4));
  EXPECT_EQ(DecipherCount(), before + 1);
}

TEST_F(DatabaseFileOpener, OpensImagesThatWereLeftInWalMode) {
  const Bytes header = ReadBytes(DevDir() / "variants" / "projectors-wal.db");
  // Bytes 18 and 19 of an SQLite header are the write and read versions, where 2 means WAL. A
  // fixture in another mode would let the test pass without proving anything.
  ASSERT_EQ(header[18], 2);
  ASSERT_EQ(header[19], 2);
  detail::ReadOnlyConnection db = OpenReadOnly(DevWalEnc());
  ASSERT_TRUE(db);
  EXPECT_EQ(CountBrands(db), 4);
}

TEST_F(DatabaseFileOpener, NothingToOpen) {
  const auto dir = ScratchDir("nothing");
  WriteBytes(dir / "empty-plaintext.enc", Encipher({}, DevKey()));
  // A 16-byte header with version 2 and an announced size of 1, then one payload byte. It
  // deciphers properly, so the refusal has to come from unpacking.
  Bytes badPack = {'T', 'L', 'P', 'Z', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  WriteBytes(dir / "bad-pack.enc", Encipher(badPack, DevKey()));
  EXPECT_FALSE(OpenReadOnly(dir / "empty-plaintext.enc"));
  EXPECT_FALSE(OpenReadOnly(dir / "bad-pack.enc"));
  EXPECT_FALSE(OpenReadOnly(dir / "missing.enc"));
}

}  // namespace
}  // namespace kestrune
