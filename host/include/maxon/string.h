// maxon::String: interface text held as UTF-8, counted in code points.
#pragma once

#include <maxon/apibase.h>

#include <compare>
#include <string>
#include <string_view>

namespace maxon {

enum class STRINGENCODING { UTF8 = 0, XBIT = 1, US_ASCII = 2 };

class BWHOST_API String {
public:
  String() = default;
  // Invalid UTF-8 sequences become U+FFFD, so a String always holds valid UTF-8.
  String(const char* utf8);
  String(const char* text, Int length, STRINGENCODING encoding = STRINGENCODING::UTF8);
  String(std::string_view utf8);
  String(const std::string& utf8) : String(std::string_view(utf8)) {}

  Bool IsEmpty() const { return _utf8.empty(); }
  Bool IsPopulated() const { return !_utf8.empty(); }
  // Number of code points.
  Int GetLength() const;
  Utf32Char operator[](Int index) const;

  // A fresh zero-terminated copy for the caller, freed with DeleteMem. Every encoding answers UTF-8.
  Char* GetCStringCopy(STRINGENCODING encoding = STRINGENCODING::UTF8) const;
  const std::string& GetUtf8() const { return _utf8; }
  std::string ToStdString() const { return _utf8; }

  String& operator+=(const String& other) { _utf8 += other._utf8; return *this; }
  String operator+(const String& other) const { String r(*this); r += other; return r; }
  friend String operator+(const char* a, const String& b) { return String(a) + b; }
  Bool operator==(const String& other) const { return _utf8 == other._utf8; }
  Bool operator!=(const String& other) const { return _utf8 != other._utf8; }
  Bool operator<(const String& other) const { return _utf8 < other._utf8; }

  // Removes count code points from index (clamped to the text).
  String& Erase(Int index, Int count);
  String GetLeft(Int count) const;
  String GetMid(Int index, Int count) const;
  Bool StartsWith(const String& prefix) const;
  Bool EndsWith(const String& suffix) const;
  // Index of the first occurrence in code points, or -1.
  Int Find(const String& what) const;
  void AppendChar(Utf32Char c);

  static String IntToString(Int64 value);
  static String UIntToString(UInt64 value);
  // Locale-independent shortest round-trip form.
  static String FloatToString(Float value);
  static String FloatToString(Float value, Int32 decimals);

private:
  std::string _utf8;
};

template <typename T> void DeleteMem(T*& p) { delete[] p; p = nullptr; }

// Decodes UTF-8 into code points, replacing invalid input by U+FFFD.
BWHOST_API std::u32string DecodeUtf8(std::string_view utf8);
BWHOST_API std::string EncodeUtf8(std::u32string_view text);

} // namespace maxon
