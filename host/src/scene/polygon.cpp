/*
 * Storage for polygon meshes, their UVW data and polygon selections, kept in std::vector members.
 * Creation reports failure as a null pointer. For copying, MakeEmpty supplies a blank object of
 * the same class, while CopyInto fills a destination of that class, its own arrays first and the
 * base class's part last. Selections stay sorted, which their binary searches depend on.
 */
#include <cinema/polygon.h>

#include <algorithm>
#include <new>

namespace cinema {

namespace {

// Vectors that fail to grow leave the object unchanged.
template <typename T>
bool TryResize(std::vector<T>& v, Int32 count) {
  // Tested before the cast, since a negative count would turn into a huge size_t.
  if (count < 0) return false;
  try {
    v.resize(size_t(count));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

} // namespace

// ---- PolygonObject ----

PolygonObject* PolygonObject::Alloc(Int32 pcnt, Int32 vcnt) {
  auto* op = new (std::nothrow) PolygonObject();
  if (!op) return nullptr;
  if (!op->ResizeObject(pcnt, vcnt)) {
    delete op;
    return nullptr;
  }
  return op;
}

// pcnt counts points and vcnt counts polygons. Both arrays are resized as copies and swapped in
// only once both have succeeded, so a failed polygon resize can't leave new points beside old
// polygons.
Bool PolygonObject::ResizeObject(Int32 pcnt, Int32 vcnt) {
  if (pcnt < 0 || vcnt < 0) return false;
  std::vector<Vector> points = _points;
  std::vector<CPolygon> polygons = _polygons;
  if (!TryResize(points, pcnt) || !TryResize(polygons, vcnt)) return false;
  _points.swap(points);
  _polygons.swap(polygons);
  SetDirty(DIRTYFLAGS::DATA);
  return true;
}

C4DAtom* PolygonObject::MakeEmpty() const { return new (std::nothrow) PolygonObject(); }

Bool PolygonObject::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = dynamic_cast<PolygonObject*>(dst);
  if (!d) return false;
  try {
    d->_points = _points;
    d->_polygons = _polygons;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return BaseObject::CopyInto(dst, flags, trn);
}

// ---- UVWTag ----

UVWTag* UVWTag::Alloc(Int32 count) {
  auto* tag = new (std::nothrow) UVWTag();
  if (!tag) return nullptr;
  if (!TryResize(tag->_uvw, count)) {
    delete tag;
    return nullptr;
  }
  return tag;
}

// With 4 entries, indices 0 to 3 are read; others give a value-initialised UVWStruct.
UVWStruct UVWTag::GetSlow(Int32 i) const {
  if (i < 0 || i >= GetDataCount()) return {};
  return _uvw[size_t(i)];
}

// An index out of range is ignored without a report.
void UVWTag::SetSlow(Int32 i, const UVWStruct& s) {
  if (i < 0 || i >= GetDataCount()) return;
  _uvw[size_t(i)] = s;
}

C4DAtom* UVWTag::MakeEmpty() const { return new (std::nothrow) UVWTag(); }

Bool UVWTag::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = dynamic_cast<UVWTag*>(dst);
  if (!d) return false;
  try {
    d->_uvw = _uvw;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return BaseTag::CopyInto(dst, flags, trn);
}

// ---- BaseSelect and SelectionTag ----

Bool BaseSelect::Select(Int32 i) {
  if (i < 0) return false;
  auto it = std::lower_bound(_selected.begin(), _selected.end(), i);
  // Inserting at the lower bound keeps order and uniqueness: with {2, 5}, adding 4 gives {2, 4,
  // 5}, and adding 5 changes nothing yet still returns true.
  if (it == _selected.end() || *it != i) _selected.insert(it, i);
  return true;
}

// False means i was not selected.
Bool BaseSelect::Deselect(Int32 i) {
  auto it = std::lower_bound(_selected.begin(), _selected.end(), i);
  if (it == _selected.end() || *it != i) return false;
  _selected.erase(it);
  return true;
}

Bool BaseSelect::IsSelected(Int32 i) const { return std::binary_search(_selected.begin(), _selected.end(), i); }

SelectionTag* SelectionTag::Alloc(Int32 type) {
  if (type != Tpolygonselection) return nullptr;
  return new (std::nothrow) SelectionTag(type);
}

// Passes on _type, so the blank tag matches its source.
C4DAtom* SelectionTag::MakeEmpty() const { return new (std::nothrow) SelectionTag(_type); }

Bool SelectionTag::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = dynamic_cast<SelectionTag*>(dst);
  if (!d) return false;
  d->_select = _select;
  return BaseTag::CopyInto(dst, flags, trn);
}

} // namespace cinema
