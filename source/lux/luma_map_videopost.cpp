// "Luma Map": the video post that colours a render by illuminance, and the settings it
// carries for the viewport heat map.
#include "lux/luma_map.h"
#include "ground/plugin_ids.h"
#include "lux/lux_measure.h"

#include "ground/plugin_registrations.h"

#include <cinema/gradient.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace cinema {

namespace {

// LumaMapReadSettings fills this many entries at steps of 1/255, so its first and last fall
// exactly on the two ends of the gradient. A change here needs the 255 there changed with it.
constexpr Int32 kTableSize = 256;
const Vector kGrey(0.5, 0.5, 0.5);

// Blends linearly between the two nearest entries. With 256 entries, t = 0.5 gives x = 127.5, so
// entries 127 and 128 count half each. Values outside 0 to 1 take the end colours.
Vector TableColour(const std::vector<Vector>& table, double t) {
  if (table.empty()) return kGrey;
  if (!(t > 0.0)) t = 0.0;  // NaN too
  if (t > 1.0) t = 1.0;
  const double x = double(table.size() - 1) * t;
  const size_t i = size_t(x);
  // At t = 1, i is already the last entry. The limit keeps j inside the table, and f is 0 there.
  const size_t j = std::min(i + 1, table.size() - 1);
  const double f = x - double(i);
  return table[i] * (1.0 - f) + table[j] * f;
}

// Zero and negative components give 0, since a negative base with a fractional power is no number.
// 0.5 becomes about 0.218.
Float Linearised(Float c) { return c > 0.0 ? std::pow(c, 2.2) : 0.0; }

// The lux all sources give one surface point; with occlusion, a source whose light the
// scene blocks on its way gives none. beams holds the sources made ready for the pass.
double SumLux(const LuxSceneSources& lights, const std::vector<kestrune::PreparedBeam>& beams, const Vector& pointCm,
              LuxSceneMeasure* occlusion, BaseDocument* doc) {
  const kestrune::Vector3D at{pointCm.x * 0.01, pointCm.y * 0.01, pointCm.z * 0.01};
  double sum = 0.0;
  // One index serves beams, lights.sources and lights.objects, so beams must keep the order of the
  // sources it was made from.
  for (size_t i = 0; i < beams.size(); ++i) {
    const auto [lit, lux] = LumaMapSampleBeam(beams[i], at);
    // Tested before the occlusion, so that no ray is cast for a source that adds nothing here.
    if (!lit || !(lux > 0.0)) continue;
    if (occlusion) {
      // The lens position goes back from metres to centimetres for the ray test. Handing over the
      // source's own object keeps the projector's meshes from blocking its light.
      const kestrune::Vector3D p = lights.sources[i].transform.GetPosition();
      if (occlusion->IsOccluded(doc, Vector(p.x * 100.0, p.y * 100.0, p.z * 100.0), pointCm, nullptr,
                                lights.objects[i]))
        continue;
    }
    sum += lux;
  }
  return LuxSane(sum);
}

} // namespace

Vector LumaMapSettings::Sample(double t) const { return TableColour(colourTable, t); }

std::pair<bool, double> LumaMapSampleBeam(const kestrune::ProjectorLightSource& source,
                                          const kestrune::Vector3D& point) {
  double lux = 0.0, distance = 0.0;
  if (!kestrune::IlluminanceAtPoint(source, point, lux, distance)) return {false, 0.0};
  // A reading that is no finite number counts as unlit, or it would spoil the sum over all
  // sources.
  if (!std::isfinite(lux)) return {false, 0.0};
  return {true, lux};
}

std::pair<bool, double> LumaMapSampleBeam(const kestrune::PreparedBeam& beam, const kestrune::Vector3D& point) {
  double lux = 0.0, distance = 0.0;
  if (!kestrune::IlluminanceAtPoint(beam, point, lux, distance)) return {false, 0.0};
  if (!std::isfinite(lux)) return {false, 0.0};
  return {true, lux};
}

