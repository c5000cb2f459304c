// What a click on a drawn window means: the rectangles of the last drawing, each with the
// action it stands for. Every window declares its actions as its own enum class, so that
// no window compares bare numbers: Hit<SheetAction>, HitList<SheetAction>. A window that
// draws in fractional coordinates takes Coord = double; one that keeps more about a
// rectangle (a clip, a tip, what a field holds) gives it as Extra, which may also narrow
// where the rectangle answers with Admits(x, y).
#pragma once

#include <cstddef>
#include <vector>

namespace cinema::widgets {

// No data beside the rectangle and the action; the whole rectangle answers.
struct NoExtra {
  template <class Coord>
  constexpr bool Admits(Coord, Coord) const { return true; }
};

template <class Action, class Coord = int, class Extra = NoExtra>
struct Hit {
  Coord x0{}, y0{}, x1{}, y1{};  // left and top inclusive, right and bottom exclusive
  Action action{};
  int value = 0;   // which row, column or item the action is about
  int value2 = 0;
  Extra extra{};

  Coord Width() const { return x1 - x0; }
  Coord Height() const { return y1 - y0; }
  bool Contains(Coord x, Coord y) const {
    return x >= x0 && x < x1 && y >= y0 && y < y1 && extra.Admits(x, y);
  }
};

// The hits of one drawing. A later rectangle lies over an earlier one, so lookups run
// from the last added.
template <class Action, class Coord = int, class Extra = NoExtra>
class HitList {
public:
  using Entry = Hit<Action, Coord, Extra>;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void Clear() { hits_.clear(); }
  Entry& Add(const Entry& hit) { return hits_.emplace_back(hit); }
  // The index of the topmost hit under (x, y) that accept takes, or kNone.
  template <class Accept>
  std::size_t IndexAt(Coord x, Coord y, Accept accept) const {
    for (std::size_t i = hits_.size(); i-- > 0;)
      if (hits_[i].Contains(x, y) && accept(hits_[i])) return i;
    return kNone;
  }
  std::size_t IndexAt(Coord x, Coord y) const {
    return IndexAt(x, y, [](const Entry&) { return true; });
  }
  // The topmost hit under (x, y), or null.
  const Entry* At(Coord x, Coord y) const {
    const std::size_t i = IndexAt(x, y);
    return i == kNone ? nullptr : &hits_[i];
  }
  // The first hit of the action about value, or null.
  const Entry* Find(Action action, int value) const {
    for (const Entry& h : hits_)
      if (h.action == action && h.value == value) return &h;
    return nullptr;
  }
  const std::vector<Entry>& All() const { return hits_; }
  bool Empty() const { return hits_.empty(); }
  std::size_t Size() const { return hits_.size(); }
  Entry& operator[](std::size_t i) { return hits_[i]; }
  const Entry& operator[](std::size_t i) const { return hits_[i]; }
  Entry& Last() { return hits_.back(); }
  auto begin() const { return hits_.begin(); }
  auto end() const { return hits_.end(); }

private:
  std::vector<Entry> hits_;
};

} // namespace cinema::widgets
