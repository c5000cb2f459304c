// Feeds arbitrary bytes to the search query language and checks what must hold
// for every query: predicates are ordered and finite, captions and numbers
// format, and a query rewritten from its tokens reads back as the same tokens.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_query.h"

namespace {

using cinema::NumericPredicate;
using cinema::SearchToken;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameTokens(const std::vector<SearchToken>& a, const std::vector<SearchToken>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].text != b[i].text || a[i].key != b[i].key || a[i].separator != b[i].separator ||
        a[i].value != b[i].value || a[i].hasKey != b[i].hasKey) {
      return false;
    }
  }
  return true;
}

void CheckPredicate(const NumericPredicate& p) {
  if (!p.valid) {
    Require(p.op == NumericPredicate::Unparsed);
    return;
  }
  Require(std::isfinite(p.value) && std::isfinite(p.max));
  if (p.op == NumericPredicate::Range) Require(p.value <= p.max);
  Require(!cinema::FmtNumber(p.value).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  const std::vector<SearchToken> tokens = cinema::TokenizeSearch(query);

  for (const SearchToken& token : tokens) {
    Require(!token.text.empty());
    Require(token.text.find('"') == std::string::npos);
    if (token.hasKey) {
      Require(cinema::AsciiLowerCopy(token.text.substr(0, token.key.size())) == token.key);
      Require(token.text.substr(token.key.size()) == token.separator + token.value);
    } else {
      Require(token.value == token.text && token.key.empty() && token.separator.empty());
    }
    const cinema::SearchKeyword* keyword =
        token.hasKey ? cinema::FindSearchKeyword(token.key) : nullptr;
    for (NumericPredicate::Op fallback : {NumericPredicate::GreaterEqual, NumericPredicate::Equal}) {
      const NumericPredicate p =
          cinema::ParseNumericPredicate(token.value, cinema::OpForSeparator(token.separator, fallback));
      CheckPredicate(p);
      const auto yes = cinema::ParseOptionWord(token.value);
      Require(!cinema::ChipLabel(token, keyword, p, yes.value_or(false)).empty());
    }
  }

  // Closing any chip, or none, must leave the other tokens as they were.
  Require(SameTokens(cinema::TokenizeSearch(cinema::QueryWithout(tokens, tokens.size())), tokens));
  if (!tokens.empty()) {
    std::vector<SearchToken> rest(tokens.begin() + 1, tokens.end());
    Require(SameTokens(cinema::TokenizeSearch(cinema::QueryWithout(tokens, 0)), rest));
  }

  // The input as a control's value: the new condition ends the query and
  // holds the value, quotes aside.
  const std::string rewritten = cinema::QueryWithKeyword("zoom", "brand", query);
  const std::vector<SearchToken> after = cinema::TokenizeSearch(rewritten);
  Require(!after.empty() && after.front().text == "zoom");
  std::string plain;
  for (char c : query) {
    if (c != '"') plain.push_back(c);
  }
  if (!plain.empty()) {
    Require(after.size() == 2 && after.back().key == "brand" && after.back().value == plain);
  }

  double number = 0.0;
  if (cinema::ParseDoubleSimple(query, number)) Require(std::isfinite(number));
  return 0;
}
