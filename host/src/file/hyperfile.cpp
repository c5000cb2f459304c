/*
 * Stores typed values as a byte stream in which each value is led by a one-byte tag, and reads
 * them back in the same order. Writes append to _bytes and reads advance _pos; a file is loaded
 * whole by Open and stored whole by Close. PutRaw and TakeRaw refuse to work once an error is set,
 * so a chain of calls stops at its first failure and Close reports it. Containers and generic data
 * are built from the same typed calls and recurse into each other.
 */
#include <cinema/basecontainer.h>
#include <cinema/baselist.h>
#include <cinema/files.h>

#include "hyperfile_access.h"
#include "../system/vfs.h"
#include "plugin/registry.h"

#include <cstring>

namespace cinema {

namespace {
// These numbers are stored in the stream, so existing ones must keep their values; inserting a tag
// in the middle would make older data unreadable.
enum Tag : UChar {
  T_INT32 = 1, T_INT64, T_FLOAT, T_BOOL, T_VECTOR, T_MATRIX, T_STRING, T_FILENAME, T_CONTAINER, T_MEMORY, T_DATA,
};
constexpr char kMagic[4] = {'B', 'W', 'H', 'F'};
// Bounds the recursion on both sides. The outermost container has depth 0 and the test is "greater
// than", so 65 nested levels pass and the next one fails.
constexpr Int32 kMaxDepth = 64;
} // namespace

HyperFile* HyperFile::Alloc() { return new (std::nothrow) HyperFile(); }
void HyperFile::Free(HyperFile*& hf) {
  delete hf;
  hf = nullptr;
}

Bool HyperFile::Open(Int32 ident, const Filename& name, FILEOPEN mode, FILEDIALOG) {
  _bytes.clear();
  _pos = 0;
  _error = FILEERROR::NONE;
  _target = name;
  _ident = ident;
  if (mode == FILEOPEN::WRITE) {
    _writing = true;
    // Both flags must be set before the header is put, since PutRaw refuses otherwise. The target
    // itself is not touched until Close.
    _open = true;
    PutRaw(kMagic, 4);
    PutRaw(&ident, 4);
    return true;
  }
  _writing = false;
  std::vector<char> data;
  if (!hostfs::ReadAll(name, data)) {
    _error = FILEERROR::OPEN;
    return false;
  }
  _bytes = std::move(data);
  // TakeRaw needs an open stream, so it is opened for the header check and closed again if the
  // magic or the ident does not match.
  _open = true;
  char magic[4];
  Int32 stored = 0;
  if (!TakeRaw(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !TakeRaw(&stored, 4) || stored != ident) {
    _error = FILEERROR::WRONG_VALUE;
    _open = false;
    return false;
  }
  return true;
}

Bool HyperFile::Close() {
  if (!_open) return false;
  _open = false;
  // A memory stream has an empty target, so nothing is stored and its bytes stay in _bytes. With a
  // target, a stream that met an error is not stored, which leaves the previous content in place.
  if (_writing && !_target.IsEmpty()) {
    if (_error != FILEERROR::NONE) return false;
    if (!hostfs::WriteAll(_target, _bytes)) {
      _error = FILEERROR::CLOSE;
      return false;
    }
  }
  return _error == FILEERROR::NONE;
}

void HyperFile::OpenMemoryRead(std::vector<char> bytes) {
  _bytes = std::move(bytes);
  _pos = 0;
  // Unlike Open, no magic or ident is expected: the first byte is already the tag of a value.
  // OpenMemoryWrite likewise puts no header.
  _writing = false;
  _open = true;
  _error = FILEERROR::NONE;
  _target = Filename();
}

void HyperFile::OpenMemoryWrite() {
  _bytes.clear();
  _pos = 0;
  _writing = true;
  _open = true;
  _error = FILEERROR::NONE;
  _target = Filename();
}

Bool HyperFile::PutRaw(const void* data, Int len) {
  if (!_open || !_writing || _error != FILEERROR::NONE) return false;
  if (_bytes.size() + size_t(len) > hostfs::kMaxFileBytes) { SetError(FILEERROR::OUTOFMEMORY); return false; }
  const char* p = static_cast<const char*>(data);
  _bytes.insert(_bytes.end(), p, p + len);
  return true;
}

Bool HyperFile::TakeRaw(void* data, Int len) {
  if (!_open || _writing || _error != FILEERROR::NONE) return false;
  // With 10 bytes and position 8, a request for 4 fails and the position stays at 8, as nothing is
  // copied in part.
  if (len < 0 || _pos + len > static_cast<Int>(_bytes.size())) {
    SetError(FILEERROR::READ);
    return false;
  }
  if (len > 0) std::memcpy(data, _bytes.data() + _pos, static_cast<size_t>(len));
  _pos += len;
  return true;
}

// Every typed call spends one unit of the injected budget.
static Bool Spend(HyperFile& hf, Int& budget) {
  // Zero means used up and a negative budget means no limit. With a budget of 2, two typed calls
  // pass and the third sets INVALID.
  if (budget == 0) {
    hf.SetError(FILEERROR::INVALID);
    return false;
  }
  if (budget > 0) --budget;
  return true;
}

Bool HyperFile::Put(UChar tag, const void* data, Int len) {
  if (!Spend(*this, _budget)) return false;
  // An Int32 takes 5 bytes: the tag, then the value in the machine's own byte order. Containers
  // pass no data and length 0 to put a bare tag.
  return PutRaw(&tag, 1) && PutRaw(data, len);
}

Bool HyperFile::TakeTag(UChar tag) {
  if (!Spend(*this, _budget)) return false;
  UChar got = 0;
  if (!TakeRaw(&got, 1)) return false;
  // Values must be read in the order and with the types they were written. The tag byte is already
  // consumed here, so a mismatch cannot be retried as another type.
  if (got != tag) {
    SetError(FILEERROR::WRONG_VALUE);
    return false;
  }
  return true;
}

Bool HyperFile::Take(UChar tag, void* data, Int len) { return TakeTag(tag) && TakeRaw(data, len); }

Bool HyperFile::WriteInt32(Int32 v) { return Put(T_INT32, &v, 4); }
Bool HyperFile::WriteInt64(Int64 v) { return Put(T_INT64, &v, 8); }
Bool HyperFile::WriteFloat(Float v) { return Put(T_FLOAT, &v, 8); }
Bool HyperFile::WriteBool(Bool v) { UChar b = v ? 1 : 0; return Put(T_BOOL, &b, 1); }
Bool HyperFile::WriteVector(const Vector& v) { Float a[3] = {v.x, v.y, v.z}; return Put(T_VECTOR, a, sizeof a); }
Bool HyperFile::WriteMatrix(const Matrix& m) {
  // The offset comes first, then the three axes; ReadMatrix relies on this order.
  Float a[12] = {m.off.x, m.off.y, m.off.z, m.v1.x, m.v1.y, m.v1.z, m.v2.x, m.v2.y, m.v2.z, m.v3.x, m.v3.y, m.v3.z};
  return Put(T_MATRIX, a, sizeof a);
}
// A value of variable size: its byte count, then the bytes.
Bool HyperFile::PutSized(UChar tag, const void* data, Int count) {
  // The count is stored in 32 bits, so a larger one is refused before it could be cut short.
  if (count < 0 || count > Int(UINT32_MAX) || (!data && count > 0)) { SetError(FILEERROR::WRITE); return false; }
  const UInt32 n = static_cast<UInt32>(count);
  // "abc" takes 8 bytes: the tag, a 4-byte count of 3, then the text. The payload goes through
  // PutRaw, so the whole value costs one budget unit.
  return Put(tag, &n, 4) && PutRaw(data, count);
}
Bool HyperFile::TakeSized(UChar tag, std::vector<char>& out) {
  UInt32 n = 0;
  if (!Take(tag, &n, 4)) return false;
  // Checked before anything is made, so a damaged count cannot ask for a huge buffer.
  if (Int(n) > static_cast<Int>(_bytes.size()) - _pos) { SetError(FILEERROR::READ); return false; }
  out.resize(n);
  return TakeRaw(out.data(), Int(n));
}

Bool HyperFile::WriteString(const String& v) { return PutSized(T_STRING, v.GetUtf8().data(), Int(v.GetUtf8().size())); }
Bool HyperFile::WriteFilename(const Filename& v) {
  const std::string s = v.GetString().GetUtf8();
  return PutSized(T_FILENAME, s.data(), Int(s.size()));
}
Bool HyperFile::WriteMemory(const void* data, Int count) { return PutSized(T_MEMORY, data, count); }

// As in the other readers, the value lands in a local first: a failed read leaves *v unchanged,
// and a null v skips the value.
Bool HyperFile::ReadInt32(Int32* v) { Int32 x; if (!Take(T_INT32, &x, 4)) return false; if (v) *v = x; return true; }
Bool HyperFile::ReadInt64(Int64* v) { Int64 x; if (!Take(T_INT64, &x, 8)) return false; if (v) *v = x; return true; }
Bool HyperFile::ReadFloat(Float* v) { Float x; if (!Take(T_FLOAT, &x, 8)) return false; if (v) *v = x; return true; }
Bool HyperFile::ReadBool(Bool* v) {
  UChar b;
  if (!Take(T_BOOL, &b, 1)) return false;
  if (v) *v = b != 0;
  return true;
}
Bool HyperFile::ReadVector(Vector* v) {
  Float a[3];
  if (!Take(T_VECTOR, a, sizeof a)) return false;
  if (v) *v = Vector(a[0], a[1], a[2]);
  return true;
}
Bool HyperFile::ReadMatrix(Matrix* v) {
  Float a[12];
  if (!Take(T_MATRIX, a, sizeof a)) return false;
  if (v) *v = Matrix({a[0], a[1], a[2]}, {a[3], a[4], a[5]}, {a[6], a[7], a[8]}, {a[9], a[10], a[11]});
  return true;
}

Bool HyperFile::ReadString(String* v) {
  std::vector<char> s;
  if (!TakeSized(T_STRING, s)) return false;
  if (v) *v = String(std::string_view(s.data(), s.size()));
  return true;
}
Bool HyperFile::ReadFilename(Filename* v) {
  std::vector<char> s;
  if (!TakeSized(T_FILENAME, s)) return false;
  if (v) *v = Filename(String(std::string_view(s.data(), s.size())));
  return true;
}
Bool HyperFile::ReadMemory(std::vector<char>* v) {
  std::vector<char> s;
  if (!TakeSized(T_MEMORY, s)) return false;
  if (v) *v = std::move(s);
  return true;
}

namespace {
// Declared ahead because containers hold data and data can hold containers.
Bool WriteDataBody(HyperFile& hf, const GeData& d, Int32 depth);
Bool ReadDataBody(HyperFile& hf, GeData& d, Int32 depth);

Bool WriteContainerBody(HyperFile& hf, const BaseContainer& bc, Int32 depth) {
  if (depth > kMaxDepth) { hf.SetError(FILEERROR::WRITE); return false; }
  // Layout is id, count, then a key and a data body per entry. The count is fixed up front, so
  // each entry has to write a body, even if only DA_NIL.
  if (!hf.WriteInt32(bc.GetId()) || !hf.WriteInt32(bc.GetCount())) return false;
  for (Int32 i = 0; i < bc.GetCount(); ++i) {
    if (!hf.WriteInt32(bc.GetIndexId(i)) || !WriteDataBody(hf, *bc.GetIndexData(i), depth + 1)) return false;
  }
  return true;
}

Bool ReadContainerBody(HyperFile& hf, BaseContainer& bc, Int32 depth) {
  if (depth > kMaxDepth) { hf.SetError(FILEERROR::READ); return false; }
  Int32 id = 0, count = 0;
  if (!hf.ReadInt32(&id) || !hf.ReadInt32(&count)) return false;
  // A count that is too high needs no check of its own: nothing is reserved for it, and the loop
  // ends when a read runs out of bytes.
  if (count < 0) { hf.SetError(FILEERROR::WRONG_VALUE); return false; }
  BaseContainer out(id);
  for (Int32 i = 0; i < count; ++i) {
    Int32 key = 0;
    GeData d;
    if (!hf.ReadInt32(&key) || !ReadDataBody(hf, d, depth + 1)) return false;
    out.InsData(key, d);
  }
  // Entries are gathered in out, so bc keeps its old content if one of them fails.
  bc = std::move(out);
  return true;
}

Bool WriteDataBody(HyperFile& hf, const GeData& d, Int32 depth) {
  // A body is the type id followed by the value. An entry holding one DA_LONG thus takes three
  // typed calls: key, type and value.
  const Int32 type = d.GetType();
  switch (type) {
    case DA_NIL: return hf.WriteInt32(DA_NIL);
    case DA_LONG: return hf.WriteInt32(type) && hf.WriteInt32(d.GetInt32());
    case DA_LLONG: return hf.WriteInt32(type) && hf.WriteInt64(d.GetInt64());
    case DA_REAL: return hf.WriteInt32(type) && hf.WriteFloat(d.GetFloat());
    case DA_VECTOR: return hf.WriteInt32(type) && hf.WriteVector(d.GetVector());
    case DA_MATRIX: return hf.WriteInt32(type) && hf.WriteMatrix(d.GetMatrix());
    case DA_STRING: return hf.WriteInt32(type) && hf.WriteString(d.GetString());
    case DA_FILENAME: return hf.WriteInt32(type) && hf.WriteFilename(d.GetFilename());
    // The depth is passed on unchanged, as WriteContainerBody already added one for the entry.
    case DA_CONTAINER: return hf.WriteInt32(type) && WriteContainerBody(hf, *d.GetContainer(), depth);
    case DA_ALIASLINK: return hf.WriteInt32(DA_NIL);  // links are re-made by the document, not stored here
    default: {
      CustomDataTypeClass* cls = FindCustomDataTypePlugin(type);
      const CustomDataType* rec = d.GetCustomDataType(type);
      // Without a registered class or a record there is nothing to write the value with, so the
      // entry keeps its key and reads back as empty.
      if (!cls || !rec) return hf.WriteInt32(DA_NIL);
      return hf.WriteInt32(type) && cls->WriteData(rec, &hf);
    }
  }
}

Bool ReadDataBody(HyperFile& hf, GeData& d, Int32 depth) {
  Int32 type = 0;
  if (!hf.ReadInt32(&type)) return false;
  switch (type) {
    case DA_NIL: d = GeData(); return true;
    case DA_LONG: { Int32 v; if (!hf.ReadInt32(&v)) return false; d = GeData(v); return true; }
    case DA_LLONG: { Int64 v; if (!hf.ReadInt64(&v)) return false; d = GeData(v); return true; }
    case DA_REAL: { Float v; if (!hf.ReadFloat(&v)) return false; d = GeData(v); return true; }
    case DA_VECTOR: { Vector v; if (!hf.ReadVector(&v)) return false; d = GeData(v); return true; }
    case DA_MATRIX: { Matrix v; if (!hf.ReadMatrix(&v)) return false; d = GeData(v); return true; }
    case DA_STRING: { String v; if (!hf.ReadString(&v)) return false; d = GeData(v); return true; }
    case DA_FILENAME: { Filename v; if (!hf.ReadFilename(&v)) return false; d = GeData(v); return true; }
    case DA_CONTAINER: { BaseContainer v; if (!ReadContainerBody(hf, v, depth)) return false; d = GeData(v); return true; }
    default: {
      CustomDataTypeClass* cls = FindCustomDataTypePlugin(type);
      // An unknown type cannot be skipped, because only its class knows how many values follow.
      // The whole read fails instead.
      if (!cls) { hf.SetError(FILEERROR::WRONG_VALUE); return false; }
      CustomDataType* rec = cls->AllocData();
      if (!rec) { hf.SetError(FILEERROR::OUTOFMEMORY); return false; }
      const Bool ok = cls->ReadData(rec, &hf, hostreg::DataTypeDiskLevel(type)) && d.SetCustomDataType(type, *rec);
      // The record is only a carrier for SetCustomDataType and is freed here whether or not the
      // read succeeded.
      cls->FreeData(rec);
      // Set on the stream as well, so later reads stop even if the class reported failure without
      // an error.
      if (!ok) hf.SetError(FILEERROR::READ);
      return ok;
    }
  }
}
} // namespace

// The tag marks only the outermost container; nested ones are announced by their DA_CONTAINER type
// id.
Bool HyperFile::WriteContainer(const BaseContainer& v) { return Put(T_CONTAINER, nullptr, 0) && WriteContainerBody(*this, v, 0); }
Bool HyperFile::ReadContainer(BaseContainer* v) {
  BaseContainer bc;
  if (!TakeTag(T_CONTAINER) || !ReadContainerBody(*this, bc, 0)) return false;
  if (v) *v = bc;
  return true;
}
// Put with no bytes marks the start, and the body then states its own type, so ReadData can
// restore a value whose type the caller does not know.
Bool HyperFile::WriteData(const GeData& v) { return Put(T_DATA, nullptr, 0) && WriteDataBody(*this, v, 0); }
Bool HyperFile::ReadData(GeData* v) {
  GeData d;
  if (!TakeTag(T_DATA) || !ReadDataBody(*this, d, 0)) return false;
  if (v) *v = d;
  return true;
}

} // namespace cinema