GeData LumaMapDefaultGradient() {
  Gradient gradient;
  const struct { double pos; Vector col; } knots[] = {
      {0.0, Vector(0.02, 0.02, 0.25)}, {0.25, Vector(0.0, 0.55, 0.95)}, {0.5, Vector(0.1, 0.85, 0.2)},
      {0.75, Vector(1.0, 0.85, 0.0)},  {1.0, Vector(1.0, 0.1, 0.05)},
  };
  Int32 index = 0;
  for (const auto& k : knots) {
    GradientKnot knot;
    knot.col = k.col;
    knot.brightness = 1.0;
    knot.pos = k.pos;
    knot.bias = 0.5;
    knot.interpolation = 2;
    knot.index = index++;
    gradient.InsertKnot(knot);
  }
  return GeData(CUSTOMDATATYPE_GRADIENT, gradient);
}

// Resets the settings first and returns true only once the colour table is filled. On false some
// fields may already hold the post's values, so the result has to be checked before they are used.
bool LumaMapReadSettings(BaseVideoPost* vp, BaseDocument* doc, LumaMapSettings& settings) {
  settings = LumaMapSettings{};
  if (!vp || !doc || vp->GetBit(BIT_VPDISABLED)) return false;
  const BaseContainer* bc = vp->GetDataInstance();
  if (!bc) return false;
  // Replaces NaN and infinity by the fallback before the limits below, as std::clamp and std::max
  // would let a NaN through.
  const auto real = [bc](Int32 id, double fallback) {
    const double v = bc->GetFloat(id, fallback);
    return std::isfinite(v) ? v : fallback;
  };
  settings.opacity = std::clamp(real(LUMAMAP_OPACITY, 0.8), 0.0, 1.0);
  settings.showUnlit = bc->GetBool(LUMAMAP_SHOW_UNLIT, false);
  settings.showLegend = bc->GetBool(LUMAMAP_SHOW_LEGEND, true);
  settings.autoRange = bc->GetBool(LUMAMAP_AUTO_RANGE, true);
  settings.minLux = std::max(real(LUMAMAP_MIN_LUX, 0.0), 0.0);
  settings.maxLux = std::max(real(LUMAMAP_MAX_LUX, 1000.0), 0.0);
  settings.cellSize = std::max(real(LUMAMAP_CELL_SIZE, 10.0), 0.2);
  settings.edgeRefinement = std::clamp(bc->GetInt32(LUMAMAP_EDGE_REFINEMENT, 2), Int32(0), Int32(4));
  settings.occlusion = bc->GetBool(LUMAMAP_OCCLUSION, false);
  settings.revision = vp->GetDirty(DIRTYFLAGS::DATA);

  // Grey in every entry first, so the table has its full size even where the gradient is missing
  // or cannot be prepared.
  settings.colourTable.assign(kTableSize, kGrey);
  InitRenderStruct irs(doc);
  const GeData* data = bc->GetDataPointer(LUMAMAP_GRADIENT);
  const auto* stored = data ? static_cast<const Gradient*>(data->GetCustomDataType(CUSTOMDATATYPE_GRADIENT)) : nullptr;
  if (!stored) return false;
  Gradient gradient = *stored;  // prepared on a copy of its own: any thread may read
  // CalcGradientPixel needs the gradient prepared by InitRender; FreeRender releases that once the
  // table is filled.
  if (!gradient.InitRender(irs)) return false;
  for (Int32 i = 0; i < kTableSize; ++i) settings.colourTable[size_t(i)] = gradient.CalcGradientPixel(Float(i) / 255.0);
  gradient.FreeRender();
  return true;
}

// The first Luma Map post in the list decides. If it is disabled, the answer is false even when a
// second, enabled one follows.
bool LumaMapGetSettings(BaseDocument* doc, LumaMapSettings& settings) {
  settings = LumaMapSettings{};
  if (!doc) return false;
  RenderData* rd = doc->GetActiveRenderData();
  if (!rd) return false;
  for (BaseVideoPost* vp = rd->GetFirstVideoPost(); vp; vp = vp->GetNext())
    if (vp->GetType() == ID_LUMA_MAP_VIDEOPOST) return LumaMapReadSettings(vp, doc, settings);
  return false;
}

// ---------------------------------------------------------------- video post

NodeData* LumaMapVideoPost::Alloc() { return new (std::nothrow) LumaMapVideoPost(); }

