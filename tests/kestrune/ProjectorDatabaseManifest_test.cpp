/*
 * Checks how a manifest text becomes a record and how files are then compared with that record.
 * Parsing comes first: key matching, value rules, defaults and the required keys. After it come
 * the schema helpers, which read a version from text or from a database's user_version, and the
 * file digest. The verify tests join these by writing small manifests into scratch folders and
 * expecting one exact message per failure. Output variables are preset to marker values where a
 * failure must leave them alone.
 */
#include "ProjectorDatabaseManifest.h"

#include <gtest/gtest.h>

#include <string>

#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// Returns the record whether or not parsing succeeded, so a test of a refused text must look at
// ok. On a refusal the record still holds its defaults, as the parser fills it only on success.
ProjectorDatabaseManifest Parse(const std::string& text, bool* ok = nullptr, std::string* error = nullptr) {
  ProjectorDatabaseManifest manifest;
  const bool parsed = ParseManifestText(text, manifest, error);
  if (ok) *ok = parsed;
  return manifest;
}

// The four keys a manifest must have. Tests append the optional ones, schema, payload_hash and
// payload_bytes, after the final line break.
const std::string kRequired = "version=3.2.1\nsha256=ab\nsize_bytes=10\nencrypted=1\n";

TEST(ProjectorDatabaseManifest, ReadsKeysAndValues) {
  // Carriage returns are dropped and hex digits come out in lower case, so digests can later be
  // compared as plain text. The version stays text: 2026.03 keeps its leading zero.
  const auto m = Parse(
      "version=2026.03\r\nsha256=ABCDEF0123\r\nsize_bytes=192512\r\nencrypted=TRUE\r\nschema=1.10\r\n"
      "payload_hash=FFEE\r\npayload_bytes=14784\r\n");
  EXPECT_EQ(m.version, "2026.03");
  EXPECT_EQ(m.sha256, "abcdef0123");
  EXPECT_EQ(m.size_bytes, 192512u);
  EXPECT_TRUE(m.encrypted);
  EXPECT_EQ(m.schema, (SchemaVersion{1, 10}));
  EXPECT_EQ(m.payload_hash, "ffee");
  EXPECT_EQ(m.payload_bytes, 14784u);

  // Optional keys that are absent fall back to schema 1.0, an empty payload hash and a payload
  // size of 0.
  const auto bare = Parse(kRequired);
  EXPECT_EQ(bare.schema, (SchemaVersion{1, 0}));
  EXPECT_EQ(bare.payload_hash, "");
  EXPECT_EQ(bare.payload_bytes, 0u);
}

TEST(ProjectorDatabaseManifest, EncryptedFlagValues) {
  // After blanks are trimmed, the flag is true for exactly 1 or for the word true in any case.
  // Other texts, such as 11 or yes, mean false and are not errors.
  const std::pair<const char*, bool> cases[] = {{"1", true},   {"true", true}, {"TRUE", true}, {"True", true},
                                                {" 1 ", true}, {"0", false},   {"yes", false}, {"on", false},
                                                {"", false},   {"11", false}};
  for (const auto& [value, expected] : cases) {
    const auto m = Parse(std::string("version=1\nsha256=a\nsize_bytes=1\nencrypted=") + value + "\n");
    EXPECT_EQ(m.encrypted, expected) << value;
  }
}

