// Console output. "@" placeholders in the format are filled by the arguments in order.
#pragma once

#include <maxon/string.h>

#include <string>
#include <type_traits>
#include <vector>

namespace maxon {

// Turns each argument into text through the OutputText overloads, then passes the format and the
// texts to WriteLine with the kind of line, so the exported writer sees only strings.
class Url;

enum class OUTPUT { APPLICATION = 0, DIAGNOSTIC = 1 };

namespace detail {
BWHOST_API std::string OutputText(const String& v);
BWHOST_API std::string OutputText(const char* v);
BWHOST_API std::string OutputText(const std::string& v);
BWHOST_API std::string OutputText(const Url& v);
BWHOST_API std::string OutputText(Bool v);
BWHOST_API std::string OutputText(Int64 v);
BWHOST_API std::string OutputText(UInt64 v);
BWHOST_API std::string OutputText(Float v);
BWHOST_API std::string OutputText(const Vec3& v);
// Takes the signed integers without an exact overload, such as Int32, which would be ambiguous
// between the Int64, UInt64, Float and Bool ones. The widened value matches the Int64 overload
// exactly, and a plain function beats a template there, so the call does not recurse.
template <typename T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && std::is_signed_v<T>
std::string OutputText(T v) { return OutputText(static_cast<Int64>(v)); }
template <typename T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && std::is_unsigned_v<T>
std::string OutputText(T v) { return OutputText(static_cast<UInt64>(v)); }
inline std::string OutputText(float v) { return OutputText(static_cast<Float>(v)); }

BWHOST_API void WriteLine(OUTPUT kind, const std::string& format, const std::vector<std::string>& args);
} // namespace detail

// Writes one console line. Safe from any thread; lines keep their order.
template <typename... Args>
void ApplicationOutput(const String& format, const Args&... args) {
  // The braces build one text per argument, in order; with no arguments the vector is empty.
  detail::WriteLine(OUTPUT::APPLICATION, format.GetUtf8(), {detail::OutputText(args)...});
}
template <typename... Args>
void DiagnosticOutput(const String& format, const Args&... args) {
  detail::WriteLine(OUTPUT::DIAGNOSTIC, format.GetUtf8(), {detail::OutputText(args)...});
}

} // namespace maxon
