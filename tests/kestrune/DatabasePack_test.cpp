/*
 * Exercises the container around a database image: a 16-byte header with magic, version, three
 * reserved bytes and the unpacked size, followed by a zlib stream. Header, Deflate and Container
 * build such data without Pack, so that a wrong version, a false size or a cut stream can be fed
 * to Unpack. The tests cover the round trip, the recognition of the magic, the refusal messages
 * and a replay of stored inputs.
 */
#include "DatabasePack.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "DevCatalogue.h"

namespace kestrune {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(uint8_t version, uint64_t size) {
  Bytes header = {'T', 'L', 'P', 'Z', version, 0, 0, 0};
  // Lowest byte first, whatever the host's order: a size of 1000 is 0x3E8 and gives E8, 03 and six
  // zeros.
  for (int i = 0; i < 8; ++i) header.push_back(static_cast<uint8_t>(size >> (8 * i)));
  return header;
}

Bytes Deflate(const Bytes& data) {
  // compressBound gives the worst case; compress2 then lowers size to the length really written,
  // and the rest of the buffer is cut off.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

Bytes Container(uint8_t version, uint64_t announced, const Bytes& payload) {
  Bytes packed = Header(version, announced);
  const Bytes stream = Deflate(payload);
  packed.insert(packed.end(), stream.begin(), stream.end());
  return packed;
}

// An image spanning several large pages, every byte telling its place.
Bytes LargeImage() {
  Bytes image((5u << 20) + 123);
  // Neighbouring bytes differ by 187 or 188 modulo 256, so a shifted or misplaced stretch shows up
  // in the comparison.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return image;
}

TEST(DatabasePack, PacksAndUnpacksRoundTrip) {
  const Bytes samples[] = {{}, {'a'}, Bytes(100000, 7), testing::ReadBytes(testing::DevPlain()), LargeImage()};
  for (const Bytes& image : samples) {
    Bytes packed;
    ASSERT_TRUE(DatabasePack::Pack(image, &packed));
    ASSERT_TRUE(DatabasePack::IsPacked(packed));
    EXPECT_EQ(packed[4], 1);
    EXPECT_EQ(Bytes(packed.begin() + 5, packed.begin() + 8), Bytes(3, 0));
    // Old content has to be replaced, not appended to.
    Bytes unpacked = {1, 2, 3};
    ASSERT_TRUE(DatabasePack::Unpack(packed, &unpacked));
    EXPECT_EQ(unpacked, image);
  }
}

TEST(DatabasePack, RecognisesTheContainerByItsMagic) {
  const Bytes tlpz = Header(1, 0);
  EXPECT_TRUE(DatabasePack::IsPacked(tlpz));
  EXPECT_TRUE(DatabasePack::IsPacked(Header(9, 1)));  // version is judged on unpacking
  // The magic is intact, but 15 bytes are one short of a header.
  EXPECT_FALSE(DatabasePack::IsPacked(Bytes(tlpz.begin(), tlpz.end() - 1)));
  EXPECT_FALSE(DatabasePack::IsPacked(nullptr, 16));
  Bytes other = tlpz;
  other[3] = 'X';
  EXPECT_FALSE(DatabasePack::IsPacked(other));
}

TEST(DatabasePack, RefusalsAndTheirMessages) {
  const Bytes payload(1000, 'p');
  Bytes reserved = Container(1, payload.size(), payload);
  reserved[5] = 0xAA;
  reserved[7] = 0x55;
  Bytes truncated = Container(1, payload.size(), payload);
  // A zlib stream ends in a 4-byte checksum, so the data itself is complete here and just its
  // proof is missing; that is refused too.
  truncated.resize(truncated.size() - 4);

  struct Case {
    const char* what;
    Bytes input;
    std::string prefix;  // the library's own text follows a fixed prefix
  };
  // A size of 1200 leaves 200 bytes unfilled and gets a message of its own, while 999 has no room
  // for the last byte and fails inside zlib. The oversized case carries no stream, as the header
  // alone decides it.
  const Case cases[] = {
      {"not packed", Bytes(32, 0), "not a packed database"},
      {"version 2", Container(2, payload.size(), payload), "unsupported container version 2 (this build reads version 1)"},
      {"too large", Header(1, DatabasePack::kMaxUnpackedSize + 1),
       "container announces 536870913 bytes, beyond the accepted maximum"},
      {"inflates short", Container(1, 1200, payload), "container announces 1200 bytes but inflated to 1000"},
      {"inflates long", Container(1, 999, payload), "cannot inflate the database container: "},
      {"truncated stream", truncated, "cannot inflate the database container: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out = {9};
    std::string error;
    EXPECT_FALSE(DatabasePack::Unpack(c.input, &out, &error));
    EXPECT_EQ(error.substr(0, c.prefix.size()), c.prefix);
    // A refusal leaves the caller's buffer as it was.
    EXPECT_EQ(out, Bytes{9});
  }

  Bytes out;
  std::string error;
  EXPECT_TRUE(DatabasePack::Unpack(reserved, &out, &error)) << error;
  EXPECT_EQ(out, payload);
  EXPECT_FALSE(DatabasePack::Unpack(reserved, nullptr, &error));
  EXPECT_EQ(error, "no output buffer");
  EXPECT_FALSE(DatabasePack::Pack(payload, nullptr, &error));
  EXPECT_EQ(error, "no output buffer");
}

// Inputs the fuzzer found or that probe the header; none may crash.
TEST(DatabasePack, CorpusReplays) {
  bwtest::ForEachCorpusFile(testing::CorpusDir("packed"), [](const std::string& name, std::span<const uint8_t> bytes) {
    SCOPED_TRACE(name);
    Bytes out;
    std::string error;
    if (!DatabasePack::Unpack(Bytes(bytes.begin(), bytes.end()), &out, &error)) {
      EXPECT_FALSE(error.empty());
    }
  });
}

}  // namespace
}  // namespace kestrune
