// maxon::HashMap: a hash map whose insertion reports failure instead of throwing.
#pragma once

#include <maxon/apibase.h>

#include <unordered_map>

namespace maxon {

// Wraps std::unordered_map so that a lookup answers a pointer to the stored value, null when the
// key is absent. That pointer stays good while other keys are inserted, even through a rehash, and
// ends when its entry is erased or Reset runs.
template <typename K, typename V>
class HashMap {
public:
  V* Find(const K& key) {
    auto it = _map.find(key);
    return it == _map.end() ? nullptr : &it->second;
  }
  const V* Find(const K& key) const {
    auto it = _map.find(key);
    return it == _map.end() ? nullptr : &it->second;
  }
  // Inserts or replaces; answers the stored value.
  Result<V*> Insert(const K& key, V value) {
    try {
      // Replacing assigns into the existing entry, so pointers found earlier then show the new
      // value.
      auto [it, added] = _map.insert_or_assign(key, std::move(value));
      (void)added;
      return &it->second;
    } catch (...) {
      return Error("HashMap: out of memory");
    }
  }
  Bool Erase(const K& key) { return _map.erase(key) > 0; }
  Int GetCount() const { return static_cast<Int>(_map.size()); }
  Bool IsEmpty() const { return _map.empty(); }
  void Reset() { _map.clear(); }
  auto begin() { return _map.begin(); }
  auto end() { return _map.end(); }
  auto begin() const { return _map.begin(); }
  auto end() const { return _map.end(); }
private:
  std::unordered_map<K, V> _map;
};

} // namespace maxon
