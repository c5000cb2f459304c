/*
 * Reads the typed search line and writes it back. TokenizeSearch splits it into words and cuts
 * each at its separator, FindSearchKeyword resolves the key through the aliases to a row of
 * SEARCH_KEYWORDS, and the parsers turn values into numeric conditions or yes/no. ChipLabel puts a
 * parsed token into words for display. QueryWithout and QueryWithKeyword rebuild a query from
 * tokens, which works because QuoteForQuery mirrors the tokenizer's rules on quotes and blanks.
 */
#include "catalog/search_query.h"

namespace cinema {

using enum SearchField;

namespace {

constexpr SearchCategory kText = SearchCategory::Text;
constexpr SearchCategory kNumber = SearchCategory::Number;
constexpr SearchCategory kOption = SearchCategory::Option;
constexpr SearchCategory kLens = SearchCategory::Lens;

// Maps a spelling the user may type to the key of a row in SEARCH_KEYWORDS.
struct Alias {
  std::string_view typed;
  std::string_view key;
};

// Both columns are lower case, since keys are lowered before the lookup. The second must be a real
// key from the table: aliases are followed once, not chained.
constexpr std::array<Alias, 8> kAliases = {{
    {"f", "fvalue"},
    {"tr", "throw"},
    {"series", "serie"},
    {"resolution", "res"},
    {"chiptech", "chip"},
    {"lamptype", "lamp"},
    {"lensmount", "mount"},
    {"qpd", "quad"},
}};

// QuoteForQuery looks for the same two characters; a new blank added here has to be added there,
// or rebuilt queries would split differently.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* OpSymbol(NumericPredicate::Op op) {
  switch (op) {
    case NumericPredicate::GreaterEqual: return ">=";
    case NumericPredicate::LessEqual: return "<=";
    case NumericPredicate::Greater: return ">";
    case NumericPredicate::Less: return "<";
    // Equal lands here. A Range has no symbol, and ChipLabel deals with it before calling.
    default: return "=";
  }
}

// The word is appended as it stands, so the caller must already have quoted it.
void AppendWord(std::string& query, std::string_view word) {
  if (!query.empty()) query.push_back(' ');
  query.append(word);
}

// A token's text as the tokenizer reads it back as one token with the same text.
std::string QuoteForQuery(std::string_view text) {
  // The tokenizer knows no escape for a double quote: one inside a word could
  // only swallow the rest of the query, so it is left out. A tab splits words
  // as a blank does, so both need the quotes.
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c != '"') plain.push_back(c);
  }
  // A word with a blank is quoted as a whole, key included: res=a b becomes "res=a b". The
  // tokenizer removes quotes before it looks for a separator, so this still reads back as key res
  // with value a b.
  if (plain.find_first_of(" \t") == std::string::npos) return plain;
  return "\"" + plain + "\"";
}

}  // namespace

// Keys must be lower case because they are compared exactly with lowered input. The category
// decides how ChipLabel words a token, and the unit is what it puts after a number, with an empty
// string for none. FindSearchKeyword hands out pointers into this table.
const std::array<SearchKeyword, kSearchKeywordCount> SEARCH_KEYWORDS = {{
    {"brand", Brand, kText, "", "Brand"},
    {"serie", Serie, kText, "", "Commercial series"},
    {"label", Label, kText, "", "Projector label"},
    {"ref", Ref, kText, "", "Reference"},
    {"model", Model, kText, "", "Model name"},
    {"chip", Chip, kText, "", "Chip technology"},
    {"lamp", Lamp, kText, "", "Lamp type"},
    {"chassis", Chassis, kText, "", "Chassis color"},
    {"mount", Mount, kText, "", "Lens mounting"},
    {"res", Res, kText, "", "Resolution (e.g. 3840x2160)"},
    {"lumens", Lumens, kNumber, "lm", "Brightness normal ISO (lm)"},
    {"lumensansi", LumensAnsi, kNumber, "lm", "Brightness normal ANSI (lm)"},
    {"ecolumens", EcoLumens, kNumber, "lm", "Brightness eco ISO (lm)"},
    {"weight", Weight, kNumber, "kg", "Weight (kg)"},
    {"contrast", Contrast, kNumber, "", "Contrast ratio"},
    {"power", Power, kNumber, "W", "Power normal (W)"},
    {"width", Width, kNumber, "m", "Width (m)"},
    {"height", Height, kNumber, "m", "Height (m)"},
    {"depth", Depth, kNumber, "m", "Depth (m)"},
    {"refresh", Refresh, kNumber, "Hz", "Refresh rate (Hz)"},
    {"stack", Stack, kNumber, "", "Max stack"},
    {"hpix", HPix, kNumber, "px", "Horizontal pixels"},
    {"vpix", VPix, kNumber, "px", "Vertical pixels"},
    {"quad", Quad, kOption, "", "Quad Pixel Drive (yes/no)"},
    {"lens", Lens, kLens, "", "Compatible lens name"},
    {"lenstype", LensType, kLens, "", "Lens type"},
    {"throw", Throw, kLens, "", "Throw ratio (e.g. <0.8, 1.2-2.0)"},
    {"fvalue", FValue, kLens, "", "Lens aperture f/ (e.g. <2.8)"},
}};

