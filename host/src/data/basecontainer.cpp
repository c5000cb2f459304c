/*
 * Keeps an ordered list of values keyed by integer id and reads them back with a type check and a
 * fallback. The values sit in _entries, while _ids repeats their ids in the same order so that a
 * search scans plain integers. Both lists must change together, since a slot found in one is used
 * as an index into the other. Public methods take Lock() and then use the helpers ending in
 * Locked, which take no lock and rely on the caller for it. Ids may repeat, and lookups by id use
 * the first match.
 */
#include <cinema/basecontainer.h>
#include <cinema/baselist.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cinema {

// Copies id and contents under the source's lock. _guard is not taken over, so the copy does not
// share the source's mutex.
BaseContainer::BaseContainer(const BaseContainer& other) {
  auto guard = other.Lock();
  _id = other._id;
  _entries = other._entries;
  _ids = other._ids;
}

BaseContainer& BaseContainer::operator=(const BaseContainer& other) {
  if (this == &other) return *this;
  // Copying through locals means the two locks are never held together, so a = b on one thread and
  // b = a on another cannot deadlock.
  std::vector<std::pair<Int32, GeData>> entries;
  std::vector<Int32> ids;
  Int32 id;
  {
    auto guard = other.Lock();
    entries = other._entries;
    ids = other._ids;
    id = other._id;
  }
  auto guard = Lock();
  _id = id;
  _entries = std::move(entries);
  _ids = std::move(ids);
  return *this;
}

BaseContainer::BaseContainer(BaseContainer&& other) noexcept {
  auto guard = other.Lock();
  _id = other._id;
  _entries = std::move(other._entries);
  _ids = std::move(other._ids);
  // Clearing both lists leaves the source empty with its lists in step, so it can be filled again.
  // It keeps its _id and its _guard.
  other._entries.clear();
  other._ids.clear();
}

BaseContainer& BaseContainer::operator=(BaseContainer&& other) noexcept {
  if (this == &other) return *this;
  std::vector<std::pair<Int32, GeData>> entries;
  std::vector<Int32> ids;
  Int32 id;
  {
    // The contents are taken under the source's lock alone and stored under this one's afterwards,
    // as in copy assignment.
    auto guard = other.Lock();
    entries = std::move(other._entries);
    ids = std::move(other._ids);
    id = other._id;
    other._entries.clear();
    other._ids.clear();
  }
  auto guard = Lock();
  _id = id;
  _entries = std::move(entries);
  _ids = std::move(ids);
  return *this;
}

BaseContainer::~BaseContainer() = default;

void BaseContainer::MakeThreadSafe() {
  // An existing mutex is kept, because replacing it would split threads between two locks. The
  // test itself is unlocked, so call this before the container is shared.
  if (!_guard) _guard = std::make_shared<std::recursive_mutex>();
}

Int32 BaseContainer::GetCount() const {
  auto guard = Lock();
  return static_cast<Int32>(_entries.size());
}

void BaseContainer::FlushAll() {
  auto guard = Lock();
  // Only the entries go; _id and _guard stay.
  _entries.clear();
  _ids.clear();
}

Bool BaseContainer::operator==(const BaseContainer& other) const {
  if (this == &other) return true;
  // Comparing private copies avoids holding both locks at once. Order counts: ids 1, 2 and ids 2,
  // 1 with the same values are unequal.
  BaseContainer a(*this), b(other);
  if (a._id != b._id || a._entries.size() != b._entries.size()) return false;
  for (size_t i = 0; i < a._entries.size(); ++i)
    if (a._entries[i].first != b._entries[i].first || a._entries[i].second != b._entries[i].second) return false;
  return true;
}

// Returns the slot of the first entry with this id, or the list's size if there is none. Callers
// test for a miss by comparing the result with _entries.size(), which works only while both lists
// have equal length.
size_t BaseContainer::FindSlotLocked(Int32 id) const {
  const Int32* ids = _ids.data();
  const size_t n = _ids.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Eight ids a step: an object's container holds hundreds of entries, and every typed
  // read of an id it lacks runs to the end.
  const __m128i key = _mm_set1_epi32(id);
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + i)), key);
    const __m128i hi = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + i + 4)), key);
    // Each id gives one bit, the lower four from lo and the upper four from hi. With i = 8 and a
    // match at slot 13, hi yields 2, shifted to 32, whose lowest set bit is 5, so 8 + 5 = 13 is
    // returned.
    const int hits = _mm_movemask_ps(_mm_castsi128_ps(lo)) | (_mm_movemask_ps(_mm_castsi128_ps(hi)) << 4);
    if (hits != 0) return i + size_t(__builtin_ctz(unsigned(hits)));  // the first in order
  }
#endif
  // Handles the last seven or fewer ids, or the whole list without SSE2.
  for (; i < n; ++i)
    if (ids[i] == id) return i;
  return n;
}

const GeData* BaseContainer::FindLocked(Int32 id) const {
  const size_t i = FindSlotLocked(id);
  return i < _entries.size() ? &_entries[i].second : nullptr;
}

// Adds at the end without looking for the id. Capacity of _ids goes from 0 to 16, then 32, so the
// push_back after the entry is stored needs no allocation and cannot leave the lists uneven.
GeData* BaseContainer::AppendLocked(Int32 id, const GeData& data) {
  // Room first, so that a failed allocation leaves both lists as they were. The room
  // grows by doubling: one more slot at a time made filling a container quadratic.
  if (_ids.size() == _ids.capacity()) _ids.reserve(std::max<size_t>(16, 2 * _ids.size()));
  _entries.emplace_back(id, data);
  _ids.push_back(id);
  return &_entries.back().second;
}

