// Polygon objects and the tags that describe their surface: UVW coordinates and named
// polygon selections.
#pragma once

#include <cinema/scene.h>

#include <vector>

namespace cinema {

// Sent to an object after its points, polygons or tags were edited.
enum : Int32 { MSG_UPDATE = 5 };

// A quadrangle, or a triangle when c == d.
struct BWHOST_API CPolygon {
  Int32 a = 0;
  Int32 b = 0;
  Int32 c = 0;
  Int32 d = 0;
  CPolygon() = default;
  CPolygon(Int32 t_a, Int32 t_b, Int32 t_c) : a(t_a), b(t_b), c(t_c), d(t_c) {}
  CPolygon(Int32 t_a, Int32 t_b, Int32 t_c, Int32 t_d) : a(t_a), b(t_b), c(t_c), d(t_d) {}
  Bool IsTriangle() const { return c == d; }
  Bool operator==(const CPolygon& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};

// A mesh of points (scene units) and polygons indexing them.
class BWHOST_API PolygonObject : public BaseObject {
public:
  // Null for a negative count or when the arrays cannot be allocated.
  static PolygonObject* Alloc(Int32 pcnt, Int32 vcnt);
  Int32 GetPointCount() const { return static_cast<Int32>(_points.size()); }
  Int32 GetPolygonCount() const { return static_cast<Int32>(_polygons.size()); }
  // Null when the object has no points (or no polygons).
  const Vector* GetPointR() const { return _points.empty() ? nullptr : _points.data(); }
  Vector* GetPointW() { return _points.empty() ? nullptr : _points.data(); }
  const CPolygon* GetPolygonR() const { return _polygons.empty() ? nullptr : _polygons.data(); }
  CPolygon* GetPolygonW() { return _polygons.empty() ? nullptr : _polygons.data(); }
  // New counts; kept points and polygons stay, new ones are zero. False when out of memory.
  Bool ResizeObject(Int32 pcnt, Int32 vcnt);

protected:
  PolygonObject() : BaseObject(Opolygon) {}
  C4DAtom* MakeEmpty() const override;
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;

private:
  std::vector<Vector> _points;
  std::vector<CPolygon> _polygons;
};

// The UVW coordinates of one polygon's four corners.
struct BWHOST_API UVWStruct {
  Vector a, b, c, d;
};

// One UVWStruct per polygon of the object carrying it.
class BWHOST_API UVWTag : public BaseTag {
public:
  // Null for a negative count or when out of memory.
  static UVWTag* Alloc(Int32 count);
  Int32 GetDataCount() const { return static_cast<Int32>(_uvw.size()); }
  // Indices outside [0, count) read as zero and are not written.
  UVWStruct GetSlow(Int32 i) const;
  void SetSlow(Int32 i, const UVWStruct& s);

protected:
  UVWTag() : BaseTag(Tuvw) {}
  C4DAtom* MakeEmpty() const override;
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;

private:
  std::vector<UVWStruct> _uvw;
};

// A set of element indices.
class BWHOST_API BaseSelect {
public:
  Bool Select(Int32 i);
  Bool Deselect(Int32 i);
  void DeselectAll() { _selected.clear(); }
  Bool IsSelected(Int32 i) const;
  Int32 GetCount() const { return static_cast<Int32>(_selected.size()); }
  // Selected indices in ascending order.
  const std::vector<Int32>& GetIndices() const { return _selected; }

private:
  std::vector<Int32> _selected;
};

// A named selection (the tag's name) of points or polygons.
class BWHOST_API SelectionTag : public BaseTag {
public:
  // Tpolygonselection only; null for any other type.
  static SelectionTag* Alloc(Int32 type);
  const BaseSelect* GetBaseSelect() const { return &_select; }
  BaseSelect* GetWritableBaseSelect() { return &_select; }

protected:
  explicit SelectionTag(Int32 type) : BaseTag(type) {}
  C4DAtom* MakeEmpty() const override;
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;

private:
  BaseSelect _select;
};

} // namespace cinema
