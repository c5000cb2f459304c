// The scene reader's JSON events against a general-purpose parser: the same texts are
// accepted, they give the same values, and the rest are refused where they go wrong.
#include "json_events.h"

#include "corpus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;

// Builds a JSON value of the events.
struct Builder {
  Json root;
  std::vector<Json*> open;
  std::string pendingKey;
  std::vector<size_t> keyPositions;
  std::optional<size_t> malformedAt;
  std::string malformedWord;
  std::optional<size_t> outOfRangeAt;  // valid JSON the reference parser refuses: stops here
  std::string outOfRange;

  bool Put(Json v) {
    if (open.empty()) {
      root = std::move(v);
      if (root.is_structured()) open.push_back(&root);
      return true;
    }
    Json& parent = *open.back();
    Json* at = nullptr;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      at = &parent.back();
    } else {
      at = &parent[pendingKey];
      *at = std::move(v);
    }
    if (at->is_structured()) open.push_back(at);
    return true;
  }
  bool null() { return Put(Json()); }
  bool boolean(bool v) { return Put(Json(v)); }
  bool number_integer(std::int64_t v) { return Put(Json(v)); }
  bool number_unsigned(std::uint64_t v) { return Put(Json(v)); }
  bool number_float(double v) { return Put(Json(v)); }
  bool string(std::string& v) { return Put(Json(v)); }
  bool key(std::string& k, size_t position) {
    pendingKey = k;
    keyPositions.push_back(position);
    return true;
  }
  bool start_object() { return Put(Json::object()); }
  bool start_array() { return Put(Json::array()); }
  bool end_object() {
    open.pop_back();
    return true;
  }
  bool end_array() {
    open.pop_back();
    return true;
  }
  void malformed(size_t position, std::string_view word) {
    malformedAt = position;
    malformedWord = word;
  }
  bool number_out_of_range(std::string_view text, size_t position) {
    outOfRange = text;
    outOfRangeAt = position;
    return false;
  }
};

void ExpectSameAsReference(const std::string& text) {
  SCOPED_TRACE(text.size() < 200 ? text : text.substr(0, 200) + "...");
  Builder b;
  const bool ok = cinema::json_events::Parse(text.data(), text.data() + text.size(), b);
  const Json reference = Json::parse(text, nullptr, false);
  ASSERT_EQ(ok, !reference.is_discarded());
  if (ok) {
    EXPECT_EQ(b.root, reference);
    EXPECT_EQ(b.root.dump(), reference.dump());  // integer and float kinds alike
  } else {
    const std::optional<size_t> at = b.malformedAt ? b.malformedAt : b.outOfRangeAt;
    ASSERT_TRUE(at.has_value());
    EXPECT_GE(*at, 1u);
    EXPECT_LE(*at, text.size() + 1);
  }
}

TEST(JsonEvents, AgreesWithAReferenceParser) {
  const char* cases[] = {
      // values
      "{}", "[]", "0", "-0", "1", "-1", "12345678901234567890", "18446744073709551615", "18446744073709551616",
      "-9223372036854775808", "-9223372036854775809", "1.5", "-1.25e3", "1E+2", "1e-2", "0.1", "1e-400", "4.9e-324",
      "1.7976931348623157e308", "123456789012345678901234567890", "true", "false", "null", "\"\"",
      "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u0041\\u00e9\\u20ac\\ud83d\\ude00\"", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
      "\xEF\xBB\xBF{\"a\":1}", " \t\r\n{ \"a\" : [ 1 , 2 , { \"b\" : null } ] , \"c\" : \"d\" } \n",
      "{\"a\":{\"b\":{\"c\":[[],[{}],[[1]]]}}}", "{\"a\":1,\"a\":2}",
      // refused
      "", " ", "{", "[", "[1", "[1,", "[1,]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{,}", "{1:2}", "[1 2]", "{} {}", "01",
      "-", "1.", ".5", "1e", "1e+", "+1", "1e400", "-1e400", "tru", "nul", "True", "NaN", "Infinity", "\"abc", "\"a\nb\"",
      "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\ud800\"", "\"\\ud800\\u0041\"", "\"\\udc00\"", "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"\x80\"", "\"\xFF\"", "[1]]", "{\"a\":1}}", "/* */{}",
      "{\"a\":1 \"b\":2}", "\xEF\xBB",
  };
  for (const char* c : cases) ExpectSameAsReference(c);
}