GeData* BaseContainer::AppendLocked(Int32 id, GeData&& data) {
  if (_ids.size() == _ids.capacity()) _ids.reserve(std::max<size_t>(16, 2 * _ids.size()));
  _entries.emplace_back(id, std::move(data));
  _ids.push_back(id);
  return &_entries.back().second;
}

// The pointer leads into _entries and outlives the lock taken here. Appending, removing or
// flushing can invalidate it, so don't keep it across such calls.
const GeData* BaseContainer::GetDataPointer(Int32 id) const {
  auto guard = Lock();
  return FindLocked(id);
}

GeData* BaseContainer::GetDataPointer(Int32 id) {
  auto guard = Lock();
  return const_cast<GeData*>(FindLocked(id));
}

Int32 BaseContainer::FindIndex(Int32 id) const {
  auto guard = Lock();
  const size_t i = FindSlotLocked(id);
  return i < _entries.size() ? static_cast<Int32>(i) : NOTOK;
}

Int32 BaseContainer::GetType(Int32 id) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d ? d->GetType() : DA_NIL;
}

GeData BaseContainer::GetData(Int32 id) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d ? *d : GeData();
}

Bool BaseContainer::RemoveData(Int32 id) {
  auto guard = Lock();
  const size_t i = FindSlotLocked(id);
  if (i >= _entries.size()) return false;
  // Erasing the same slot from both lists keeps them matched. Later entries move down one index,
  // and a further entry with the same id remains and becomes the one found.
  _entries.erase(_entries.begin() + std::ptrdiff_t(i));
  _ids.erase(_ids.begin() + std::ptrdiff_t(i));
  return true;
}

// Overwrites the first entry with this id in place, keeping its position, and appends only when
// the id is absent.
GeData* BaseContainer::SetData(Int32 id, const GeData& data) {
  auto guard = Lock();
  const size_t i = FindSlotLocked(id);
  if (i < _entries.size()) {
    _entries[i].second = data;
    return &_entries[i].second;
  }
  return AppendLocked(id, data);
}

// Appends even if the id exists. The earlier entry still answers lookups by id; the new one is
// reached by index or through the returned pointer.
GeData* BaseContainer::InsData(Int32 id, const GeData& data) {
  auto guard = Lock();
  return AppendLocked(id, data);
}

GeData* BaseContainer::InsData(Int32 id, GeData&& data) {
  auto guard = Lock();
  return AppendLocked(id, std::move(data));
}

Int32 BaseContainer::GetIndexId(Int32 index) const {
  auto guard = Lock();
  if (index < 0 || size_t(index) >= _entries.size()) return NOTOK;
  return _entries[size_t(index)].first;
}

const GeData* BaseContainer::GetIndexData(Int32 index) const {
  auto guard = Lock();
  if (index < 0 || size_t(index) >= _entries.size()) return nullptr;
  return &_entries[size_t(index)].second;
}

namespace {
// Numeric getters accept any of these three types, so a real can be read as an integer; an entry
// of another type yields the caller's default.
bool IsNumber(Int32 t) { return t == DA_LONG || t == DA_LLONG || t == DA_REAL; }
} // namespace

Int32 BaseContainer::GetInt32(Int32 id, Int32 def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d && IsNumber(d->GetType()) ? d->GetInt32() : def;
}
Int64 BaseContainer::GetInt64(Int32 id, Int64 def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d && IsNumber(d->GetType()) ? d->GetInt64() : def;
}
Float BaseContainer::GetFloat(Int32 id, Float def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d && IsNumber(d->GetType()) ? d->GetFloat() : def;
}
Bool BaseContainer::GetBool(Int32 id, Bool def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  if (!d || !IsNumber(d->GetType())) return def;
  // Reals are tested as reals, so 0.5 counts as true.
  return d->GetType() == DA_REAL ? d->GetFloat() != 0.0 : d->GetInt64() != 0;
}
Vector BaseContainer::GetVector(Int32 id, const Vector& def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d && d->GetType() == DA_VECTOR ? d->GetVector() : def;
}
Matrix BaseContainer::GetMatrix(Int32 id, const Matrix& def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d && d->GetType() == DA_MATRIX ? d->GetMatrix() : def;
}
String BaseContainer::GetString(Int32 id, const String& def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d && d->GetType() == DA_STRING ? d->GetString() : def;
}
Filename BaseContainer::GetFilename(Int32 id, const Filename& def) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  if (!d) return def;
  if (d->GetType() == DA_FILENAME) return d->GetFilename();
  // A plain string is accepted as a path too.
  if (d->GetType() == DA_STRING) return Filename(d->GetString());
  return def;
}
BaseContainer BaseContainer::GetContainer(Int32 id) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  // Returns a copy, so changes to it don't reach the stored container; GetContainerInstance gives
  // access to that one.
  return d && d->GetContainer() ? *d->GetContainer() : BaseContainer();
}
BaseContainer* BaseContainer::GetContainerInstance(Int32 id) {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d ? d->GetContainer() : nullptr;
}
const BaseContainer* BaseContainer::GetContainerInstance(Int32 id) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d ? d->GetContainer() : nullptr;
}
BaseList2D* BaseContainer::GetLink(Int32 id, const BaseDocument* doc, Int32 instanceOf) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d ? d->GetLink(doc, instanceOf) : nullptr;
}
const CustomDataType* BaseContainer::GetCustomDataType(Int32 id, Int32 type) const {
  auto guard = Lock();
  const GeData* d = FindLocked(id);
  return d ? d->GetCustomDataType(type) : nullptr;
}

void BaseContainer::SetLink(Int32 id, BaseList2D* node) {
  BaseLink link;
  link.SetLink(node);
  GeData d;
  d.SetBaseLink(link);
  // SetData does the locking and replaces an existing entry. A null node still stores an entry
  // under the id.
  SetData(id, d);
}

} // namespace cinema