// A clone receives its values from the node it is copied from, so it gets no defaults here. These
// defaults equal the fallbacks in LumaMapReadSettings; keep the two in step.
Bool LumaMapVideoPost::Init(GeListNode* node, Bool isCloneInit) {
  if (!node) return false;
  if (isCloneInit) return true;
  BaseContainer* bc = static_cast<BaseList2D*>(node)->GetDataInstance();
  if (!bc) return false;
  const GeData gradient = LumaMapDefaultGradient();
  bc->SetData(LUMAMAP_GRADIENT, gradient);
  bc->SetFloat(LUMAMAP_OPACITY, 0.8);
  bc->SetBool(LUMAMAP_SHOW_UNLIT, false);
  bc->SetBool(LUMAMAP_SHOW_LEGEND, true);
  bc->SetBool(LUMAMAP_AUTO_RANGE, true);
  bc->SetFloat(LUMAMAP_MIN_LUX, 0.0);
  bc->SetFloat(LUMAMAP_MAX_LUX, 1000.0);
  bc->SetBool(LUMAMAP_OCCLUSION, false);
  bc->SetFloat(LUMAMAP_CELL_SIZE, 10.0);
  bc->SetInt32(LUMAMAP_EDGE_REFINEMENT, 2);
  return gradient.GetCustomDataType(CUSTOMDATATYPE_GRADIENT) != nullptr;
}

// The upper limit is greyed out under auto range, where Execute replaces it with the brightest
// value it finds. The lower limit stays editable because it applies in both modes.
Bool LumaMapVideoPost::GetDEnabling(const GeListNode* node, const DescID& id, const GeData& t_data,
                                    DESCFLAGS_ENABLE flags, const BaseContainer* itemdesc) const {
  if (id[0].id == LUMAMAP_MAX_LUX) {
    const BaseContainer* bc = node ? static_cast<const BaseList2D*>(node)->GetDataInstance() : nullptr;
    return !(bc && bc->GetBool(LUMAMAP_AUTO_RANGE, false));
  }
  return VideoPostData::GetDEnabling(node, id, t_data, flags, itemdesc);
}

// Asks the renderer to keep its fragments: Execute reads the world position and coverage of each
// surface in a pixel from them.
Int32 LumaMapVideoPost::GetRenderInfo(BaseVideoPost* node) {
  (void)node;
  return VIDEOPOSTINFO_STOREFRAGMENTS;
}

Bool LumaMapVideoPost::RenderEngineCheck(const BaseVideoPost* node, Int32 id) const {
  (void)node;
  return id != kLumaMapRefusedEngine;
}

