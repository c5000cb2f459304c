// The values a scene stores against what their nodes take: defaults, descriptions' ranges,
// the order of a range's ends, and the pixels a picture can hold.
#include <cinema/description.h>
#include <cinema/objects.h>

#include "../gui/description_keys.h"
#include "../image/codecs.h"
#include "object_defaults.h"
#include "scene_file_parts.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cinema::scenefile {

namespace {

bool KeepsStored(const DescriptionParameter& p) { return p.settings.GetBool(hostgui::kDescKeepStored); }
bool TakesNearest(const DescriptionParameter& p) { return p.settings.GetBool(hostgui::kDescNearest); }
bool NodeChecks(const DescriptionParameter& p) { return p.settings.GetBool(hostgui::kDescNodeChecks); }

// The labels of the host's own nodes' parameters, which have no description resource.
struct HostLabel {
  Int32 type, id;
  const char* label;
};
constexpr HostLabel kHostLabels[] = {
    {Onull, NULLOBJECT_DISPLAY, "Display"},
    {Onull, NULLOBJECT_RADIUS, "Radius"},
    {Onull, NULLOBJECT_ORIENTATION, "Orientation"},
    {Ocube, PRIM_CUBE_LEN, "Size"},
    {Ocamera, CAMERA_FOCAL_LENGTH, "Focal length"},
    {Ocamera, CAMERA_APERTURE, "Sensor size"},
    {Ocamera, CAMERA_FILM_OFFSET_X, "Film offset X"},
    {Ocamera, CAMERA_FILM_OFFSET_Y, "Film offset Y"},
    {Ocamera, CAMERA_NEAR_CLIP, "Near clipping"},
    {Ocamera, CAMERA_NEAR_CLIP_ENABLE, "Near clipping on"},
    {Olight, LIGHT_COLOR, "Colour"},
    {Olight, LIGHT_BRIGHTNESS, "Intensity"},
    {Olight, LIGHT_TYPE, "Type"},
    {Olight, LIGHT_SHADOW_TYPE, "Shadow"},
    {Olight, LIGHT_INNER_ANGLE, "Inner angle"},
    {Olight, LIGHT_OUTER_ANGLE, "Outer angle"},
    {Olight, LIGHT_ASPECT_RATIO, "Aspect ratio"},
    {Olight, LIGHT_EXCLUSION_LIST, "Objects included or excluded"},
    {Olight, LIGHT_EXCLUSION_MODE, "Include or exclude"},
    {Ttexture, TEXTURETAG_PROJECTION, "Projection"},
    {Ttexture, TEXTURETAG_SIDE, "Side"},
    {Ttexture, TEXTURETAG_RESTRICTION, "Selection"},
    {Ttexture, TEXTURETAG_SEAMLESS, "Seamless"},
    {Ttexture, TEXTURETAG_TILE, "Tile"},
    {Ttexture, TEXTURETAG_MATERIAL, "Material"},
    {Ttexture, TEXTURETAG_CAMERA, "Camera"},
    {Ttexture, TEXTURETAG_ASPECT, "Aspect ratio"},
    {Ttexture, TEXTURETAG_LENGTH_U, "Length U"},
    {Rbase, RDATA_ANTIALIASING, "Anti-aliasing"},
    {Rbase, RDATA_XRES, "Width"},
    {Rbase, RDATA_YRES, "Height"},
    {Rbase, RDATA_RENDERENGINE, "Renderer"},
    {Rbase, RDATA_RESOLUTION_PRESET, "Resolution preset"},
    {Rbase, RDATA_FILMASPECT, "Film aspect"},
    {Rbase, RDATA_PIXELASPECT, "Pixel aspect"},
};

} // namespace

std::string ValueLimits::FieldName(const BaseList2D* node, Int32 id) {
  if (const DescriptionParameter* p = Parameter(node, id); p && !p->label.GetUtf8().empty()) return p->label.GetUtf8();
  for (const HostLabel& h : kHostLabels)
    if (h.type == node->GetType() && h.id == id) return h.label;
  return "parameter " + std::to_string(id);
}

