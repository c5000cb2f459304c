#pragma once

// A few values computed lately, found again by their key: many objects alike ask for the
// same results one after the other. Bounded: past its size the oldest entry is replaced.
// Safe to share between threads; the values are shared, never changed.

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace cinema {

template <typename Key, typename Value, std::size_t Most>
class RecentValues {
public:
  // The value kept under a key that `same(kept, key)` accepts, or null.
  template <typename Same>
  std::shared_ptr<const Value> Find(const Same& same) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Entry& e : entries_)
      if (same(e.key)) return e.value;
    return nullptr;
  }

  void Keep(Key key, std::shared_ptr<const Value> value) {
    std::lock_guard<std::mutex> guard(lock_);
    Entry e{std::move(key), std::move(value)};
    if (entries_.size() < Most) {
      entries_.push_back(std::move(e));
    } else {
      entries_[next_] = std::move(e);
      next_ = (next_ + 1) % Most;
    }
  }

private:
  struct Entry {
    Key key;
    std::shared_ptr<const Value> value;
  };
  std::mutex lock_;
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
};

} // namespace cinema
