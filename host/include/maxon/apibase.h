// Basic types of the maxon frameworks: integers, floats, vectors, errors and results.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// What the host library exports: the interface a plug-in module calls. The library is built
// with hidden visibility, so everything not marked stays inside it.
#define BWHOST_API __attribute__((visibility("default")))

namespace maxon {

using Int32 = std::int32_t;
using Int64 = std::int64_t;
using UInt32 = std::uint32_t;
using UInt64 = std::uint64_t;
using Int16 = std::int16_t;
using UInt16 = std::uint16_t;
using Int = std::int64_t;
using UInt = std::uint64_t;
using Float = double;
using Float32 = float;
using Float64 = double;
using Bool = bool;
using Char = char;
using UChar = unsigned char;
using Utf32Char = char32_t;

struct BWHOST_API Vec3 {
  Float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(Float ix, Float iy, Float iz) : x(ix), y(iy), z(iz) {}
  constexpr explicit Vec3(Float v) : x(v), y(v), z(v) {}
  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(Float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(Float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(Float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vec3& o) const { return !(*this == o); }
  Float GetLength() const { return std::sqrt(x * x + y * y + z * z); }
  Float GetSquaredLength() const { return x * x + y * y + z * z; }
  Vec3 GetNormalized() const { Float l = GetLength(); return l > 0 ? *this / l : Vec3(); }
};
constexpr Vec3 operator*(Float s, const Vec3& v) { return v * s; }
constexpr Float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
using Vector = Vec3;

// An error with a text the caller can show or log.
class BWHOST_API Error {
public:
  Error() = default;
  explicit Error(std::string message) : _message(std::move(message)) {}
  const std::string& GetMessageText() const { return _message; }
private:
  std::string _message;
};

// The outcome of a host call: a value, or the error that prevented it.
template <typename T>
class Result {
public:
  Result(T value) : _value(std::move(value)) {}
  Result(Error error) : _error(std::move(error)) {}
  Bool IsOk() const { return _value.has_value(); }
  explicit operator Bool() const { return IsOk(); }
  T& GetValue() { return *_value; }
  const T& GetValue() const { return *_value; }
  const Error& GetError() const { return _error; }
private:
  std::optional<T> _value;
  Error _error;
};

template <>
class Result<void> {
public:
  Result() = default;
  Result(Error error) : _ok(false), _error(std::move(error)) {}
  Bool IsOk() const { return _ok; }
  explicit operator Bool() const { return _ok; }
  const Error& GetError() const { return _error; }
private:
  Bool _ok = true;
  Error _error;
};

inline Result<void> OK() { return {}; }

} // namespace maxon
