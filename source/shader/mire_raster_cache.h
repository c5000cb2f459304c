// A least-recently-used list of shared rasters under a byte budget, used for the test
// card's rasterised texts and decoded pictures. The lock is held only to look up,
// reorder, insert and evict; rasters are built by the caller outside it. Two threads
// that miss one key may both insert it: the later copy takes the key's place.
//
// While a keep is held, nothing is evicted: a run that sets up the same cards once per
// render (every view of a planning run) rasterises each once, however many cards there
// are. Every render holds all of its cards' rasters anyway, so a keep adds nothing to the
// memory a render needs; the budget applies again when the last keep ends.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cinema {

struct MireCacheStats {
  size_t entries = 0;
  size_t bytes = 0;
};

template <typename R>
class MireRasterCache {
public:
  explicit MireRasterCache(size_t budget) : _budget(budget) {}

  // The raster under key, moved to the front; null on a miss.
  std::shared_ptr<R> Find(const std::string& key) {
    std::lock_guard guard(_lock);
    const auto found = _index.find(key);
    if (found == _index.end()) return nullptr;
    const auto it = found->second;
    if (it != _entries.begin()) _entries.splice(_entries.begin(), _entries, it);
    return it->raster;
  }

  // Inserts at the front and, unless kept, evicts from the back while above the budget.
  // The newest entry always stays, even alone above the budget; holders keep evicted
  // rasters alive.
  void Insert(std::string key, std::shared_ptr<R> raster, size_t bytes) {
    std::lock_guard guard(_lock);
    if (const auto found = _index.find(key); found != _index.end()) Drop(found->second);
    _total += bytes;
    _entries.push_front({std::move(key), std::move(raster), bytes});
    _index[_entries.front().key] = _entries.begin();
    Trim();
  }

  // A keep: nothing is evicted until as many Release calls as Keep calls were made.
  void Keep() {
    std::lock_guard guard(_lock);
    ++_keeps;
  }
  void Release() {
    std::lock_guard guard(_lock);
    if (_keeps > 0) --_keeps;
    Trim();
  }

  MireCacheStats Stats() {
    std::lock_guard guard(_lock);
    return {_entries.size(), _total};
  }

private:
  struct Entry {
    std::string key;
    std::shared_ptr<R> raster;
    size_t bytes = 0;
  };
  using Iterator = typename std::list<Entry>::iterator;

  void Drop(Iterator it) {
    _total -= it->bytes;
    _index.erase(it->key);
    _entries.erase(it);
  }
  void Trim() {
    while (_keeps == 0 && _total > _budget && _entries.size() > 1) Drop(std::prev(_entries.end()));
  }

  std::mutex _lock;  // guards every member below
  std::list<Entry> _entries;  // most recently used first
  std::unordered_map<std::string, Iterator> _index;  // each key's one entry
  size_t _total = 0;
  int _keeps = 0;
  const size_t _budget;
};

} // namespace cinema
