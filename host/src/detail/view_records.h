// What the host records of a view's drawing and what its input device plays; the test
// controls hand them out as they are.
#pragma once

#include <cinema/basedraw.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace hostdetail {

// The corners of one drawn call, kept in the item: no call draws more than four, and a
// scene of a million polygons records them without a million allocations.
class CornerList {
public:
  static constexpr std::size_t kCapacity = 4;
  using value_type = cinema::Vector;
  using iterator = const cinema::Vector*;
  using const_iterator = const cinema::Vector*;

  // A corner past the fourth is not kept.
  void push_back(const cinema::Vector& v) {
    if (n_ < kCapacity) v_[n_++] = v;
  }
  void clear() { n_ = 0; }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const cinema::Vector& operator[](std::size_t i) const { return v_[i]; }
  cinema::Vector& operator[](std::size_t i) { return v_[i]; }
  const cinema::Vector& front() const { return v_[0]; }
  const cinema::Vector& back() const { return v_[n_ - 1]; }
  const cinema::Vector* begin() const { return v_.data(); }
  const cinema::Vector* end() const { return v_.data() + n_; }
  bool operator==(const CornerList& o) const {
    if (n_ != o.n_) return false;
    for (std::size_t i = 0; i < n_; ++i)
      if (!(v_[i] == o.v_[i])) return false;
    return true;
  }

private:
  std::array<cinema::Vector, kCapacity> v_{};
  std::size_t n_ = 0;
};

// One call drawn into a view, as recorded in its display list.
struct DisplayItem {
  enum Kind { LINE, POLYGON, TEXTURE, TEXT };
  Kind kind = LINE;
  cinema::DRAWPASS pass = cinema::DRAWPASS::OBJECT;
  const cinema::BaseList2D* owner = nullptr;  // the object (or hook) drawing; null for tools
  bool hostGeometry = false;  // the host's own drawing of the scene's meshes
  bool screenSpace = false;
  cinema::Vector colour;      // the pen, or the first corner's colour
  CornerList colours;
  cinema::Int32 transparency = 0;
  cinema::Int32 depthOffset = 0;
  bool depthTest = true;
  cinema::Int32 drawParam = 0;
  CornerList world;   // corners in world space (empty in screen space)
  CornerList screen;  // corners in pixels, z the camera depth
  std::string text;
  const cinema::BaseBitmap* bitmap = nullptr;  // valid only during the draw
  cinema::DRAW_ALPHA alpha = cinema::DRAW_ALPHA::NONE;
};

// One sample of the input device's script.
struct InputSample {
  cinema::Int64 time = 0;  // milliseconds after the script starts
  cinema::Float x = 0, y = 0;  // pointer, global pixels (the views lie at the origin)
  bool left = false;   // the left button is down
  cinema::Int32 qualifiers = 0;  // QUALIFIER bits: Shift 1, Ctrl 2, Alt 4
  cinema::Int32 key = 0;         // a key held down (0 none)
  bool escape = false;   // Escape pressed
  bool doubleClick = false;
};

} // namespace hostdetail
