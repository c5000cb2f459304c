// The gradient data type and its registration as a built-in type of the host.
#include <cinema/files.h>
#include <cinema/gradient.h>

#include "builtin_types.h"
#include "../scene/object_defaults.h"

#include <cinema/objects.h>

#include <algorithm>
#include <cmath>

namespace cinema {

// An index out of range gives a default knot, so a caller that must tell the difference checks
// GetKnotCount first.
GradientKnot Gradient::GetKnot(Int32 index) const {
  if (index < 0 || index >= GetKnotCount()) return {};
  return _knots[static_cast<size_t>(index)];
}

// Appends without sorting, so the returned index is the insertion position. Edits to _knots reach
// sampling only at the next InitRender.
Int32 Gradient::InsertKnot(const GradientKnot& knot) {
  _knots.push_back(knot);
  return GetKnotCount() - 1;
}

Bool Gradient::RemoveKnot(Int32 index) {
  if (index < 0 || index >= GetKnotCount()) return false;
  // Later knots move down by one, so indices held for them go stale: after removing knot 1, the
  // old knot 2 is knot 1.
  _knots.erase(_knots.begin() + index);
  return true;
}

Bool Gradient::SetData(Int32 id, const GeData& data) {
  if (id == GRADIENT_MODE) { _mode = data.GetInt32(); return true; }
  return false;
}

GeData Gradient::GetData(Int32 id) const {
  if (id == GRADIENT_MODE) return GeData(_mode);
  return {};
}

// Takes the sorted snapshot that CalcGradientPixel reads, leaving the order of _knots alone.
// Returns false when there are no knots.
Bool Gradient::InitRender(const InitRenderStruct& irs) {
  (void)irs;
  _render = _knots;
  // A stable sort keeps knots at equal positions in insertion order. Red and then blue, both at
  // 0.5, make a hard step from red to blue.
  std::stable_sort(_render.begin(), _render.end(), [](const GradientKnot& a, const GradientKnot& b) { return a.pos < b.pos; });
  _ready = !_render.empty();
  return _ready;
}

void Gradient::FreeRender() {
  _render.clear();
  _ready = false;
}

// Samples the snapshot: the end knots' colours hold beyond the ends, and between them two
// neighbours are mixed. Without a successful InitRender the result is a default vector.
Vector Gradient::CalcGradientPixel(Float pos) const {
  if (!_ready) return {};
  const GradientKnot& first = _render.front();
  const GradientKnot& last = _render.back();
  if (pos <= first.pos) return first.col * first.brightness;
  if (pos >= last.pos) return last.col * last.brightness;
  // For a pos strictly between the ends there are at least two knots, and the search stops at the
  // last one at the latest, leaving pos above a.pos and at most b.pos.
  size_t i = 1;
  while (i < _render.size() && _render[i].pos < pos) ++i;
  const GradientKnot& a = _render[i - 1];
  const GradientKnot& b = _render[i];
  const Float span = b.pos - a.pos;
  Float t = span > 0 ? (pos - a.pos) / span : 1.0;
  // Keeps the logarithm below finite and the exponent above zero, which a bias of 0 or 1 would
  // break.
  const Float bias = std::clamp(a.bias, 1e-4, 1.0 - 1e-4);
  // Bends t so that the middle of the span takes the value of bias: 0.25 gives the exponent 2, and
  // t = 0.5 becomes 0.25.
  if (bias != 0.5) t = std::pow(t, std::log(bias) / std::log(0.5));
  // The left knot decides the curve for the span. At t = 0.25 ease-in gives 0.0625, ease-out
  // 0.4375 and the default smooth curve 0.15625.
  switch (a.interpolation) {
    case GRADIENT_INTERPOLATION_NONE: t = 0; break;
    case GRADIENT_INTERPOLATION_LINEAR: break;
    case GRADIENT_INTERPOLATION_EASE_IN: t = t * t; break;
    case GRADIENT_INTERPOLATION_EASE_OUT: t = 1 - (1 - t) * (1 - t); break;
    default: t = t * t * (3 - 2 * t); break;
  }
  const Vector ca = a.col * a.brightness;
  const Vector cb = b.col * b.brightness;
  return ca + (cb - ca) * t;
}

// Compares knots in stored order, so the same knots inserted in another order count as different.
// The render snapshot plays no part.
Bool Gradient::operator==(const Gradient& other) const {
  if (_mode != other._mode || _knots.size() != other._knots.size()) return false;
  for (size_t i = 0; i < _knots.size(); ++i) {
    const GradientKnot& a = _knots[i];
    const GradientKnot& b = other._knots[i];
    if (a.col != b.col || a.brightness != b.brightness || a.pos != b.pos || a.bias != b.bias || a.index != b.index ||
        a.interpolation != b.interpolation)
      return false;
  }
  return true;
}

namespace {

// The casts here are unchecked: data passed in must be a Gradient.
class GradientClass : public CustomDataTypeClass {
public:
  Int32 GetId() override { return CUSTOMDATATYPE_GRADIENT; }
  CustomDataType* AllocData() override { return new Gradient(); }
  void FreeData(CustomDataType* data) override { delete static_cast<Gradient*>(data); }
  Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans*) override {
    if (!src || !dst) return false;
    *static_cast<Gradient*>(dst) = *static_cast<const Gradient*>(src);
    // The assignment also copied the render snapshot; dropping it means the copy needs its own
    // InitRender before sampling.
    static_cast<Gradient*>(dst)->FreeRender();
    return true;
  }
  // Only tells equal (0) from different (1); the result gives no sort order.
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    return *static_cast<const Gradient*>(a) == *static_cast<const Gradient*>(b) ? 0 : 1;
  }
  // Writes the mode, the knot count and then six fields per knot. ReadData takes them in the same
  // order, so both have to change together.
  Bool WriteData(const CustomDataType* data, HyperFile* hf) override {
    const auto* g = static_cast<const Gradient*>(data);
    if (!hf->WriteInt32(g->GetData(GRADIENT_MODE).GetInt32()) || !hf->WriteInt32(g->GetKnotCount()))
      return false;
    for (Int32 i = 0; i < g->GetKnotCount(); ++i) {
      const GradientKnot k = g->GetKnot(i);
      if (!hf->WriteVector(k.col) || !hf->WriteFloat(k.brightness) || !hf->WriteFloat(k.pos) ||
          !hf->WriteFloat(k.bias) || !hf->WriteInt32(k.index) || !hf->WriteInt32(k.interpolation))
        return false;
    }
    return true;
  }
  // Checks the header before touching the gradient, so a bad count leaves it unchanged. A read
  // that fails among the knots returns false with those read so far already inserted.
  Bool ReadData(CustomDataType* data, HyperFile* hf, Int32) override {
    auto* g = static_cast<Gradient*>(data);
    Int32 mode = 0, count = 0;
    if (!hf->ReadInt32(&mode) || !hf->ReadInt32(&count) || count < 0 ||
        count > 4096)
      return false;
    g->FlushKnots();
    g->SetData(GRADIENT_MODE, GeData(mode));
    for (Int32 i = 0; i < count; ++i) {
      GradientKnot k;
      if (!hf->ReadVector(&k.col) || !hf->ReadFloat(&k.brightness) || !hf->ReadFloat(&k.pos) ||
          !hf->ReadFloat(&k.bias) || !hf->ReadInt32(&k.index) || !hf->ReadInt32(&k.interpolation))
        return false;
      g->InsertKnot(k);
    }
    return true;
  }
};

} // namespace
} // namespace cinema

namespace hostbuiltin {

cinema::CustomDataTypeClass* FindBuiltinDataType(cinema::Int32 type) {
  // Created on the first call and not deleted, so values that still hold this class can free their
  // data late in the program. Callers share the one instance.
  static cinema::GradientClass* gradient = new cinema::GradientClass();
  if (type == cinema::CUSTOMDATATYPE_GRADIENT) return gradient;
  if (type == cinema::CUSTOMDATATYPE_INEXCLUDE_LIST) return cinema::InExcludeDataClass();
  return nullptr;
}

} // namespace hostbuiltin
