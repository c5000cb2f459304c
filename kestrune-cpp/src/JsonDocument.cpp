#include "JsonDocument.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrune {
namespace {

constexpr std::int64_t kSupportedVersion = 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number token that does not fit a double: its rank among the document's
// numbers, in reading order, and its sign.
struct OverflowNumber {
  std::size_t ordinal;
  bool negative;
};

// Whether token is a JSON number (-?int frac? exp?) and, when it is, whether
// its magnitude lies beyond the range of a double.
bool ScanNumber(std::string_view token, bool& overflows) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && token[i] == '-') ++i;
  if (i == n) return false;
  // Decimal position of the first significant digit, relative to the point.
  std::int64_t leading = 0;
  bool significant = false;
  std::int64_t intDigits = 0;
  if (token[i] == '0') {
    ++i;
  } else if (IsDigit(token[i])) {
    while (i < n && IsDigit(token[i])) {
      ++i;
      ++intDigits;
    }
    significant = true;
    leading = intDigits;
  } else {
    return false;
  }
  if (i < n && token[i] == '.') {
    ++i;
    if (i == n || !IsDigit(token[i])) return false;
    std::int64_t position = 0;
    while (i < n && IsDigit(token[i])) {
      if (!significant && token[i] != '0') {
        significant = true;
        leading = -position;
      }
      ++position;
      ++i;
    }
  }
  std::int64_t exponent = 0;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (token[i] == '+' || token[i] == '-')) negativeExponent = token[i++] == '-';
    if (i == n || !IsDigit(token[i])) return false;
    while (i < n && IsDigit(token[i])) {
      // Saturate: anything past a million decimal places is out of range anyway.
      if (exponent < 1'000'000) exponent = exponent * 10 + (token[i] - '0');
      ++i;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != n) return false;
  overflows = false;
  if (!significant) return true;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + n, value);
  (void)end;
  // Out of range either way; only a large magnitude overflows, a tiny one
  // reads as zero.
  overflows = ec == std::errc::result_out_of_range && leading + exponent > 0;
  return true;
}

// Finds the numbers that a JSON parser would reject as overflowing and
// writes the text with each of them replaced by 0. Leaves the text alone when
// a number-like run is not a JSON number: such a text does not parse anyway.
std::vector<OverflowNumber> FindOverflowNumbers(std::string_view text, std::string& rewritten) {
  std::vector<OverflowNumber> found;
  std::string out;
  std::size_t copied = 0;
  std::size_t ordinal = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (c != '-' && !IsDigit(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < n && (IsDigit(text[i]) || text[i] == '-' || text[i] == '+' || text[i] == '.' ||
                     text[i] == 'e' || text[i] == 'E')) {
      ++i;
    }
    bool overflows = false;
    if (!ScanNumber(text.substr(start, i - start), overflows)) return {};
    if (overflows) {
      found.push_back({ordinal, c == '-'});
      out.append(text.substr(copied, start - copied));
      out.push_back('0');
      copied = i;
    }
    ++ordinal;
  }
  if (!found.empty()) {
    out.append(text.substr(copied));
    rewritten = std::move(out);
  }
  return found;
}

}  // namespace

bool FailWith(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

std::optional<JsonDocument> ParseJsonDocument(std::string_view text) {
  std::string rewritten;
  const std::vector<OverflowNumber> overflow = FindOverflowNumbers(text, rewritten);
  JsonDocument document;
  if (overflow.empty()) {
    document = JsonDocument::parse(text.begin(), text.end(), nullptr, false, false);
  } else {
    std::size_t ordinal = 0;
    auto next = overflow.begin();
    const auto restore = [&](int, JsonDocument::parse_event_t event, JsonDocument& parsed) {
      if (event == JsonDocument::parse_event_t::value && parsed.is_number()) {
        if (next != overflow.end() && next->ordinal == ordinal) {
          parsed = next->negative ? -std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::infinity();
          ++next;
        }
        ++ordinal;
      }
      return true;
    };
    document = JsonDocument::parse(rewritten.begin(), rewritten.end(), restore, false, false);
  }
  if (document.is_discarded()) return std::nullopt;
  return document;
}

std::string DumpJsonDocument(const JsonDocument& document) {
  return document.dump(2, ' ', false, JsonDocument::error_handler_t::replace);
}

const JsonDocument* JsonMember(const JsonDocument& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

bool IsAbsentOrNull(const JsonDocument* value) { return value == nullptr || value->is_null(); }

bool ReadLensType(const JsonDocument* value, ProceduralLensType& type, std::string* error) {
  if (IsAbsentOrNull(value)) return true;
  const std::string* word = value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
  if (word && *word == "straight") {
    type = ProceduralLensType::Straight;
  } else if (word && *word == "bent90") {
    type = ProceduralLensType::Bent90;
  } else if (word && *word == "bent180") {
    type = ProceduralLensType::Bent180;
  } else {
    return FailWith(error, "lens.type must be \"straight\", \"bent90\" or \"bent180\"");
  }
  return true;
}

// A tiny negative angle plus 360 rounds to 360 itself, which would leave the
// range; it is the same direction as 0.
double WrapDegrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  return r < 360.0 ? r : 0.0;
}

bool CheckDocumentVersion(const JsonDocument& document, std::string* error) {
  const JsonDocument* version = JsonMember(document, "version");
  if (IsAbsentOrNull(version)) return true;
  if (!version->is_number_integer()) return FailWith(error, "\"version\" must be an integer");
  // Compared at full width: a version past 2^31 is newer, not a wrapped one.
  const bool newer = version->is_number_unsigned()
                         ? version->get<std::uint64_t>() >= static_cast<std::uint64_t>(kSupportedVersion + 1)
                         : version->get<std::int64_t>() > kSupportedVersion;
  if (!newer) return true;
  return FailWith(error, "preset version " + version->dump() + " is newer than this build understands (" +
                         std::to_string(kSupportedVersion) + ")");
}

bool CheckDocumentUnits(const JsonDocument& document, std::string* error) {
  const JsonDocument* units = JsonMember(document, "units");
  if (IsAbsentOrNull(units)) return true;
  if (units->is_string() && units->get_ref<const std::string&>() == "m") return true;
  return FailWith(error, "\"units\" must be \"m\" (lengths are metres)");
}

std::string FixedSixDecimals(double value) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "nan";
  return std::string(buffer, end);
}

}  // namespace kestrune
