// A strict JSON reader that reports what it reads as events, in one pass over a buffer.
// Large scenes are mostly small numbers, short keys and short texts: the general-purpose
// parser spent more time building and copying its tokens than the scene took to make.
// The text and key handed to the handler live in one buffer reused for every token.
//
// Handler: null(), boolean(bool), number_integer(int64_t), number_unsigned(uint64_t),
// number_float(double), string(std::string&), key(std::string&, position), start_object(),
// end_object(), start_array(), end_array(), each answering false to stop;
// number_out_of_range(text, position) for a number no double holds (valid JSON: answering
// true goes on past it as if it were not there); and malformed(position, word) for bad
// JSON, word being the bare word that stands where a value should (NaN, Infinity), else
// empty. Positions are bytes counted from 1: a key's opening quote, a number's first byte;
// for bad JSON the byte that does not fit (past the end when the text ends early).
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace cinema::json_events {

namespace detail {

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The bytes a string's text runs over without a closer look: printable ASCII other than
// the quote and the backslash.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
inline constexpr PlainBytes kPlainBytes{};

inline void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

class Reader {
public:
  Reader(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

  template <class Handler>
  bool Parse(Handler& h) {
    // A byte order mark is allowed before the text.
    if (end_ - p_ >= 3 && p_[0] == '\xEF' && p_[1] == '\xBB' && p_[2] == '\xBF') p_ += 3;
    // Open containers, 1 for an object: bytes, not bits, as they are read for every value.
    std::vector<unsigned char> open;
    SkipSpace();
    for (;;) {
      // A value is expected here.
      if (p_ == end_) return Bad(h);
      value_ = p_;
      switch (*p_) {
        case '{':
          ++p_;
          if (!h.start_object()) return false;
          SkipSpace();
          if (p_ != end_ && *p_ == '}') {
            ++p_;
            if (!h.end_object()) return false;
            break;
          }
          open.push_back(1);
          if (!Key(h)) return false;
          continue;
        case '[':
          ++p_;
          if (!h.start_array()) return false;
          SkipSpace();
          if (p_ != end_ && *p_ == ']') {
            ++p_;
            if (!h.end_array()) return false;
            break;
          }
          open.push_back(0);
          continue;
        case '"':
          ++p_;
          if (!String()) return Bad(h);
          if (!h.string(text_)) return false;
          break;
        case 't':
          if (!Literal("true")) return BadWord(h);
          if (!h.boolean(true)) return false;
          break;
        case 'f':
          if (!Literal("false")) return BadWord(h);
          if (!h.boolean(false)) return false;
          break;
        case 'n':
          if (!Literal("null")) return BadWord(h);
          if (!h.null()) return false;
          break;
        default:
          if (!Number(h)) return false;
          break;
      }
      // After a value: the next one, or the ends of containers.
      for (;;) {
        SkipSpace();
        if (open.empty()) {
          if (p_ != end_) return Bad(h);
          return true;
        }
        if (p_ == end_) return Bad(h);
        const char c = *p_;
        if (c == ',') {
          ++p_;
          SkipSpace();
          if (open.back() && !Key(h)) return false;
          break;
        }
        if (c == (open.back() ? '}' : ']')) {
          ++p_;
          const bool object = open.back() != 0;
          open.pop_back();
          if (!(object ? h.end_object() : h.end_array())) return false;
          continue;
        }
        return Bad(h);
      }
    }
  }

private:
  const char* begin_;
  const char* p_;
  const char* end_;
  const char* value_ = nullptr;  // where the value being read begins
  std::string text_;
  std::string number_;

  template <class Handler>
  bool Bad(Handler& h, std::string_view word = {}) {
    // Counted from 1: the byte that does not fit, or one past the end.
    h.malformed(size_t(p_ - begin_) + 1, word);
    return false;
  }

  // Bad JSON where a value begins with a letter: the word written there, as far as a
  // message can show it.
  template <class Handler>
  bool BadWord(Handler& h) {
    constexpr size_t kLongestWord = 40;
    const char* q = value_;
    const auto wordByte = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    };
    while (q != end_ && size_t(q - value_) < kLongestWord && wordByte(*q)) ++q;
    return Bad(h, std::string_view(value_, size_t(q - value_)));
  }

  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }

  bool Literal(const char* word) {
    for (; *word; ++word, ++p_)
      if (p_ == end_ || *p_ != *word) return false;
    return true;
  }

  // A key with its colon, the next value's first byte ahead.
  template <class Handler>
  bool Key(Handler& h) {
    if (p_ == end_ || *p_ != '"') return Bad(h);
    const size_t at = size_t(p_ - begin_) + 1;
    ++p_;
    if (!String()) return Bad(h);
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return Bad(h);
    ++p_;
    if (!h.key(text_, at)) return false;
    SkipSpace();
    return true;
  }

  bool Hex4(std::uint32_t& v) {
    if (end_ - p_ < 4) {
      p_ = end_;
      return false;
    }
    v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // One UTF-8 sequence of two to four bytes (no overlong forms, no surrogates, at most
  // U+10FFFF), copied to the text.
  bool Utf8() {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(p_[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) n = 3;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return false;
    for (size_t i = 1; i < n; ++i) {
      if (p_ + i >= end_) {
        p_ = end_;
        return false;
      }
      if (b(i) < (i == 1 ? lo : 0x80) || b(i) > (i == 1 ? hi : 0xBF)) {
        p_ += i;
        return false;
      }
    }
    text_.append(p_, n);
    p_ += n;
    return true;
  }

  // The text of a string whose opening quote was read, into text_.
  bool String() {
    text_.clear();
    for (;;) {
      const char* run = p_;
      const char* q = p_;
      while (q != end_ && kPlainBytes.plain[static_cast<unsigned char>(*q)]) ++q;
      p_ = q;
      text_.append(run, size_t(p_ - run));
      if (p_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!Utf8()) return false;
        continue;
      }
      // An escape.
      if (++p_ == end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"': text_.push_back('"'); break;
        case '\\': text_.push_back('\\'); break;
        case '/': text_.push_back('/'); break;
        case 'b': text_.push_back('\b'); break;
        case 'f': text_.push_back('\f'); break;
        case 'n': text_.push_back('\n'); break;
        case 'r': text_.push_back('\r'); break;
        case 't': text_.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate takes its low half at once.
            if (end_ - p_ < 2) {
              p_ = end_;
              return false;
            }
            if (p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            std::uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(text_, cp);
          break;
        }
        default: --p_; return false;
      }
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: whole numbers that fit as integers,
  // the others as finite doubles.
  template <class Handler>
  bool Number(Handler& h) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    const auto digit = [&] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) return BadWord(h);
    std::uint64_t whole = 0;
    bool fits = true;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) {
        const unsigned d = unsigned(*p_ - '0');
        if (whole > (UINT64_MAX - d) / 10) fits = false;
        else whole = whole * 10 + d;
        ++p_;
      }
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (!digit()) return Bad(h);
      while (digit()) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit()) return Bad(h);
      while (digit()) ++p_;
    }
    if (integer && fits) {
      if (!negative) return h.number_unsigned(whole);
      if (whole <= std::uint64_t(INT64_MAX) + 1) return h.number_integer(whole == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(whole));
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(start, p_, v);
    if (ec == std::errc::result_out_of_range) {
      // Too small rounds towards zero; too large is said below.
      number_.assign(start, p_);
      v = std::strtod(number_.c_str(), nullptr);
    } else if (ec != std::errc() || ptr != p_) {
      return Bad(h);
    }
    if (!std::isfinite(v)) return h.number_out_of_range(std::string_view(start, size_t(p_ - start)), size_t(start - begin_) + 1);
    return h.number_float(v);
  }
};

} // namespace detail

template <class Handler>
bool Parse(const char* begin, const char* end, Handler& handler) {
  detail::Reader reader(begin, end);
  return reader.Parse(handler);
}

} // namespace cinema::json_events
