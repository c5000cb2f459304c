// GeData (a typed value), DescID, and the registry of custom data types.
#pragma once

#include <cinema/filename.h>
#include <cinema/types.h>

#include <memory>
#include <variant>
#include <vector>

namespace cinema {

class BaseContainer;
class BaseLink;
class BaseList2D;
class BaseDocument;
class HyperFile;
class AliasTrans;
class Description;

// Value kinds. Floats are kind 19, as descriptions name them; custom data types use
// their registered id as their kind.
enum : Int32 {
  DA_NIL = 0,
  DA_LONG = 2,
  DA_LLONG = 3,
  DA_VECTOR = 4,
  DA_MATRIX = 5,
  DA_STRING = 6,
  DA_FILENAME = 7,
  DA_CONTAINER = 8,
  DA_ALIASLINK = 9,
  DA_REAL = 19,
};
// Description element kinds.
enum : Int32 { DTYPE_GROUP = 1, DTYPE_REAL = 19 };

struct BWHOST_API DescLevel {
  Int32 id = 0;
  Int32 dtype = 0;
  Int32 creator = 0;
  DescLevel() = default;
  DescLevel(Int32 i) : id(i) {}
  DescLevel(Int32 i, Int32 t, Int32 c) : id(i), dtype(t), creator(c) {}
  Bool operator==(const DescLevel& o) const { return id == o.id && dtype == o.dtype && creator == o.creator; }
};

// A parameter address of one or more levels.
class BWHOST_API DescID {
public:
  DescID() = default;
  DescID(Int32 id) : _levels{DescLevel(id)} {}
  DescID(const DescLevel& a) : _levels{a} {}
  DescID(const DescLevel& a, const DescLevel& b) : _levels{a, b} {}
  DescID(const DescLevel& a, const DescLevel& b, const DescLevel& c) : _levels{a, b, c} {}
  Int32 GetDepth() const { return static_cast<Int32>(_levels.size()); }
  // A level beyond the depth reads as an empty level.
  const DescLevel& operator[](Int32 pos) const;
  void PushId(const DescLevel& level) { _levels.push_back(level); }
  Bool IsEmpty() const { return _levels.empty(); }
  Bool operator==(const DescID& o) const { return _levels == o._levels; }
  Bool operator!=(const DescID& o) const { return !(*this == o); }
private:
  std::vector<DescLevel> _levels;
};

// Base of every custom data record; its class (CustomDataTypeClass) is found by type id.
struct BWHOST_API CustomDataType {
  virtual ~CustomDataType() = default;
};

// A custom data type: allocation, copy, comparison and storage of its records.
class BWHOST_API CustomDataTypeClass {
public:
  virtual ~CustomDataTypeClass() = default;
  virtual Int32 GetId() = 0;
  virtual CustomDataType* AllocData() = 0;
  virtual void FreeData(CustomDataType* data) = 0;
  virtual Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans* aliastrans) = 0;
  virtual Int32 Compare(const CustomDataType* a, const CustomDataType* b) = 0;
  virtual Bool WriteData(const CustomDataType* data, HyperFile* hf) = 0;
  virtual Bool ReadData(CustomDataType* data, HyperFile* hf, Int32 level) = 0;
  virtual const Char* GetResourceSym() { return nullptr; }
  virtual Bool GetDescription(const CustomDataType*, Description&, Int32&, const BaseContainer&, Int32) { return false; }
};

// The class registered for a type id, or null.
BWHOST_API CustomDataTypeClass* FindCustomDataTypePlugin(Int32 type);

class BWHOST_API GeData {
public:
  GeData() = default;
  GeData(Int32 v) { SetInt32(v); }
  GeData(Int64 v) { SetInt64(v); }
  GeData(Float v) { SetFloat(v); }
  GeData(Bool v) { SetInt32(v ? 1 : 0); }
  GeData(const Vector& v) { SetVector(v); }
  GeData(const Matrix& v) { SetMatrix(v); }
  GeData(const String& v) { SetString(v); }
  GeData(const char* v) { SetString(String(v)); }
  GeData(const Filename& v) { SetFilename(v); }
  GeData(const BaseContainer& v);
  GeData(Int32 type, const CustomDataType& data);
  GeData(const GeData& other);
  GeData& operator=(const GeData& other);
  GeData(GeData&&) noexcept;
  GeData& operator=(GeData&&) noexcept;
  ~GeData();

  Int32 GetType() const;
  Bool IsNil() const { return GetType() == DA_NIL; }
  void Free();

  // Typed reads: a number of another kind converts, anything else answers 0 / empty.
  Int32 GetInt32() const;
  Int64 GetInt64() const;
  Float GetFloat() const;
  Bool GetBool() const { return GetType() == DA_REAL ? GetFloat() != 0.0 : GetInt64() != 0; }
  Vector GetVector() const;
  Matrix GetMatrix() const;
  String GetString() const;
  Filename GetFilename() const;
  BaseContainer* GetContainer() const;
  BaseLink* GetBaseLink() const;
  // Resolves a link entry in doc (any document when doc is null).
  BaseList2D* GetLink(const BaseDocument* doc, Int32 instanceOf = 0) const;
  // The record when this value is of that type, else null.
  CustomDataType* GetCustomDataType(Int32 type) const;

  void SetInt32(Int32 v);
  void SetInt64(Int64 v);
  void SetFloat(Float v);
  void SetVector(const Vector& v);
  void SetMatrix(const Matrix& v);
  void SetString(const String& v);
  void SetFilename(const Filename& v);
  void SetContainer(const BaseContainer& v);
  void SetBaseLink(const BaseLink& v);
  // Copies the record through its registered class; false when the type is unknown.
  Bool SetCustomDataType(Int32 type, const CustomDataType& data);

  Bool operator==(const GeData& other) const;
  Bool operator!=(const GeData& other) const { return !(*this == other); }

private:
  struct Custom;
  using Value = std::variant<std::monostate, Int32, Int64, Float, Vector, Matrix, String, Filename,
                             std::shared_ptr<BaseContainer>, std::shared_ptr<BaseLink>, std::shared_ptr<Custom>>;
  Value _value;
  void CopyFrom(const GeData& other);
};

} // namespace cinema
