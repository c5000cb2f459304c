// Many short lists kept end to end in one array, as a grid keeps what each of its cells
// holds: list k is the items from first[k] to first[k + 1]. Shared by the host's renderer
// and the plug-in, neither of which may include the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace packedlists {

template <class T>
class PackedLists {
 public:
  // Lists built one after another: Add puts items in the list being built, Close ends it.
  void Add(const T& item) { items_.push_back(item); }
  template <class It>
  void Add(It begin, It end) {
    items_.insert(items_.end(), begin, end);
  }
  void Close() {
    if (first_.empty()) first_.push_back(0);
    first_.push_back(std::uint32_t(items_.size()));
  }

  // Lists filled in any order: first every item counted to its list, then each put there;
  // a list keeps its items in the order they were put.
  class Filler {
   public:
    void Put(std::size_t list, const T& item) { lists_.items_[next_[list]++] = item; }

   private:
    friend class PackedLists;
    explicit Filler(PackedLists& lists) : lists_(lists), next_(lists.first_.begin(), lists.first_.end() - 1) {}
    PackedLists& lists_;
    std::vector<std::uint32_t> next_;  // where each list's next item goes
  };
  void StartCounting(std::size_t lists) {
    first_.assign(lists + 1, 0);
    items_.clear();
  }
  void Count(std::size_t list) { ++first_[list + 1]; }
  Filler StartFilling() {
    for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
    items_.assign(first_.back(), T{});
    return Filler(*this);
  }

  std::size_t size() const { return first_.empty() ? 0 : first_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::span<const T> operator[](std::size_t list) const {
    return std::span<const T>(items_.data() + first_[list], items_.data() + first_[list + 1]);
  }

 private:
  std::vector<std::uint32_t> first_;  // one more than the lists; none before the first
  std::vector<T> items_;
};

}  // namespace packedlists