// Finds the leftmost separator, and the longest one where several start at the same place, so the
// order of SEPARATORS does not matter. In "lumens>=5000" both ">" and ">=" match at position 6,
// and the longer wins; otherwise the value would begin with "=".
size_t FindSeparator(std::string_view word, size_t& length) {
  size_t best = std::string_view::npos;
  length = 0;
  for (std::string_view sep : SEPARATORS) {
    const size_t pos = word.find(sep);
    // A separator at position 0 has no key before it, so it is passed over. Only its first
    // occurrence is looked at, so the same separator later in that word is not found either.
    if (pos == std::string_view::npos || pos == 0) continue;
    if (pos < best || (pos == best && sep.size() > length)) {
      best = pos;
      length = sep.size();
    }
  }
  return best;
}

std::vector<SearchToken> TokenizeSearch(std::string_view query) {
  std::vector<SearchToken> tokens;
  size_t i = 0;
  const size_t n = query.size();
  while (true) {
    while (i < n && IsBlank(query[i])) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = query[i];
      // Quotes are dropped and may open in the middle of a word: brand="two words" gives the one
      // word brand=two words. An unclosed quote takes in the rest of the query.
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && IsBlank(c)) {
        break;
      } else {
        word.push_back(c);
      }
    }
    // A bare pair of quotes yields no token; i is already past it, so the loop moves on.
    if (word.empty()) continue;

    SearchToken token;
    size_t length = 0;
    const size_t pos = FindSeparator(word, length);
    if (pos != std::string_view::npos) {
      // The key is lowered for the lookup, while the value keeps its typed case. The value may be
      // empty, as in "brand=", and the token still counts as having a key.
      token.key = AsciiLowerCopy(std::string_view(word).substr(0, pos));
      token.separator = word.substr(pos, length);
      token.value = word.substr(pos + length);
      token.hasKey = true;
    } else {
      token.value = word;
    }
    // Moved last, because the key, separator and value above are cut out of word.
    token.text = std::move(word);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The key must already be lower case, as TokenizeSearch makes it. An unknown key gives null;
// otherwise the pointer stays valid for the whole program.
const SearchKeyword* FindSearchKeyword(std::string_view key) {
  for (const Alias& alias : kAliases) {
    if (alias.typed == key) {
      key = alias.key;
      break;
    }
  }
  for (const SearchKeyword& row : SEARCH_KEYWORDS) {
    if (key == row.key) return &row;
  }
  return nullptr;
}

NumericPredicate::Op OpForSeparator(std::string_view separator, NumericPredicate::Op fallback) {
  if (separator == ">") return NumericPredicate::Greater;
  if (separator == "<") return NumericPredicate::Less;
  if (separator == ">=") return NumericPredicate::GreaterEqual;
  if (separator == "<=") return NumericPredicate::LessEqual;
  if (separator == "=") return NumericPredicate::Equal;
  return fallback;
}

