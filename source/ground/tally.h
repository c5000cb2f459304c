// What is counted by key, one entry per key in the order the keys were first met: for the
// few keys a survey counts (the objects a picture meets, a mesh's faces), a list read in
// a fixed order beats a map.
#pragma once

#include <utility>
#include <vector>

namespace cinema {

template <class Key, class Value>
class Tally {
public:
  // The key's entry, added empty the first time.
  Value& operator[](const Key& key) {
    for (auto& e : entries_)
      if (e.first == key) return e.second;
    return entries_.emplace_back(key, Value{}).second;
  }
  // Null where the key was never counted.
  const Value* Find(const Key& key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  const std::vector<std::pair<Key, Value>>& Entries() const { return entries_; }

private:
  std::vector<std::pair<Key, Value>> entries_;
};

} // namespace cinema
