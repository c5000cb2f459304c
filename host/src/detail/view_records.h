// What the host records of a view's drawing and what its input device plays; the test
// controls hand them out as they are.
#pragma once

#include <cinema/basedraw.h>

#include "testing_api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace hostdetail {

// The camera of one draw, resolved once: world <-> camera <-> screen.
struct ViewCamera {
  cinema::Matrix mg, inv;
  bool perspective = true;
  cinema::Float scale = 1;  // pixels per unit at depth 1 (perspective) or per unit (parallel)
  cinema::Float cx = 0, cy = 0;

  cinema::Vector ToScreen(const cinema::Vector& c) const {
    if (perspective) {
      if (c.z == 0) return {cx, cy, 0};
      return {cx + c.x / c.z * scale, cy - c.y / c.z * scale, c.z};
    }
    return {cx + c.x * scale, cy - c.y * scale, c.z};
  }
  cinema::Vector FromScreen(const cinema::Vector& s) const {
    if (perspective) return {(s.x - cx) / scale * s.z, -(s.y - cy) / scale * s.z, s.z};
    return {(s.x - cx) / scale, -(s.y - cy) / scale, s.z};
  }
};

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

// A view's display list: the calls of its last draw in the order drawn. A scene of a
// million polygons is recorded, so the items are kept packed (a few dozen bytes and their
// corners each, the pixel corners of a call in the scene worked out again from its world
// corners and the draw's camera whenever they are the same to the bit) and handed out as
// DisplayItem values, exactly as they were recorded.
class DisplayList {
public:
  BWHOST_TESTING_API DisplayList();
  BWHOST_TESTING_API ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  // Records a call; cam is the camera the draw sees it through now.
  void push_back(const DisplayItem& item, const ViewCamera& cam);
  // Empties the list for the next draw; the room the last draw used stays for it.
  void clear();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  BWHOST_TESTING_API DisplayItem operator[](std::size_t i) const;
  DisplayItem front() const { return (*this)[0]; }
  DisplayItem back() const { return (*this)[size_ - 1]; }
  // The object (or hook) that drew item i, without unpacking the item.
  BWHOST_TESTING_API const cinema::BaseList2D* OwnerAt(std::size_t i) const;
  // The memory the list holds now, in bytes.
  BWHOST_TESTING_API std::size_t BytesHeld() const;

  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = DisplayItem;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = DisplayItem;
    const_iterator() = default;
    const_iterator(const DisplayList* list, std::size_t i) : list_(list), i_(i) {}
    DisplayItem operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

  private:
    const DisplayList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

private:
  struct Packed;
  struct Corner {
    double x, y, z;
  };
  static constexpr std::size_t kItemsPerChunk = 4096;
  static constexpr std::size_t kCornersPerChunk = 8192;
  const Packed& At(std::size_t i) const;

  std::vector<std::unique_ptr<Packed[]>> items_;
  std::vector<std::unique_ptr<Corner[]>> corners_;
  std::vector<std::string> texts_;
  std::vector<ViewCamera> cameras_;
  std::size_t size_ = 0;
  std::size_t cornerCount_ = 0;  // corners taken, gaps at chunk ends included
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