// Works at the closing call of the render stage, when the pixels are there to be coloured. It
// first settles the lux range, then blends colours line by line. Where something it needs is
// missing it returns OK and leaves the image as it is.
RENDERRESULT LumaMapVideoPost::Execute(BaseVideoPost* node, VideoPostStruct* vps) {
  if (!node || !vps || vps->vp != VIDEOPOSTCALL::RENDER || vps->open) return RENDERRESULT::OK;
  if (vps->error != RENDERRESULT::OK || (vps->thread && vps->thread->TestBreak())) return RENDERRESULT::OK;
  BaseDocument* doc = vps->doc;
  VolumeData* vd = vps->vd;
  if (!vps->render || !vd || !doc) return RENDERRESULT::OK;
  const auto broken = [vps] { return vps->thread && vps->thread->TestBreak(); };

  LumaMapSettings settings;
  if (!LumaMapReadSettings(node, doc, settings)) return RENDERRESULT::OK;
  LuxSceneSources lights;
  LuxCollectSources(doc->GetFirstObject(), lights);
  if (lights.sources.empty()) return RENDERRESULT::OK;
  // The render's sources hold still for the whole pass: each frame is inverted once.
  const std::vector<kestrune::PreparedBeam> beams(lights.sources.begin(), lights.sources.end());

  VPBuffer* buffer = vps->render->GetBuffer(VPBUFFER_RGBA, -1);
  const RayParameter* region = vd->GetRayParameter();
  if (!buffer || !region) return RENDERRESULT::OK;
  const Int32 channels = buffer->GetInfo(VPGETINFO::CPP);
  if (channels < 3 || region->right < region->left) return RENDERRESULT::OK;
  const Int32 left = region->left, top = region->top, bottom = region->bottom;
  // Both ends of the region belong to it: left 10 and right 19 make 10 pixels.
  const Int32 width = region->right - region->left + 1;

  // The measurer lives for this call: its colliders are made for the render's copy.
  LuxSceneMeasure measure;
  LuxSceneMeasure* occlusion = settings.occlusion ? &measure : nullptr;

  double lo = settings.minLux, hi = settings.maxLux;
  // Looks at every fourth pixel of every fourth line, and only at the first fragment there. A
  // brighter spot in between simply takes the top colour.
  if (settings.autoRange) {
    double brightest = 0.0;
    for (Int32 y = top; y <= bottom; y += 4) {
      if (broken()) return RENDERRESULT::OK;
      VPFragment** frags = vd->GetFragments(left, y, width);
      if (!frags) continue;
      for (Int32 x = 0; x < width; x += 4)
        if (frags[x]) brightest = std::max(brightest, SumLux(lights, beams, frags[x]->p, occlusion, doc));
      vd->FreeFragments(frags);
    }
    // Where no sampled point is lit, the upper limit from the settings stays.
    if (brightest > 0.0) hi = brightest;
  }
  // Keeps the division by hi - lo valid: limits of 500 and 200 become 500 and 501.
  if (lo >= hi) hi = lo + 1.0;

  std::vector<Float32> line;
  try {
    line.resize(size_t(width) * size_t(channels));
  } catch (const std::bad_alloc&) {
    return RENDERRESULT::OUTOFMEMORY;
  }
  const double opacity = settings.opacity;
  for (Int32 y = top; y <= bottom; ++y) {
    // A break here leaves the lines already written coloured and the rest untouched.
    if (broken()) break;
    VPFragment** frags = vd->GetFragments(left, y, width);
    if (!frags) continue;
    if (buffer->GetLine(left, y, width, line.data(), 32, true)) {
      for (Int32 x = 0; x < width; ++x) {
        Vector sum;
        double weight = 0.0;
        for (const VPFragment* f = frags[x]; f; f = f->next) {
          // A weight of 256 is full coverage, so 128 gives 0.5.
          const double coverage = std::min(double(f->weight) / 256.0, 1.0);
          if (coverage <= 0.0) continue;
          const double lux = SumLux(lights, beams, f->p, occlusion, doc);
          // An unlit fragment adds neither colour nor weight, so its share of the pixel keeps the
          // rendered image.
          if (lux <= 0.0 && !settings.showUnlit) continue;
          Vector colour = TableColour(settings.colourTable, (lux - lo) / (hi - lo));
          // The gradient's colours are brought to linear light to match a linear buffer before
          // they are mixed into it.
          if (vps->linear) colour = Vector(Linearised(colour.x), Linearised(colour.y), Linearised(colour.z));
          sum += colour * coverage;
          weight += coverage;
        }
        if (weight <= 0.0) continue;
        // The sum already carries the coverage, so only opacity is applied to it below. With
        // coverage 0.5 and opacity 0.8, k is 0.6 and the map colour gets 0.4.
        const double k = 1.0 - std::min(weight, 1.0) * opacity;
        Float32* px = &line[size_t(x) * size_t(channels)];
        px[0] = Float32(k * px[0] + opacity * sum.x);
        px[1] = Float32(k * px[1] + opacity * sum.y);
        px[2] = Float32(k * px[2] + opacity * sum.z);
      }
      buffer->SetLine(left, y, width, line.data(), 32, true);
    }
    // Reached also when the line could not be read, so each fetched set of fragments is given
    // back.
    vd->FreeFragments(frags);
  }
  return RENDERRESULT::OK;
}

Bool RegisterLumaMapVideoPost() {
  return RegisterVideoPostPlugin(ID_LUMA_MAP_VIDEOPOST, String("Luma Map"), 0, LumaMapVideoPost::Alloc,
                                 String("vplumamap"), 0, 500);
}

} // namespace cinema