// Tries a range first, then an optional leading operator and one number. An operator in the text
// overrides defaultOp, so ">5000" is Greater whatever the default, while a bare "5000" takes the
// default.
NumericPredicate ParseNumericPredicate(std::string_view text, NumericPredicate::Op defaultOp) {
  const NumericPredicate unparsed;
  const std::string trimmed = TrimCopy(text);
  if (trimmed.empty()) return unparsed;
  const std::string_view t(trimmed);

  // A leading minus is never a range hyphen, nor is a trailing one.
  if (t.size() >= 3) {
    // The first hyphen with a number on both sides makes the range; other hyphens are passed over.
    for (size_t k = 1; k + 1 < t.size(); ++k) {
      if (t[k] != '-') continue;
      double a = 0.0;
      double b = 0.0;
      if (ParseDoubleSimple(t.substr(0, k), a) && ParseDoubleSimple(t.substr(k + 1), b)) {
        // The ends are sorted, so "2.0-1.2" gives 1.2 to 2.0. The range tests depend on value
        // being the lower one.
        return {NumericPredicate::Range, a < b ? a : b, a < b ? b : a, true};
      }
    }
  }

  NumericPredicate::Op op = defaultOp;
  std::string_view rest = t;
  // The two-character operators come first; testing ">" first would leave "=5" of ">=5", which is
  // no plain number.
  if (rest.starts_with(">=")) {
    op = NumericPredicate::GreaterEqual;
    rest.remove_prefix(2);
  } else if (rest.starts_with("<=")) {
    op = NumericPredicate::LessEqual;
    rest.remove_prefix(2);
  } else if (rest.starts_with("<")) {
    op = NumericPredicate::Less;
    rest.remove_prefix(1);
  } else if (rest.starts_with(">")) {
    op = NumericPredicate::Greater;
    rest.remove_prefix(1);
  } else if (rest.starts_with("=")) {
    op = NumericPredicate::Equal;
    rest.remove_prefix(1);
  }
  double number = 0.0;
  if (!ParseDoubleSimple(rest, number)) return unparsed;
  // The third field, max, has a meaning for a Range only and is 0 here.
  return {op, number, 0.0, true};
}

// An empty optional means the word is neither yes nor no, which callers must keep apart from an
// explicit false.
std::optional<bool> ParseOptionWord(std::string_view value) {
  const std::string word = AsciiLowerCopy(TrimCopy(value));
  for (std::string_view yes : {"1", "y", "yes", "true", "on"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "n", "no", "false", "off"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

// Uses the keyword's own key, not the typed one, so a token typed with "tr" is shown as "throw". A
// token without a keyword is shown as its quoted text, and the predicate counts just for the
// Number and Lens categories.
std::string ChipLabel(const SearchToken& token, const SearchKeyword* keyword,
                      const NumericPredicate& predicate, bool yes) {
  if (keyword == nullptr) return "\"" + token.text + "\"";
  const std::string key = keyword->key;
  switch (keyword->category) {
    case SearchCategory::Text:
      return key + " = " + token.value;
    case SearchCategory::Option:
      return key + " = " + (yes ? "yes" : "no");
    case SearchCategory::Number:
    case SearchCategory::Lens:
      break;
  }
  // A value that did not parse as a number, such as a lens name, is shown as typed.
  if (!predicate.valid) return key + " = " + token.value;
  const std::string unit = keyword->unit[0] != '\0' ? std::string(" ") + keyword->unit : "";
  if (predicate.op == NumericPredicate::Range) {
    return key + " " + FmtNumber(predicate.value) + " - " + FmtNumber(predicate.max) + unit;
  }
  return key + " " + OpSymbol(predicate.op) + " " + FmtNumber(predicate.value) + unit;
}

// Runs of blanks shrink to one, and quotes remain just where a blank needs them. An index past the
// end removes nothing.
std::string QueryWithout(const std::vector<SearchToken>& tokens, size_t index) {
  std::string query;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i != index) AppendWord(query, QuoteForQuery(tokens[i].text));
  }
  return query;
}

// Replaces the conditions on one keyword and puts the new one last: "laser tr<2" with throw and
// 1.5 becomes "laser throw=1.5". The keyword must be a key from the table, since an alias would
// equal no row's key and leave the old condition in place.
std::string QueryWithKeyword(std::string_view query, std::string_view keyword,
                             std::string_view value) {
  std::string result;
  for (const SearchToken& token : TokenizeSearch(query)) {
    if (token.hasKey) {
      const SearchKeyword* row = FindSearchKeyword(token.key);
      // Compared by table row, so conditions typed through an alias are removed as well. Plain
      // words and unknown keys are kept.
      if (row != nullptr && keyword == row->key) continue;
    }
    AppendWord(result, QuoteForQuery(token.text));
  }
  const std::string quoted = QuoteForQuery(value);
  // An empty value, or one made of quotes alone, adds nothing, so the call then just clears the
  // keyword.
  if (!quoted.empty()) AppendWord(result, std::string(keyword) + "=" + quoted);
  return result;
}

}  // namespace cinema