// Sizes are plain decimal numbers: a sign, or more than 64 bits, is no number.
TEST(ProjectorDatabaseManifest, SizeValues) {
  // Reading stops at the first character that is not a digit, so 12abc gives 12. The largest
  // 64-bit value, 18446744073709551615, is kept; one more gives 0 and does not wrap.
  const std::pair<const char*, uint64_t> cases[] = {
      {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", 0}, {"+5", 0}, {" 42 ", 42},
      {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 0}, {"99999999999999999999999", 0}};
  for (const auto& [value, expected] : cases) {
    // The same text goes into both size keys, which must follow the same rules.
    const auto m = Parse(std::string("version=1\nsha256=a\nencrypted=0\nsize_bytes=") + value +
                         "\npayload_bytes=" + value + "\n");
    EXPECT_EQ(m.size_bytes, expected) << value;
    EXPECT_EQ(m.payload_bytes, expected) << value;
  }
}

// Keys count only at the start of a line and only in full.
TEST(ProjectorDatabaseManifest, KeysMatchWholeAtLineStart) {
  // The first full match wins: version=1.0 is kept and the later version=2.0 is ignored.
  // old_version and xsha256 do not match, although they end in a wanted key.
  const auto m = Parse("old_version=0.9\nversion=1.0\nxsha256=00\nsha256=11\nsize_bytes=5\nencrypted=0\n"
                       "version=2.0\n");
  EXPECT_EQ(m.version, "1.0");
  EXPECT_EQ(m.sha256, "11");

  bool ok = true;
  std::string error;
  // With old_version not counting as version, a required key is missing and the text is refused.
  Parse("old_version=0.9\nsha256=11\nsize_bytes=5\nencrypted=0\n", &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "manifest is missing required keys");
  Parse("version=1\nsha256=1\nsize_bytes=1\n", &ok, &error);
  EXPECT_FALSE(ok);
  // A key without an equals sign counts as absent, whereas an empty value after the sign counts as
  // present. The check for required keys looks at presence, not at content.
  Parse("version=1\nsha256=1\nsize_bytes=1\nencrypted\n", &ok);
  EXPECT_FALSE(ok);
  Parse("version=\nsha256=\nsize_bytes=\nencrypted=\n", &ok);
  EXPECT_TRUE(ok);
}

TEST(ProjectorDatabaseManifest, SchemaText) {
  struct Case {
    const char* text;
    SchemaVersion schema;
    const char* formatted;
  };
  // Both parts are whole numbers, so 1.05 means minor 5 and is written back as 1.5, while 1.10
  // means minor 10. A missing minor, a major below 1, a negative part or a part above 2147483647
  // turns the whole text into 1.0. Trailing words are ignored, as in "3.7 beta".
  const Case cases[] = {
      {"1.10", {1, 10}, "1.10"}, {"1.05", {1, 5}, "1.5"},     {"2", {1, 0}, "1.0"},
      {"0.9", {1, 0}, "1.0"},    {"", {1, 0}, "1.0"},         {"3.7 beta", {3, 7}, "3.7"},
      {" +2.3", {2, 3}, "2.3"},  {"1.-1", {1, 0}, "1.0"},     {"-1.5", {1, 0}, "1.0"},
      {"2147483647.2147483647", {2147483647, 2147483647}, "2147483647.2147483647"},
      {"2147483648.1", {1, 0}, "1.0"},  {"1.99999999999", {1, 0}, "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SchemaVersion schema = ParseSchemaString(c.text);
    EXPECT_EQ(schema, c.schema);
    EXPECT_EQ(FormatSchemaString(schema), c.formatted);
  }
  EXPECT_EQ(Parse(kRequired + "schema=1.10\n").schema, (SchemaVersion{1, 10}));
}

TEST(ProjectorDatabaseManifest, UserVersionToSchema) {
  // The stored number is major * 1000 + minor: 2003 splits into 2 and 3, and 999 into 0 and 999.
  // Zero is what SQLite reports when no version was set, so it reads as 1.0, as negative numbers
  // do.
  const std::pair<int32_t, SchemaVersion> cases[] = {{-4, {1, 0}},   {0, {1, 0}},    {1, {0, 1}},
                                                     {999, {0, 999}}, {1000, {1, 0}}, {1010, {1, 10}},
                                                     {2003, {2, 3}}};
  for (const auto& [value, schema] : cases) EXPECT_EQ(SchemaFromUserVersion(value), schema) << value;
}

TEST(ProjectorDatabaseManifest, ReadsTheSchemaOfPlainFilesOnly) {
  // 9.9 is a marker that none of these files holds, so a value left unwritten can be told from one
  // that was read.
  SchemaVersion schema{9, 9};
  std::string error;
  ASSERT_TRUE(ReadDbSchema(DevPlain(), &schema, &error));
  EXPECT_EQ(schema, (SchemaVersion{1, 10}));
  EXPECT_TRUE(ReadDbSchema(DevLegacy("schema2003"), &schema));
  EXPECT_EQ(schema, (SchemaVersion{2, 3}));
  // The schema pointer may be null when the caller only wants to know whether the file can be
  // read.
  EXPECT_TRUE(ReadDbSchema(DevLegacy("oldest"), nullptr));

  schema = {9, 9};
  // An encrypted file does exist, so it fails at the version query and not at the open, which is
  // why its message differs from that of a missing path.
  EXPECT_FALSE(ReadDbSchema(DevPackedEnc(), &schema, &error));
  EXPECT_EQ(error, "unable to read PRAGMA user_version");
  EXPECT_EQ(schema, (SchemaVersion{9, 9}));
  EXPECT_FALSE(ReadDbSchema(ScratchDir("schema") / "missing" / "x.db", &schema, &error));
  EXPECT_EQ(error, "unable to open database file");
}

TEST(ProjectorDatabaseManifest, Sha256KnownAnswers) {
  const auto dir = ScratchDir("sha256");
  // The 56-byte text needs a second 64-byte block, since 56 bytes plus one padding byte and the
  // 8-byte length make 65. The million letters cover input of many blocks.
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [content, digest] : cases) {
    WriteText(dir / "f", content);
    EXPECT_EQ(ProjectorDatabase::ComputeSha256File(dir / "f"), digest) << content.size();
  }
  // A file that cannot be read gives an empty string, which differs from the 64-digit digest of an
  // empty file.
  EXPECT_EQ(ProjectorDatabase::ComputeSha256File(dir / "missing"), "");
}

// A byte-order mark is skipped before the first key; anywhere else it is text.
TEST(ProjectorDatabaseManifest, ByteOrderMarkBeforeTheFirstKey) {
  const std::string bom = "\xEF\xBB\xBF";
  bool ok = false;
  const auto m = Parse(bom + kRequired, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.version, "3.2.1");

  std::string error;
  // Only one mark is skipped. The second stays glued to the version key, which then no longer
  // starts its line and is not found.
  Parse(bom + bom + kRequired, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "manifest is missing required keys");
  // In front of a later key the mark spoils that key alone, so schema falls back to 1.0.
  EXPECT_EQ(Parse("version=1\nsha256=a\nsize_bytes=1\nencrypted=0\n" + bom + "schema=2.0\n").schema,
            (SchemaVersion{1, 0}));
}

TEST(ProjectorDatabaseManifest, VerifiesInstalledPayloads) {
  std::string error;
  EXPECT_TRUE(ProjectorDatabase::VerifyPayloadFile(InstalledManifest(), InstalledEnc(), &error)) << error;

  const auto dir = ScratchDir("payload");
  WriteText(dir / "payload.bin", "payload");
  const std::string hash = ProjectorDatabase::ComputeSha256File(dir / "payload.bin");
  std::string damaged = hash;
  // Swapping one digit for a different hex digit keeps the text well formed, so only the
  // comparison can fail.
  damaged[5] = damaged[5] == 'a' ? 'b' : 'a';
  // The required keys written here claim 10 bytes and the digest ab, which do not fit the 7-byte
  // payload file. The good manifest still passes because the payload check goes by the payload
  // keys alone.
  const auto manifest = [&](const std::string& name, const std::string& payload) {
    WriteText(dir / name, kRequired + payload);
    return dir / name;
  };
  const auto good = manifest("good.manifest", "payload_hash=" + hash + "\npayload_bytes=7\n");
  const auto none = manifest("none.manifest", "");
  const auto size = manifest("size.manifest", "payload_hash=" + hash + "\npayload_bytes=8\n");
  const auto sum = manifest("hash.manifest", "payload_hash=" + damaged + "\npayload_bytes=7\n");
  EXPECT_TRUE(ProjectorDatabase::VerifyPayloadFile(good, dir / "payload.bin", &error)) << error;
  // Nothing recorded, nothing to check against.
  EXPECT_TRUE(ProjectorDatabase::VerifyPayloadFile(none, dir / "payload.bin", &error)) << error;

  struct Case {
    std::filesystem::path manifest, file;
    const char* message;
  };
  // The cases follow the order of the checks: open the manifest, read the file size, compare
  // sizes, compare digests. The size case carries the correct digest, so its message can come only
  // from the size.
  const Case cases[] = {
      {dir / "missing.manifest", dir / "payload.bin", "unable to open manifest file"},
      {good, dir / "missing.bin", "unable to read database file size"},
      {size, dir / "payload.bin", "payload size mismatch"},
      {sum, dir / "payload.bin", "payload hash mismatch"},
  };
  for (const Case& c : cases) {
    std::string message = "untouched";
    EXPECT_FALSE(ProjectorDatabase::VerifyPayloadFile(c.manifest, c.file, &message));
    EXPECT_EQ(message, c.message);
  }
}

TEST(ProjectorDatabaseManifest, VerifiesFilesAgainstTheirManifest) {
  std::string error;
  EXPECT_TRUE(ProjectorDatabase::VerifyDatabaseFile(DevManifest(), DevPlain(), &error)) << error;
  ProjectorDatabaseManifest installed;
  ASSERT_TRUE(ProjectorDatabase::ParseManifestFile(InstalledManifest(), installed));
  EXPECT_TRUE(installed.encrypted);
  // An installed manifest describes two files: payload_hash and payload_bytes belong to the
  // encrypted file on disk, while sha256 belongs to the plain database.
  EXPECT_EQ(installed.payload_hash, ProjectorDatabase::ComputeSha256File(InstalledEnc()));
  EXPECT_EQ(installed.payload_bytes, std::filesystem::file_size(InstalledEnc()));
  EXPECT_EQ(installed.sha256, ProjectorDatabase::ComputeSha256File(DevPlain()));

  const auto dir = ScratchDir("verify");
  const std::string hash = ProjectorDatabase::ComputeSha256File(DevPlain());
  const std::string size = std::to_string(std::filesystem::file_size(DevPlain()));
  std::string upper = hash;
  // The cast to unsigned char is needed because toupper is undefined for negative char values. The
  // manifest's digest in capitals must still match the computed one in lower case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  WriteText(dir / "upper.manifest", "version=1\nsha256=" + upper + "\nsize_bytes=" + size + "\nencrypted=0\n");
  WriteText(dir / "size.manifest", "version=1\nsha256=" + hash + "\nsize_bytes=1\nencrypted=0\n");
  std::string other = hash;
  other[0] = other[0] == '0' ? '1' : '0';
  WriteText(dir / "hash.manifest", "version=1\nsha256=" + other + "\nsize_bytes=" + size + "\nencrypted=0\n");
  WriteText(dir / "keys.manifest", "version=1\n");
  EXPECT_TRUE(ProjectorDatabase::VerifyDatabaseFile(dir / "upper.manifest", DevPlain(), &error)) << error;

  struct Case {
    std::filesystem::path manifest, db;
    const char* message;
  };
  // Each manifest has one thing wrong, so each message points to one check. The upper-case
  // manifest is valid and serves for the missing database.
  const Case cases[] = {
      {dir / "none.manifest", DevPlain(), "unable to open manifest file"},
      {dir / "keys.manifest", DevPlain(), "manifest is missing required keys"},
      {dir / "upper.manifest", dir / "missing.db", "unable to read database file size"},
      {dir / "size.manifest", DevPlain(), "database size mismatch"},
      {dir / "hash.manifest", DevPlain(), "database hash mismatch"},
  };
  for (const Case& c : cases) {
    std::string message = "untouched";
    EXPECT_FALSE(ProjectorDatabase::VerifyDatabaseFile(c.manifest, c.db, &message));
    EXPECT_EQ(message, c.message);
  }
}

TEST(ProjectorDatabaseManifest, ParseFailureLeavesTheRecordAlone) {
  ProjectorDatabaseManifest manifest;
  manifest.version = "keep";
  std::string error;
  EXPECT_FALSE(ProjectorDatabase::ParseManifestFile(ScratchDir("parse") / "none", manifest, &error));
  EXPECT_EQ(error, "unable to open manifest file");
  // A folder where the manifest should be is refused, not thrown out of the reader.
  error.clear();
  EXPECT_FALSE(ProjectorDatabase::ParseManifestFile(ScratchDir("parse"), manifest, &error));
  EXPECT_EQ(error, "unable to open manifest file");
  // The text does hold a version, but it lacks the other required keys. The record must still say
  // "keep", so values are handed over only once the whole text has been accepted.
  EXPECT_FALSE(ParseManifestText("version=2\n", manifest));
  EXPECT_EQ(manifest.version, "keep");
}

TEST(ProjectorDatabaseManifest, CorpusReplays) {
  bwtest::ForEachCorpusFile(CorpusDir("manifest"), [](const std::string& name, std::span<const uint8_t> bytes) {
    SCOPED_TRACE(name);
    ProjectorDatabaseManifest manifest;
    // The return value is ignored since corpus texts may be refused. The digest is a piece of the
    // input, so it can never be longer than the input.
    ParseManifestText(std::string(bytes.begin(), bytes.end()), manifest);
    EXPECT_LE(manifest.sha256.size(), bytes.size());
  });
}

}  // namespace
}  // namespace kestrune
