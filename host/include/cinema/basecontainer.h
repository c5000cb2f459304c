// BaseContainer: typed values by 32-bit id, kept in insertion order.
#pragma once

#include <cinema/gedata.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace cinema {

class BWHOST_API BaseContainer {
public:
  explicit BaseContainer(Int32 id = 0) : _id(id) {}
  BaseContainer(const BaseContainer& other);
  BaseContainer& operator=(const BaseContainer& other);
  // Takes the id and entries; the source is left empty (its id kept) and usable.
  // Each keeps its own lock, as a copy does.
  BaseContainer(BaseContainer&& other) noexcept;
  BaseContainer& operator=(BaseContainer&& other) noexcept;
  ~BaseContainer();

  Int32 GetId() const { return _id; }
  void SetId(Int32 id) { _id = id; }
  Int32 GetCount() const;
  Bool IsEmpty() const { return GetCount() == 0; }
  void FlushAll();
  BaseContainer* GetClone() const { return new BaseContainer(*this); }
  void CopyTo(BaseContainer* dst) const { if (dst) *dst = *this; }
  // Same id, same entries in the same order with equal values.
  Bool operator==(const BaseContainer& other) const;
  Bool operator!=(const BaseContainer& other) const { return !(*this == other); }

  // Presence and kind of an entry (DA_NIL when absent).
  const GeData* GetDataPointer(Int32 id) const;
  GeData* GetDataPointer(Int32 id);
  Int32 FindIndex(Int32 id) const;
  Int32 GetType(Int32 id) const;
  GeData GetData(Int32 id) const;
  Bool RemoveData(Int32 id);
  // Replaces the value of id, or appends it.
  GeData* SetData(Int32 id, const GeData& data);
  // Appends another entry even when the id exists.
  GeData* InsData(Int32 id, const GeData& data);
  GeData* InsData(Int32 id, GeData&& data);

  // Enumeration in insertion order; the id is NOTOK (-1) past the end.
  Int32 GetIndexId(Int32 index) const;
  const GeData* GetIndexData(Int32 index) const;
  // Calls visit(id, data) for each entry in insertion order, under one lock, until it
  // returns false: reading many ids costs one walk over the compact id list, not one
  // lookup each.
  template <typename Visit>
  void ForEachEntry(Visit&& visit) const {
    auto guard = Lock();
    const Int32* ids = _ids.data();
    const std::pair<Int32, GeData>* entries = _entries.data();
    const size_t count = _ids.size();
    for (size_t i = 0; i < count; ++i)
      if (!visit(ids[i], static_cast<const GeData&>(entries[i].second))) return;
  }

  // Typed reads answer the caller's default for an absent entry or one of another
  // kind; numbers convert between integer, 64-bit integer, float and bool.
  Int32 GetInt32(Int32 id, Int32 def = 0) const;
  Int64 GetInt64(Int32 id, Int64 def = 0) const;
  Float GetFloat(Int32 id, Float def = 0.0) const;
  Bool GetBool(Int32 id, Bool def = false) const;
  Vector GetVector(Int32 id, const Vector& def = Vector()) const;
  Matrix GetMatrix(Int32 id, const Matrix& def = Matrix()) const;
  String GetString(Int32 id, const String& def = String()) const;
  Filename GetFilename(Int32 id, const Filename& def = Filename()) const;
  BaseContainer GetContainer(Int32 id) const;
  BaseContainer* GetContainerInstance(Int32 id);
  const BaseContainer* GetContainerInstance(Int32 id) const;
  BaseList2D* GetLink(Int32 id, const BaseDocument* doc, Int32 instanceOf = 0) const;
  const CustomDataType* GetCustomDataType(Int32 id, Int32 type) const;

  void SetInt32(Int32 id, Int32 v) { SetData(id, GeData(v)); }
  void SetInt64(Int32 id, Int64 v) { SetData(id, GeData(v)); }
  void SetFloat(Int32 id, Float v) { SetData(id, GeData(v)); }
  void SetBool(Int32 id, Bool v) { SetData(id, GeData(v)); }
  void SetVector(Int32 id, const Vector& v) { SetData(id, GeData(v)); }
  void SetMatrix(Int32 id, const Matrix& v) { SetData(id, GeData(v)); }
  void SetString(Int32 id, const String& v) { SetData(id, GeData(v)); }
  void SetFilename(Int32 id, const Filename& v) { SetData(id, GeData(v)); }
  void SetContainer(Int32 id, const BaseContainer& v) { SetData(id, GeData(v)); }
  void SetLink(Int32 id, BaseList2D* node);

  // A container whose reads and writes may come from several threads (world preferences).
  void MakeThreadSafe();

private:
  using Guard = std::unique_lock<std::recursive_mutex>;
  Guard Lock() const { return _guard ? Guard(*_guard) : Guard(); }
  const GeData* FindLocked(Int32 id) const;
  size_t FindSlotLocked(Int32 id) const;  // _entries.size() when absent
  GeData* AppendLocked(Int32 id, const GeData& data);
  GeData* AppendLocked(Int32 id, GeData&& data);

  Int32 _id = 0;
  std::vector<std::pair<Int32, GeData>> _entries;
  // The entries' ids, in the same order: lookups scan these few bytes, not the values.
  std::vector<Int32> _ids;
  std::shared_ptr<std::recursive_mutex> _guard;
};

enum : Int32 { NOTOK = -1 };

} // namespace cinema
