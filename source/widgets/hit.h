// What a click on a drawn window means: the rectangles of the last drawing, each with the
// action it stands for. Every window declares its actions as its own enum class, so that
// no window compares bare numbers: Hit<SheetAction>, HitList<SheetAction>.
#pragma once

#include <cstddef>
#include <vector>

namespace cinema::widgets {

template <class Action>
struct Hit {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // left and top inclusive, right and bottom exclusive
  Action action{};
  int value = 0;   // which row, column or item the action is about
  int value2 = 0;

  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The hits of one drawing. A later rectangle lies over an earlier one, so lookups run
// from the last added.
template <class Action>
class HitList {
public:
  void Clear() { hits_.clear(); }
  Hit<Action>& Add(const Hit<Action>& hit) { return hits_.emplace_back(hit); }
  // The topmost hit under (x, y), or null.
  const Hit<Action>* At(int x, int y) const {
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
      if (it->Contains(x, y)) return &*it;
    return nullptr;
  }
  // The first hit of the action about value, or null.
  const Hit<Action>* Find(Action action, int value) const {
    for (const Hit<Action>& h : hits_)
      if (h.action == action && h.value == value) return &h;
    return nullptr;
  }
  const std::vector<Hit<Action>>& All() const { return hits_; }
  bool Empty() const { return hits_.empty(); }
  std::size_t Size() const { return hits_.size(); }

private:
  std::vector<Hit<Action>> hits_;
};

} // namespace cinema::widgets
