/*
 * Decodes and encodes UTF-8 and builds String on top of it. A String stores UTF-8 bytes, but its
 * lengths, indexes and counts are in code points, so an index is turned into a byte offset by
 * decoding from the start. The constructors repair damaged input once, and the other methods here
 * rely on that: they count lead bytes, compare raw bytes and cut only between whole sequences.
 */
#include <maxon/string.h>

#include <charconv>
#include <cstring>

namespace maxon {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence at s[i]. An invalid sequence yields one U+FFFD for its longest
// valid-looking start (the usual "maximal subpart" rule), so "\xC0\xAF" gives two.
char32_t DecodeOne(std::string_view s, size_t& i) {
  // i must lie inside s. Every path moves i on by at least one byte, which is what ends the
  // callers' loops.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { ++i; return b0; }
  int extra = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2; cp = b0 & 0x0F;
    // A smaller second byte would be an overlong form of a code point below U+0800.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3; cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    // A larger second byte would pass U+10FFFF, the last code point.
    if (b0 == 0xF4) hi = 0x8F;
  } else { ++i; return kReplacement; }
  size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size()) { i = j; return kReplacement; }
    const auto b = static_cast<unsigned char>(s[j]);
    const unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
    // The offending byte is not consumed: in "\xE2\x82" followed by "A", the first two bytes give
    // one U+FFFD and the A is then decoded normally.
    if (b < min || b > max) { i = j; return kReplacement; }
    // Each further byte adds six bits: C3 A9 starts with 3, then 3 << 6 | 0x29 gives U+00E9.
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

// Surrogates and values past U+10FFFF become U+FFFD, so the output stays valid. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void EncodeOne(char32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Byte offset of code point index (clamped to the end).
size_t ByteOffset(const std::string& s, Int index) {
  // A negative index gives offset 0, so callers that must refuse one test for it first.
  size_t i = 0;
  for (Int n = 0; n < index && i < s.size(); ++n) DecodeOne(s, i);
  return i;
}

} // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out += DecodeOne(utf8, i);
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) EncodeOne(c, out);
  return out;
}

String::String(const char* utf8) : String(std::string_view(utf8 ? utf8 : "")) {}

String::String(std::string_view utf8) {
  // Most text is already valid: checked first, then taken whole.
  size_t valid = 0;
  while (valid < utf8.size() && static_cast<unsigned char>(utf8[valid]) < 0x80) ++valid;
  for (size_t i = valid; i < utf8.size();) {
    const size_t start = i;
    // A U+FFFD written in the input is valid text, not damage. Length alone cannot tell them
    // apart, as a cut-off four-byte sequence may also span three bytes, so the bytes are compared.
    if (DecodeOne(utf8, i) == kReplacement && !(i - start == 3 && utf8.substr(start, 3) == "\xEF\xBF\xBD")) break;
    valid = i;
  }
  if (valid == utf8.size()) {
    _utf8.assign(utf8);
    return;
  }
  _utf8.reserve(utf8.size());
  // Starts again from the first byte, copying valid sequences and replacing the others: "\xFF"
  // followed by "a" becomes EF BF BD 61.
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    const char32_t cp = DecodeOne(utf8, i);
    if (cp == kReplacement && !(i - start == 3 && utf8.substr(start, 3) == "\xEF\xBF\xBD"))
      EncodeOne(kReplacement, _utf8);
    else
      _utf8.append(utf8.substr(start, i - start));
  }
}

// A negative length means text ends at its zero byte. Encodings other than UTF8 and US_ASCII are
// read as Latin-1, so byte E9 becomes C3 A9.
String::String(const char* text, Int length, STRINGENCODING encoding) {
  if (!text) return;
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (encoding == STRINGENCODING::UTF8) {
    *this = String(std::string_view(text, n));
    return;
  }
  // 8-bit text: each byte is one code point (Latin-1); ASCII keeps only 7 bits.
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    EncodeOne(encoding == STRINGENCODING::US_ASCII && c > 0x7F ? kReplacement : c, _utf8);
  }
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which equals the code points only
// because the text is valid.
Int String::GetLength() const {
  Int n = 0;
  for (unsigned char c : _utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Utf32Char String::operator[](Int index) const {
  if (index < 0) return 0;
  size_t i = ByteOffset(_utf8, index);
  if (i >= _utf8.size()) return 0;
  return DecodeOne(_utf8, i);
}

// The caller owns the array and frees it with delete[]. The encoding is ignored: the copy is
// UTF-8.
Char* String::GetCStringCopy(STRINGENCODING) const {
  auto* out = new Char[_utf8.size() + 1];
  std::memcpy(out, _utf8.c_str(), _utf8.size() + 1);
  return out;
}

// Erasing one code point at index 1 of "aéb" finds a = 1 and b = 3 and removes both bytes of the
// é. A count past the end erases up to the end.
String& String::Erase(Int index, Int count) {
  if (index < 0 || count <= 0) return *this;
  const size_t a = ByteOffset(_utf8, index);
  size_t b = a;
  for (Int n = 0; n < count && b < _utf8.size(); ++n) DecodeOne(_utf8, b);
  _utf8.erase(a, b - a);
  return *this;
}

String String::GetLeft(Int count) const { return GetMid(0, count); }

String String::GetMid(Int index, Int count) const {
  // The count is not shortened to match: GetMid(-2, 3) gives the first three code points.
  if (index < 0) index = 0;
  if (count <= 0) return {};
  const size_t a = ByteOffset(_utf8, index);
  size_t b = a;
  for (Int n = 0; n < count && b < _utf8.size(); ++n) DecodeOne(_utf8, b);
  String r;
  r._utf8 = _utf8.substr(a, b - a);
  return r;
}

Bool String::StartsWith(const String& p) const { return _utf8.compare(0, p._utf8.size(), p._utf8) == 0 && _utf8.size() >= p._utf8.size(); }
Bool String::EndsWith(const String& s) const {
  // The size test comes first, since the subtraction would wrap around for a longer s.
  return _utf8.size() >= s._utf8.size() && _utf8.compare(_utf8.size() - s._utf8.size(), s._utf8.size(), s._utf8) == 0;
}

Int String::Find(const String& what) const {
  const size_t pos = _utf8.find(what._utf8);
  if (pos == std::string::npos) return -1;
  // Turns the byte position into a code point index by measuring the text before it: "a" in "éa"
  // is at byte 2, index 1.
  return String(std::string_view(_utf8).substr(0, pos)).GetLength();
}

void String::AppendChar(Utf32Char c) { EncodeOne(c, _utf8); }

String String::IntToString(Int64 value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return String(std::string_view(buf, size_t(r.ptr - buf)));
}

String String::UIntToString(UInt64 value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return String(std::string_view(buf, size_t(r.ptr - buf)));
}

String String::FloatToString(Float value) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same value,
  // whatever the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return String(std::string_view(buf, size_t(r.ptr - buf)));
}

String String::FloatToString(Float value, Int32 decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  // Digits that do not fit in buf fall back to the shortest form: 1.0 with 500 decimals gives "1".
  if (r.ec != std::errc()) return FloatToString(value);
  return String(std::string_view(buf, size_t(r.ptr - buf)));
}

} // namespace maxon