std::string ValueLimits::FieldName(const BaseList2D* node, const std::vector<Int32>& path) {
  if (path.empty()) return "a value";
  std::string name = FieldName(node, path.front());
  // Within a container value, by the ids a description does not name: the first few, as
  // the load's other lists, and how many more levels it lies below them.
  constexpr size_t kNamedLevels = 8;
  const size_t named = std::min(path.size() - 1, kNamedLevels);
  for (size_t i = 1; i <= named; ++i) name += (i == 1 ? ", entry " : " > ") + std::to_string(path[i]);
  if (const size_t more = path.size() - 1 - named; more > 0)
    name += " and " + std::to_string(more) + (more == 1 ? " more level" : " more levels");
  return name;
}

bool Finite(const GeData& d) {
  switch (d.GetType()) {
    case DA_REAL: return std::isfinite(d.GetFloat());
    case DA_VECTOR: {
      const Vector v = d.GetVector();
      return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
    case DA_MATRIX: {
      const Matrix m = d.GetMatrix();
      for (const Vector& v : {m.off, m.v1, m.v2, m.v3})
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
      return true;
    }
    default: return true;
  }
}

const DescriptionParameter* ValueLimits::Parameter(const BaseList2D* node, Int32 id) {
  if (!last_ || lastType_ != node->GetType()) {
    auto it = descriptions_.find(node->GetType());
    if (it == descriptions_.end()) {
      it = descriptions_.emplace(node->GetType(), Described()).first;
      Described& d = it->second;
      const std::vector<DescriptionParameter>* parameters = nullptr;
      if (d.description.LoadDescription(node->GetType())) parameters = &d.description.GetParameters();
      else if (node->GetType() == Rbase) parameters = &RenderDataParameters();
      if (parameters)
        for (const DescriptionParameter& p : *parameters) {
          d.byId.emplace_back(p.id, &p);
          if (p.notBelow) d.bounded.push_back(&p);
        }
      std::stable_sort(d.byId.begin(), d.byId.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    lastType_ = node->GetType();
    last_ = &it->second;
  }
  auto p = std::lower_bound(last_->byId.begin(), last_->byId.end(), id, [](const auto& e, Int32 v) { return e.first < v; });
  return p != last_->byId.end() && p->first == id ? p->second : nullptr;
}

ValueLimits::Defaults::Defaults(const BaseContainer& bc) {
  byId.reserve(size_t(bc.GetCount()));
  bc.ForEachEntry([&](Int32 id, const GeData& d) {
    if (!d.IsNil()) byId.emplace_back(id, &d);
    return true;
  });
  std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const GeData* ValueLimits::Defaults::Find(Int32 id) const {
  auto it = std::lower_bound(byId.begin(), byId.end(), id, [](const auto& e, Int32 v) { return e.first < v; });
  return it != byId.end() && it->first == id ? it->second : nullptr;
}

// A stored value the node cannot use becomes its default (or goes, without one).
void ValueLimits::Substitute(BaseContainer& bc, const Defaults& defaults, Int32 id, const BaseList2D* owner,
                             const std::string& why) {
  const GeData* d = defaults.Find(id);
  if (d) bc.SetData(id, *d);
  else bc.RemoveData(id);
  report_.Replace(Describe(owner) + " " + FieldName(owner, id) + " (" + why + ")");
}


// Checks one top-level value against the node's default and description.
void ValueLimits::CheckValue(BaseContainer& bc, const Defaults& defaults, Int32 id, const GeData* d, const BaseList2D* owner) {
  if (!d) return;
  const GeData* def = defaults.Find(id);
  const bool wrongType = def && def->GetType() != d->GetType();
  const DescriptionParameter* p = Parameter(owner, id);
  // Its node says what it makes of the value: told here too, it would be told twice.
  if (p && NodeChecks(*p) && !wrongType) return;
  if (!Finite(*d)) return Substitute(bc, defaults, id, owner, "not a finite number");
  if (wrongType) return Substitute(bc, defaults, id, owner, "of the wrong type");
  if (!p || (d->GetType() != DA_REAL && d->GetType() != DA_LONG && d->GetType() != DA_VECTOR)) return;
  // Parameters without a range still hold numbers a computation can square.
  const Float lo = p->hasRange ? p->min : -kLargestParameter;
  const Float hi = p->hasRange ? p->max : kLargestParameter;
  auto outside = [&](Float v) { return v < lo || v > hi; };
  bool bad = false;
  if (d->GetType() == DA_REAL) bad = outside(d->GetFloat());
  else if (d->GetType() == DA_LONG) bad = p->hasRange && outside(Float(d->GetInt32()));
  else bad = outside(d->GetVector().x) || outside(d->GetVector().y) || outside(d->GetVector().z);
  if (!bad) return;
  if (KeepsStored(*p)) return report_.Keep(Describe(owner) + " " + FieldName(owner, id) + " (out of range)");
  if (def && def->GetType() == d->GetType() && Finite(*def) && !TakesNearest(*p)) {
    bc.SetData(id, *def);
  } else if (d->GetType() == DA_REAL) {
    bc.SetFloat(id, std::clamp(d->GetFloat(), lo, hi));
  } else if (d->GetType() == DA_LONG) {
    bc.SetInt32(id, Int32(std::clamp(Float(d->GetInt32()), lo, hi)));
  } else {
    const Vector v = d->GetVector();
    bc.SetVector(id, Vector(std::clamp(v.x, lo, hi), std::clamp(v.y, lo, hi), std::clamp(v.z, lo, hi)));
  }
  report_.Replace(Describe(owner) + " " + FieldName(owner, id) +
                  (TakesNearest(*p) ? " (out of range: the nearest setting)" : " (out of range)"));
}

// A value below the parameter it may not be below (a range's maximum under its minimum)
// becomes its default, or that parameter's value when the default is below it too.
void ValueLimits::CheckOrder(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner) {
  Parameter(owner, 0);  // loads the owner's description
  if (!last_) return;
  for (const DescriptionParameter* p : last_->bounded) {
    const GeData* value = bc.GetDataPointer(p->id);
    const GeData* floor = bc.GetDataPointer(p->notBelow);
    if (!value || !floor) continue;
    const auto number = [](const GeData& d) -> std::optional<Float> {
      if (d.GetType() == DA_REAL) return d.GetFloat();
      if (d.GetType() == DA_LONG) return Float(d.GetInt32());
      return std::nullopt;
    };
    const std::optional<Float> v = number(*value), lo = number(*floor);
    if (!v || !lo || *v >= *lo) continue;
    const std::string what = Describe(owner) + " " + FieldName(owner, p->id) + " (below " + FieldName(owner, p->notBelow) + ")";
    if (KeepsStored(*p)) {
      report_.Keep(what);
      continue;
    }
    const GeData* def = defaults.Find(p->id);
    const std::optional<Float> d = def && def->GetType() == value->GetType() ? number(*def) : std::nullopt;
    if (d && *d >= *lo) bc.SetData(p->id, *def);
    else if (value->GetType() == DA_REAL) bc.SetFloat(p->id, *lo);
    else bc.SetInt32(p->id, Int32(std::ceil(*lo)));
    report_.Replace(what);
  }
}

// Each side of a render's resolution may be in range while the picture holds more
// pixels than any picture can: both sides then go back to their defaults.
void ValueLimits::CheckPicture(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner) {
  const GeData* w = bc.GetDataPointer(RDATA_XRES);
  const GeData* h = bc.GetDataPointer(RDATA_YRES);
  if (!w || !h || w->GetType() != DA_LONG || h->GetType() != DA_LONG) return;
  const Int32 x = w->GetInt32(), y = h->GetInt32();
  if (x < 1 || y < 1 || hostimg::SizeAcceptable(std::uint64_t(x), std::uint64_t(y))) return;
  for (Int32 id : {RDATA_XRES, RDATA_YRES})
    Substitute(bc, defaults, id, owner, "more pixels than a picture holds");
}

void ValueLimits::Check(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner,
                        const std::vector<Int32>& unreadable) {
  // By index; a value without a default leaves, and the next takes its place.
  for (Int32 i = 0, count = bc.GetCount(); i < count;) {
    CheckValue(bc, defaults, bc.GetIndexId(i), bc.GetIndexData(i), owner);
    const Int32 now = bc.GetCount();
    if (now == count) ++i;
    else count = now;
  }
  for (Int32 id : unreadable)
    if (const GeData* d = defaults.Find(id)) bc.SetData(id, *d);
  CheckOrder(bc, defaults, owner);
  if (owner->GetType() == Rbase) CheckPicture(bc, defaults, owner);
}

} // namespace cinema::scenefile
