// The Projector Search query language: one line of text cut into tokens, the
// fixed keyword table with its aliases, numeric conditions, ranges and yes/no
// options, the caption of each token's chip, and the rewriting of a query when
// a chip is closed or a control replaces a condition. Plain string work with
// no state between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_values.h"

namespace cinema {

// The searchable field; its value is the keyword's row in SEARCH_KEYWORDS.
enum class SearchField : int32_t {
  Brand, Serie, Label, Ref, Model, Chip, Lamp, Chassis, Mount, Res,
  Lumens, LumensAnsi, EcoLumens, Weight, Contrast, Power, Width, Height, Depth,
  Refresh, Stack, HPix, VPix,
  Quad,
  Lens, LensType, Throw, FValue,
};

// How a keyword's value is read and applied.
enum class SearchCategory : int32_t { Text = 0, Number = 1, Option = 2, Lens = 3 };

struct SearchKeyword {
  const char* key;          // lower case
  SearchField field;
  SearchCategory category;
  const char* unit;         // empty when the field has none
  const char* description;  // shown by the keyword menu
};

inline constexpr size_t kSearchKeywordCount = 28;
extern const std::array<SearchKeyword, kSearchKeywordCount> SEARCH_KEYWORDS;

inline constexpr std::array<std::string_view, 6> SEPARATORS = {">=", "<=", "=", ">", "<", ":"};

// The tokens of a query, in order.
std::vector<SearchToken> TokenizeSearch(std::string_view query);

// The position of the separator that splits `word`, npos when none; its
// length goes to `length`.
size_t FindSeparator(std::string_view word, size_t& length);

// The keyword row for a lower-cased key after the alias table; nullptr when none.
const SearchKeyword* FindSearchKeyword(std::string_view key);

// The operator a separator stands for; ":" and any other text give `fallback`.
NumericPredicate::Op OpForSeparator(std::string_view separator, NumericPredicate::Op fallback);

// A numeric value text: a range "a-b", or an optional leading operator and a number.
NumericPredicate ParseNumericPredicate(std::string_view text, NumericPredicate::Op defaultOp);

// An option value: true for yes, false for no, nothing for any other text.
std::optional<bool> ParseOptionWord(std::string_view value);

// The caption of the chip that shows `token`; `keyword` is nullptr for a free word.
std::string ChipLabel(const SearchToken& token, const SearchKeyword* keyword,
                      const NumericPredicate& predicate, bool yes);

// The query rebuilt from every token but the one at `index` (none when past the end).
std::string QueryWithout(const std::vector<SearchToken>& tokens, size_t index);

// The query with every condition on `keyword` (aliases included) removed and,
// when `value` is not empty, "keyword=value" appended at its end.
std::string QueryWithKeyword(std::string_view query, std::string_view keyword,
                             std::string_view value);

}  // namespace cinema