TEST(JsonEvents, TextCutShortEndsPastItsLastByte) {
  const std::string whole = R"({"objects":[{"data":[{"id":5,"type":"real","value":1.5}],"name":"a\u00e9"}],"version":1})";
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    Builder b;
    EXPECT_FALSE(cinema::json_events::Parse(cut.data(), cut.data() + cut.size(), b)) << cut;
    ASSERT_TRUE(b.malformedAt.has_value()) << cut;
    EXPECT_EQ(*b.malformedAt, n + 1) << cut;
  }
}

TEST(JsonEvents, SceneCorpusReadsAsTheReferenceReadsIt) {
  const std::filesystem::path dir = std::filesystem::path(BW_SOURCE_DIR) / "tests/host/corpus/scene";
  const int files = bwtest::ForEachCorpusFile(dir, [](const std::string& name, std::span<const std::uint8_t> bytes) {
    SCOPED_TRACE(name);
    ExpectSameAsReference(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  });
  EXPECT_GE(files, 10);
}

// Each key comes with the place of its opening quote, counted from 1 as the place of bad
// JSON is, also after a byte order mark, spaces and escapes.
TEST(JsonEvents, KeysComeWithTheirBytePosition) {
  const std::string text = "\xEF\xBB\xBF{\"a\":1, \"b\\u0041\" :{ \"c\":[{\n\"d\":2}]}}";
  Builder b;
  ASSERT_TRUE(cinema::json_events::Parse(text.data(), text.data() + text.size(), b));
  std::vector<size_t> quotes;
  for (const char* key : {"\"a\"", "\"b\\u", "\"c\"", "\"d\""}) quotes.push_back(text.find(key) + 1);
  EXPECT_EQ(b.keyPositions, quotes);
}

// A NUL byte is no end of the text: what follows the value is refused like any other.
TEST(JsonEvents, ANulByteAfterTheValueIsRefused) {
  const std::string text("{\"a\":1}\0{", 9);
  Builder b;
  EXPECT_FALSE(cinema::json_events::Parse(text.data(), text.data() + text.size(), b));
  ASSERT_TRUE(b.malformedAt.has_value());
  EXPECT_EQ(*b.malformedAt, 8u);
}

// A number no double holds is valid JSON: it is said as such, with its text and place,
// and the read goes on past it when the handler asks. A bare word where a value should
// stand comes with the word.
TEST(JsonEvents, NumbersOutOfRangeAndBareWordsAreToldApart) {
  struct Case {
    std::string text;
    const char* outOfRange;  // the number said, or null
    const char* word;        // the bare word said with bad JSON, or null
    size_t at;
  };
  const Case cases[] = {
      {"[1, 1e400]", "1e400", nullptr, 5},
      {"{\"a\": -2.5E+999}", "-2.5E+999", nullptr, 7},
      {"{\"value\": NaN}", nullptr, "NaN", 11},
      {"[Infinity, 1]", nullptr, "Infinity", 2},
      {"[-inf]", nullptr, "-inf", 3},
      {"[True]", nullptr, "True", 2},
      {"[}", nullptr, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Builder b;
    EXPECT_FALSE(cinema::json_events::Parse(c.text.data(), c.text.data() + c.text.size(), b));
    if (c.outOfRange) {
      EXPECT_FALSE(b.malformedAt.has_value());
      EXPECT_EQ(b.outOfRange, c.outOfRange);
      EXPECT_EQ(b.outOfRangeAt, c.at);
    } else {
      EXPECT_FALSE(b.outOfRangeAt.has_value());
      EXPECT_EQ(b.malformedWord, c.word);
      EXPECT_EQ(b.malformedAt, c.at);
    }
  }
  struct GoOn : Builder {
    bool number_out_of_range(std::string_view, size_t) { return true; }
  } goOn;
  const std::string text = "[1, 1e400, 2]";
  EXPECT_TRUE(cinema::json_events::Parse(text.data(), text.data() + text.size(), goOn));
  EXPECT_EQ(goOn.root, Json({1, 2}));
}

TEST(JsonEvents, AHandlerStopsTheRead) {
  struct Stop : Builder {
    int left = 3;
    bool number_unsigned(std::uint64_t v) { return --left > 0 && Builder::number_unsigned(v); }
  } stop;
  const std::string text = "[1,2,3,4,5]";
  EXPECT_FALSE(cinema::json_events::Parse(text.data(), text.data() + text.size(), stop));
  EXPECT_FALSE(stop.malformedAt.has_value());
  EXPECT_EQ(stop.root, Json({1, 2}));
}

} // namespace
