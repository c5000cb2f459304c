// The host's renderer: a ray caster over Embree scenes of the document's meshes.
//
// What it does: a pinhole camera (focal length, aperture, film offsets, near clip); omni,
// spot, rectangular spot and distant lights with colour, brightness and in/exclusion
// lists, no falloff; hard shadows (soft ones are rendered hard) that pass through
// transparent surfaces, filtered by their transparency; materials with colour, luminance
// and transparency channels and their shaders; texture tags with UVW and camera mapping,
// restricted to named polygon selections, the last tag that applies on top; video posts.
// What it does not: global illumination, reflections, refraction, soft shadows, volumes,
// motion blur. Colours of materials, the colour shader and pictures are read as sRGB and
// rendered linear; plug-in shaders are initialised for a linear workflow and answer linear
// colours. The float buffer the video posts see is linear and becomes 8-bit sRGB at the end.
#include <cinema/basedraw.h>
#include <cinema/bitmap.h>
#include <cinema/general.h>
#include <cinema/gradient.h>
#include <cinema/material_channels.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/render.h>
#include <maxon/jobs.h>
#include <maxon/output.h>

#include "detail/render_records.h"
#include "image/bitmap_access.h"
#include "layer_grid.h"
#include "pinhole.h"
#include "render_access.h"
#include "scene_geometry.h"
#include "system/main_loop.h"
#include "system/system_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <unordered_map>

namespace cinema {

// ---- C4DThread ----

namespace {
class OwnedThread : public BaseThread {
public:
  explicit OwnedThread(const C4DThread* owner) : _owner(owner) {}
  Bool TestBreak() override { return BaseThread::TestBreak() || const_cast<C4DThread*>(_owner)->TestDBreak(); }

private:
  const C4DThread* _owner;
};
} // namespace

C4DThread::C4DThread() : _thread(std::make_unique<OwnedThread>(this)) {}
C4DThread::~C4DThread() = default;
BaseThread* C4DThread::Get() const { return _thread.get(); }
Bool C4DThread::TestBreak() const { return _thread->TestBreak(); }
void C4DThread::End(Bool wait) {
  (void)wait;
  RenderAccess::RequestBreak(*_thread);
}

// ---- VolumeData ----

VPFragment** VolumeData::GetFragments(Int32 x, Int32 y, Int32 cnt) const {
  return _fragments ? _fragments->Get(x, y, cnt) : nullptr;
}

void VolumeData::FreeFragments(VPFragment** list) const {
  if (_fragments && list) _fragments->Release(list);
}

// ---- VPBuffer ----

VPBuffer::VPBuffer(Int32 w, Int32 h) : _w(std::max(w, 0)), _h(std::max(h, 0)), _px(size_t(_w) * size_t(_h) * 4, 0.0f) {}

Int32 VPBuffer::GetInfo(VPGETINFO type) const {
  switch (type) {
    case VPGETINFO::XRESOLUTION: return _w;
    case VPGETINFO::YRESOLUTION: return _h;
    case VPGETINFO::BITDEPTH: return 32;
    case VPGETINFO::CPP: return 4;
  }
  return 0;
}

Bool VPBuffer::GetLine(Int32 x, Int32 y, Int32 cnt, void* data, Int32 bitdepth, Bool dithering) const {
  (void)dithering;
  if (!data || bitdepth != 32 || x < 0 || y < 0 || y >= _h || cnt < 0 || x > _w - cnt) return false;
  std::copy_n(_px.data() + (size_t(y) * size_t(_w) + size_t(x)) * 4, size_t(cnt) * 4, static_cast<Float32*>(data));
  return true;
}

Bool VPBuffer::SetLine(Int32 x, Int32 y, Int32 cnt, const void* data, Int32 bitdepth, Bool dithering) {
  (void)dithering;
  if (!data || bitdepth != 32 || x < 0 || y < 0 || y >= _h || cnt < 0 || x > _w - cnt) return false;
  std::copy_n(static_cast<const Float32*>(data), size_t(cnt) * 4, _px.data() + (size_t(y) * size_t(_w) + size_t(x)) * 4);
  return true;
}

} // namespace cinema

namespace hostrender {

using namespace cinema;

namespace {

std::atomic<Int64> g_clockStep{0};
std::atomic<int> g_failImageIn{0};  // renders to go until one runs out of memory at g_failSite
std::atomic<int> g_failSite{0};

// Whether the allocation at site is the one a test makes fail; counts the renders that
// reach it.
bool TestFails(hostdetail::RenderMemorySite site) {
  if (g_failSite.load() != int(site)) return false;
  int left = g_failImageIn.load();
  while (left > 0 && !g_failImageIn.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}
std::mutex g_countersLock;
hostdetail::RenderCounters g_counters;

constexpr int kMaxTransparencyDepth = 8;
constexpr int kMaxShadowSteps = 16;

Float SrgbToLinear(Float c) {
  if (!(c > 0)) return 0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
Vector SrgbToLinear(const Vector& v) { return Vector(SrgbToLinear(v.x), SrgbToLinear(v.y), SrgbToLinear(v.z)); }
Float LinearToSrgb(Float c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 1;
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
Vector Mul(const Vector& a, const Vector& b) { return Vector(a.x * b.x, a.y * b.y, a.z * b.z); }
Float MaxOf(const Vector& v) { return std::max({v.x, v.y, v.z}); }
Float Frac(Float x) { return x - std::floor(x); }

// ---- shaders ----

struct Sampler {
  BaseShader* shader = nullptr;
  ShaderData* data = nullptr;     // a plug-in shader that initialised
  Vector colour;                  // the colour shader's value (linear)
  BaseBitmap* picture = nullptr;  // the bitmap shader's picture
  bool usable = false;
};

Vector SamplePicture(const BaseBitmap* bmp, Float u, Float v) {
  const Int32 w = bmp->GetBw(), h = bmp->GetBh();
  const Float x = Frac(u) * w - 0.5, y = Frac(v) * h - 0.5;
  const Int32 x0 = Int32(std::floor(x)), y0 = Int32(std::floor(y));
  const Float fx = x - x0, fy = y - y0;
  // The picture repeats, but a sample near its border does not blend in the far side.
  const auto px = [&](Int32 xi, Int32 yi) {
    xi = std::clamp(xi, 0, w - 1);
    yi = std::clamp(yi, 0, h - 1);
    const UChar* p = BitmapAccess::Pixels(*bmp).data() + (size_t(yi) * size_t(w) + size_t(xi)) * 3;
    return Vector(p[0], p[1], p[2]) / 255.0;
  };
  return (px(x0, y0) * (1 - fx) + px(x0 + 1, y0) * fx) * (1 - fy) + (px(x0, y0 + 1) * (1 - fx) + px(x0 + 1, y0 + 1) * fx) * fy;
}

// ---- materials ----

struct Channel {
  bool on = false;
  Vector value;               // linear, brightness included
  Float brightness = 1;
  const Sampler* sampler = nullptr;
};

struct Material {
  Channel colour, luminance, transparency;
};

// ---- meshes ----

struct Layer {
  const Material* material = nullptr;
  bool cameraMap = false;
  Pinhole camera;                       // for camera mapping
  const BaseSelect* selection = nullptr;  // null: every polygon
};

struct Mesh {
  SceneMesh scene;
  RayObject ray;                // world points and polygons, for the shaders
  QuadArrays arrays;
  const UVWTag* uvw = nullptr;  // when its count matches the polygons
  std::vector<Layer> layers;    // bottom first
  LayerGrid layerGrid;
  bool transparent = false;     // some material on it lets light through
  Int32 machine = -1;           // the machine (see Light) whose cache holds it; -1: none
};

struct Light {
  BaseObject* object = nullptr;
  Int32 type = LIGHT_TYPE_OMNI;
  Vector colour;  // linear, brightness included
  Matrix mg;
  Mat3 toLocal;  // world directions into the light's axes
  Vector pos, axis;
  bool shadow = false;
  Float cosInner = 1, cosOuter = 0;  // spot
  Float tanInnerX = 1, tanOuterX = 1, aspect = 1;  // rectangular spot
  std::vector<UChar> skip;  // per mesh: not lit, and casts no shadow for this light
  Int32 machine = -1;       // the generator holding it, as Renderer numbers machines; -1: none
  // An earlier light that gives the same light at every sample off their two machines (see
  // Renderer::FindTwins); -1: none. `shared`: some later light is its twin.
  Int32 twin = -1, twinMachine = -1;
  bool shared = false;
};

// The context every query hands the geometries' filters: hits on skipped meshes are
// refused.
struct Query {
  RTCIntersectContext base;
  const std::vector<UChar>* skip = nullptr;
};

void SkipFilter(const RTCFilterFunctionNArguments* args) {
  const auto* q = reinterpret_cast<const Query*>(args->context);
  if (!q->skip) return;
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] != -1) continue;
    const unsigned g = RTCHitN_geomID(args->hit, args->N, i);
    if (g < q->skip->size() && (*q->skip)[g]) args->valid[i] = 0;
  }
}

struct Surface {
  bool valid = false;
  Vector diffuse, luminance, transparency;
};

// One sample's first surface, for the video posts' fragments.
struct SampleHit {
  float x = 0, y = 0, z = 0;
  Int32 key = -1;  // -1: nothing seen
};

class Fragments : public FragmentSource {
public:
  static constexpr Int32 kMaxSamples = 16;  // per pixel
  Fragments(Int32 w, Int32 h, Int32 spp)
      : _w(w), _h(h), _spp(std::clamp(spp, 1, kMaxSamples)), _samples(size_t(w) * size_t(h) * size_t(_spp)) {}
  SampleHit& At(Int32 x, Int32 y, Int32 s) { return _samples[(size_t(y) * size_t(_w) + size_t(x)) * size_t(_spp) + size_t(s)]; }

  VPFragment** Get(Int32 x, Int32 y, Int32 cnt) const override {
    if (x < 0 || y < 0 || y >= _h || cnt <= 0 || x > _w - cnt) return nullptr;
    auto block = std::make_unique<Block>();
    block->heads.assign(size_t(cnt), nullptr);
    block->nodes.reserve(size_t(cnt) * size_t(_spp));
    for (Int32 i = 0; i < cnt; ++i) {
      const SampleHit* s = &_samples[(size_t(y) * size_t(_w) + size_t(x + i)) * size_t(_spp)];
      // Samples that saw the same polygon make one fragment at their mean position.
      VPFragment* last = nullptr;
      std::array<bool, kMaxSamples> used{};
      for (Int32 a = 0; a < _spp; ++a) {
        if (s[a].key < 0 || used[size_t(a)]) continue;
        Vector sum(s[a].x, s[a].y, s[a].z);
        Int32 n = 1;
        for (Int32 b = a + 1; b < _spp; ++b)
          if (!used[size_t(b)] && s[b].key == s[a].key) {
            used[size_t(b)] = true;
            sum += Vector(s[b].x, s[b].y, s[b].z);
            ++n;
          }
        block->nodes.push_back(VPFragment{nullptr, sum / Float(n), UInt16(256 * n / _spp)});
        VPFragment* f = &block->nodes.back();
        if (last) last->next = f;
        else block->heads[size_t(i)] = f;
        last = f;
      }
    }
    VPFragment** heads = block->heads.data();
    std::lock_guard guard(_lock);
    _blocks.emplace(heads, std::move(block));
    return heads;
  }
  void Release(VPFragment** list) const override {
    std::lock_guard guard(_lock);
    _blocks.erase(list);
  }

private:
  struct Block {
    std::vector<VPFragment*> heads;
    std::vector<VPFragment> nodes;
  };
  Int32 _w, _h, _spp;
  std::vector<SampleHit> _samples;
  mutable std::mutex _lock;
  mutable std::unordered_map<VPFragment**, std::unique_ptr<Block>> _blocks;
};

// ---- alike meshes ----

// Whether two samplers answer alike at every sample: one shader, or two of one type with
// equal parameters and no shaders under them. A shader's answer is taken to follow from its
// type, its parameters and the sample.
bool SamplersAlike(const Sampler* a, const Sampler* b) {
  if (a == b) return true;
  if (!a || !b || a->shader->GetType() != b->shader->GetType()) return false;
  if (a->shader->GetDown() || b->shader->GetDown()) return false;
  return *a->shader->GetDataInstance() == *b->shader->GetDataInstance();
}

bool ChannelsAlike(const Channel& a, const Channel& b) {
  if (a.on != b.on) return false;
  return !a.on || (a.value == b.value && a.brightness == b.brightness && SamplersAlike(a.sampler, b.sampler));
}

bool MaterialsAlike(const Material* a, const Material* b) {
  return a == b || (ChannelsAlike(a->colour, b->colour) && ChannelsAlike(a->luminance, b->luminance) &&
                    ChannelsAlike(a->transparency, b->transparency));
}

bool PinholesAlike(const Pinhole& a, const Pinhole& b) {
  return a.mg == b.mg && a.tx == b.tx && a.ty == b.ty && a.offX == b.offX && a.offY == b.offY &&
         a.nearClip == b.nearClip;
}

// Whether two meshes look alike to every ray: the same polygons at the same points, with
// the same texture coordinates and layers.
bool MeshesAlike(const Mesh& a, const Mesh& b) {
  if (a.transparent != b.transparent || a.arrays.triangles != b.arrays.triangles ||
      a.arrays.vertices != b.arrays.vertices || a.arrays.indices != b.arrays.indices || a.ray.padr != b.ray.padr)
    return false;
  const auto samePolygon = [](const RayPolygon& p, const RayPolygon& q) {
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d;
  };
  if (!std::equal(a.ray.vadr.begin(), a.ray.vadr.end(), b.ray.vadr.begin(), b.ray.vadr.end(), samePolygon)) return false;
  if (bool(a.uvw) != bool(b.uvw)) return false;
  if (a.uvw)
    for (Int32 i = 0; i < a.ray.GetPolygonCount(); ++i) {
      const UVWStruct s = a.uvw->GetSlow(i), t = b.uvw->GetSlow(i);
      if (s.a != t.a || s.b != t.b || s.c != t.c || s.d != t.d) return false;
    }
  if (a.layers.size() != b.layers.size()) return false;
  for (size_t i = 0; i < a.layers.size(); ++i) {
    const Layer &p = a.layers[i], &q = b.layers[i];
    if (p.cameraMap != q.cameraMap || (p.cameraMap && !PinholesAlike(p.camera, q.camera))) return false;
    if (bool(p.selection) != bool(q.selection) || (p.selection && p.selection->GetIndices() != q.selection->GetIndices()))
      return false;
    if (!MaterialsAlike(p.material, q.material)) return false;
  }
  return true;
}

// ---- the render ----

// Rays of the row a thread works on, added to the render's totals at the row's end.
thread_local Int64 t_cameraRays = 0, t_shadowRays = 0;

class Renderer {
public:
  ~Renderer() { Release(); }

  RENDERRESULT Build(BaseDocument* doc, Int32 w, Int32 h, const Pinhole& camera);
  void TraceRow(Int32 y, std::vector<Float32>& out, Fragments* frags);

  Int32 width = 0, height = 0, grid = 1;
  Pinhole camera;
  std::vector<RayLight> rayLights;
  RayCamera rayCamera;
  std::atomic<Int64> cameraRays{0}, shadowRays{0};
  Int64 triangles = 0;

private:
  void Release();
  const Sampler* SamplerFor(BaseShader* sh);
  const Material* MaterialFor(BaseMaterial* mat);
  Vector Sample(const Channel& c, const Vector& uvw, const Vector& d, VolumeData* vd) const;
  Surface Shade(Int32 meshIndex, Int32 poly, const Vector& p, Float u, Float v, const Vector& du, const Vector& dv,
                const Ray& ray, bool transparencyOnly) const;
  bool UvwAt(const Mesh& m, Int32 poly, const Vector& p, Float u, Float v, Vector& uvw) const;
  Vector Radiance(const Vector& org, const Vector& dir, const Vector& pixelDx, const Vector& pixelDy, int depth,
                  bool& any, SampleHit* first, Float tnear = 0);
  Vector Lighting(Int32 meshIndex, const Vector& p, const Vector& n);
  bool LightAt(const Light& l, Int32 meshIndex, const Vector& p, const Vector& n, Vector& c);
  Vector Transmission(const Light& l, const Vector& from, const Vector& dir, Float dist);
  void FindTwins(const std::vector<std::vector<Int32>>& machineMeshes);
  bool Twins(const Light& a, const Light& b, const std::vector<std::vector<Int32>>& machineMeshes) const;

  const UInt64 _serial = NextSerial();
  static UInt64 NextSerial() {
    static std::atomic<UInt64> serial{0};
    return ++serial;
  }
  BaseDocument* _doc = nullptr;
  RTCScene _opaque = nullptr, _clear = nullptr;
  bool _anyClear = false;
  // The transparent meshes a light's shadow ray looks through: [0] those that filter every
  // light, [m + 1] those of machine m (a generator that holds lights: a projector's slide),
  // which filter its own light alone; every other light passes them untinted. Scenes of
  // their own, so that where many machines hang at one place a shadow ray meets its own
  // machine's slide, not every other one's to be refused in turn.
  std::vector<RTCScene> _shadowClear;
  std::vector<Mesh> _meshes;
  std::vector<Light> _lights;
  std::map<BaseShader*, std::unique_ptr<Sampler>> _samplers;
  std::map<BaseMaterial*, std::unique_ptr<Material>> _materials;
  Material _default;
};

void Renderer::Release() {
  for (auto& [sh, s] : _samplers) {
    if (s->data) s->data->FreeRender(sh);
    BaseBitmap::Free(s->picture);
  }
  _samplers.clear();
  for (RTCScene* s : {&_opaque, &_clear})
    if (*s) {
      rtcReleaseScene(*s);
      *s = nullptr;
    }
  for (RTCScene s : _shadowClear)
    if (s) rtcReleaseScene(s);
  _shadowClear.clear();
}

const Sampler* Renderer::SamplerFor(BaseShader* sh) {
  if (!sh) return nullptr;
  auto found = _samplers.find(sh);
  if (found != _samplers.end()) return found->second->usable ? found->second.get() : nullptr;
  auto s = std::make_unique<Sampler>();
  s->shader = sh;
  const BaseContainer* bc = sh->GetDataInstance();
  if (sh->GetType() == Xcolor) {
    s->colour = SrgbToLinear(bc->GetVector(COLORSHADER_COLOR, Vector(1, 1, 1)) * bc->GetFloat(COLORSHADER_BRIGHTNESS, 1));
    s->usable = true;
  } else if (sh->GetType() == Xbitmap) {
    const Filename file = bc->GetFilename(BITMAPSHADER_FILENAME);
    BaseBitmap* bmp = file.IsPopulated() ? BaseBitmap::Alloc() : nullptr;
    if (bmp && bmp->Init(file) == IMAGERESULT::OK && bmp->GetBw() > 0 && bmp->GetBh() > 0) {
      s->picture = bmp;
      s->usable = true;
    } else {
      BaseBitmap::Free(bmp);
      if (file.IsPopulated()) maxon::ApplicationOutput("Render: the picture @ cannot be read", file.GetString());
    }
  } else if (auto* data = sh->GetNodeData<ShaderData>()) {
    InitRenderStruct irs(_doc);
    irs.linear_workflow = true;  // plug-in shaders answer linear colours
    if (data->InitRender(sh, irs) == INITRENDERRESULT::OK) {
      s->data = data;
      s->usable = true;
    }
  }
  const Sampler* answer = s->usable ? s.get() : nullptr;
  _samplers.emplace(sh, std::move(s));
  return answer;
}

const Material* Renderer::MaterialFor(BaseMaterial* mat) {
  if (!mat) return nullptr;
  auto found = _materials.find(mat);
  if (found != _materials.end()) return found->second.get();
  auto m = std::make_unique<Material>();
  const BaseContainer* bc = mat->GetDataInstance();
  const auto channel = [&](Channel& c, Int32 id, Int32 value, Int32 brightness, Int32 shader, const Vector& def) {
    c.on = GetMaterialChannelState(mat, id);
    c.brightness = bc->GetFloat(brightness, 1);
    c.value = SrgbToLinear(bc->GetVector(value, def)) * c.brightness;
    c.sampler = SamplerFor(static_cast<BaseShader*>(bc->GetLink(shader, nullptr, Xbase)));
  };
  channel(m->colour, CHANNEL_COLOR, MAT_COLOR, MAT_COLOR_BRIGHTNESS, MAT_COLOR_SHADER, Vector(0.8, 0.8, 0.8));
  channel(m->luminance, CHANNEL_LUMINANCE, MAT_LUMINANCE, MAT_LUMINANCE_BRIGHTNESS, MAT_LUMINANCE_SHADER, Vector(1, 1, 1));
  channel(m->transparency, CHANNEL_TRANSPARENCY, MAT_TRANSPARENCY, MAT_TRANSPARENCY_BRIGHTNESS, MAT_TRANSPARENCY_SHADER,
          Vector(1, 1, 1));
  const Material* answer = m.get();
  _materials.emplace(mat, std::move(m));
  return answer;
}

RENDERRESULT Renderer::Build(BaseDocument* doc, Int32 w, Int32 h, const Pinhole& cam) {
  _doc = doc;
  width = w;
  height = h;
  camera = cam;
  _default.colour.on = true;
  _default.colour.value = SrgbToLinear(Vector(0.8, 0.8, 0.8));

  std::vector<SceneMesh> meshes;
  std::vector<SceneLight> lights;
  CollectScene(doc, Visibility::RENDER, meshes, lights);
  RTCDevice device = EmbreeDevice();
  if (!device) return RENDERRESULT::OUTOFMEMORY;
  if (TestFails(hostdetail::RenderMemorySite::Scene)) return RENDERRESULT::OUTOFMEMORY;
  _opaque = rtcNewScene(device);
  _clear = rtcNewScene(device);
  if (!_opaque || !_clear) return RENDERRESULT::OUTOFMEMORY;
  // Robust traversal: a ray through a shared edge (a quad's diagonal) never slips between.
  for (RTCScene sc : {_opaque, _clear}) rtcSetSceneFlags(sc, RTC_SCENE_FLAG_ROBUST);
  try {
    _meshes.reserve(meshes.size());
    for (SceneMesh& sm : meshes) {
      Mesh m;
      m.scene = sm;
      const PolygonObject* po = sm.object;
      if (!MakeQuadArrays(po->GetPointR(), po->GetPointCount(), po->GetPolygonR(), po->GetPolygonCount(), sm.mg, m.arrays))
        continue;
      m.ray.padr.resize(size_t(po->GetPointCount()));
      for (Int32 i = 0; i < po->GetPointCount(); ++i) m.ray.padr[size_t(i)] = sm.mg * po->GetPointR()[i];
      m.ray.vadr.resize(size_t(po->GetPolygonCount()));
      for (Int32 i = 0; i < po->GetPolygonCount(); ++i) {
        const CPolygon& q = po->GetPolygonR()[i];
        m.ray.vadr[size_t(i)] = RayPolygon{q.a, q.b, q.c, q.d};
        triangles += q.IsTriangle() ? 1 : 2;
      }
      if (auto* uvw = static_cast<const UVWTag*>(po->GetTag(Tuvw)); uvw && uvw->GetDataCount() == po->GetPolygonCount())
        m.uvw = uvw;
      for (TextureTag* tag : sm.textures) {
        Layer layer;
        layer.material = MaterialFor(tag->GetMaterial(doc));
        if (!layer.material) continue;
        const BaseContainer* tc = tag->GetDataInstance();
        const String restriction = tc->GetString(TEXTURETAG_RESTRICTION);
        if (!restriction.IsEmpty()) {
          for (BaseTag* t = po->GetFirstTag(); t; t = t->GetNext())
            if (t->GetType() == Tpolygonselection && t->GetName() == restriction) {
              layer.selection = static_cast<SelectionTag*>(t)->GetBaseSelect();
              break;
            }
          if (!layer.selection) continue;  // the named selection is not on this mesh
        }
        if (tc->GetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_UVW) == TEXTURETAG_PROJECTION_CAMERAMAP) {
          auto* c = static_cast<BaseObject*>(tc->GetLink(TEXTURETAG_CAMERA, doc, Obase));
          if (!c) continue;
          const Float aspect = tc->GetFloat(TEXTURETAG_ASPECT, 0);
          layer.cameraMap = true;
          layer.camera = Pinhole::Of(c, c->GetMg(), aspect > 1e-9 ? 1 / aspect : 1);
        }
        m.transparent = m.transparent || layer.material->transparency.on;
        m.layers.push_back(layer);
      }
      std::vector<const Pinhole*> cameras;
      for (const Layer& l : m.layers) cameras.push_back(l.cameraMap ? &l.camera : nullptr);
      m.layerGrid.Build(cameras, m.ray.padr);
      _meshes.push_back(std::move(m));
    }
  } catch (const std::bad_alloc&) {
    hostconsole::NoteOutOfMemory();
    return RENDERRESULT::OUTOFMEMORY;
  }
  // Opaque and transparent meshes in scenes of their own (a geometry's id is its mesh's
  // index in either): shadow rays test the opaque ones for a block, then filter through
  // the transparent ones.
  for (size_t i = 0; i < _meshes.size(); ++i) {
    RTCGeometry g = TestFails(hostdetail::RenderMemorySite::Geometry) ? nullptr : MakeSharedGeometry(device, _meshes[i].arrays);
    if (!g) return RENDERRESULT::OUTOFMEMORY;
    rtcSetGeometryIntersectFilterFunction(g, SkipFilter);
    rtcSetGeometryOccludedFilterFunction(g, SkipFilter);
    rtcCommitGeometry(g);
    rtcAttachGeometryByID(_meshes[i].transparent ? _clear : _opaque, g, unsigned(i));
    rtcReleaseGeometry(g);
    _anyClear = _anyClear || _meshes[i].transparent;
  }
  if (TestFails(hostdetail::RenderMemorySite::Embree)) FailEmbreeMemory(1);
  for (RTCScene sc : {_opaque, _clear})
    if (!CommitScene(sc)) return RENDERRESULT::OUTOFMEMORY;

  // A machine is a generator whose cache holds a light.
  std::map<const BaseObject*, Int32> machines;
  for (const SceneLight& sl : lights)
    if (sl.source && sl.source != sl.object) machines.emplace(sl.source, Int32(machines.size()));
  std::vector<std::vector<Int32>> machineMeshes(machines.size());
  for (size_t i = 0; i < _meshes.size(); ++i)
    if (const auto found = machines.find(_meshes[i].scene.source); found != machines.end()) {
      _meshes[i].machine = found->second;
      machineMeshes[size_t(found->second)].push_back(Int32(i));
    }
  if (_anyClear) {
    _shadowClear.assign(machines.size() + 1, nullptr);
    for (RTCScene& sc : _shadowClear) {
      sc = rtcNewScene(device);
      if (!sc) return RENDERRESULT::OUTOFMEMORY;
      rtcSetSceneFlags(sc, RTC_SCENE_FLAG_ROBUST);
    }
    for (size_t i = 0; i < _meshes.size(); ++i) {
      if (!_meshes[i].transparent) continue;
      RTCGeometry g = MakeSharedGeometry(device, _meshes[i].arrays);
      if (!g) return RENDERRESULT::OUTOFMEMORY;
      rtcSetGeometryIntersectFilterFunction(g, SkipFilter);
      rtcSetGeometryOccludedFilterFunction(g, SkipFilter);
      rtcCommitGeometry(g);
      rtcAttachGeometryByID(_shadowClear[size_t(_meshes[i].machine + 1)], g, unsigned(i));
      rtcReleaseGeometry(g);
    }
    for (RTCScene sc : _shadowClear)
      if (!CommitScene(sc)) return RENDERRESULT::OUTOFMEMORY;
  }
  for (const SceneLight& sl : lights) {
    const BaseContainer* bc = sl.object->GetDataInstance();
    Light l;
    l.object = sl.object;
    if (const auto found = machines.find(sl.source); found != machines.end()) l.machine = found->second;
    l.type = bc->GetInt32(LIGHT_TYPE, LIGHT_TYPE_OMNI);
    l.colour = SrgbToLinear(bc->GetVector(LIGHT_COLOR, Vector(1, 1, 1))) * bc->GetFloat(LIGHT_BRIGHTNESS, 1);
    l.mg = sl.mg;
    l.toLocal = ~sl.mg.GetSqMat();
    l.pos = sl.mg.off;
    l.axis = sl.mg.v3.GetNormalized();
    l.shadow = bc->GetInt32(LIGHT_SHADOW_TYPE, LIGHT_SHADOW_NONE) != LIGHT_SHADOW_NONE;
    const Float inner = bc->GetFloat(LIGHT_INNER_ANGLE, 0), outer = bc->GetFloat(LIGHT_OUTER_ANGLE, 0.5236);
    l.cosOuter = std::cos(std::clamp(outer / 2, 0.0, M_PI / 2));
    l.cosInner = std::max(std::cos(std::clamp(inner / 2, 0.0, M_PI / 2)), l.cosOuter);
    l.tanOuterX = std::tan(std::clamp(outer / 2, 0.0, 1.5707));
    l.tanInnerX = std::min(std::tan(std::clamp(inner / 2, 0.0, 1.5707)), l.tanOuterX);
    l.aspect = bc->GetFloat(LIGHT_ASPECT_RATIO, 1);
    if (!(l.aspect > 0) || !std::isfinite(l.aspect)) l.aspect = 1;
    if (!(MaxOf(l.colour) > 0) || l.type < LIGHT_TYPE_OMNI || l.type > LIGHT_TYPE_DISTANT) continue;
    // In/exclusion: a listed object takes its children (and its cache) with it.
    if (const auto* list = static_cast<const InExcludeData*>(bc->GetCustomDataType(LIGHT_EXCLUSION_LIST, CUSTOMDATATYPE_INEXCLUDE_LIST))) {
      const bool include = bc->GetInt32(LIGHT_EXCLUSION_MODE, LIGHT_EXCLUSION_EXCLUDE) == LIGHT_EXCLUSION_INCLUDE;
      l.skip.assign(_meshes.size(), include ? 1 : 0);
      for (size_t i = 0; i < _meshes.size(); ++i) {
        bool listed = false;
        for (BaseObject* o : _meshes[i].scene.path) listed = listed || list->GetObjectIndex(o) >= 0;
        if (listed) l.skip[i] = include ? 0 : 1;
      }
    }
    _lights.push_back(std::move(l));
    RayLight rl;
    rl.m = sl.mg;
    rayLights.push_back(rl);
  }
  FindTwins(machineMeshes);
  if (_lights.empty()) {
    // A scene without lights is lit from the camera, as the host's views show it.
    Light l;
    l.type = LIGHT_TYPE_DISTANT;
    l.colour = Vector(1, 1, 1);
    l.mg = camera.mg;
    l.pos = camera.mg.off;
    l.axis = camera.mg.v3.GetNormalized();
    _lights.push_back(l);
  }
  rayCamera.m = camera.mg;
  rayCamera.zoom = Float(width) / (2 * camera.tx);
  rayCamera.projection = CAMERAPROJECTION::PERSPECTIVE;
  return RENDERRESULT::OK;
}

Vector Renderer::Sample(const Channel& c, const Vector& uvw, const Vector& d, VolumeData* vd) const {
  if (!c.sampler) return c.value;
  const Sampler& s = *c.sampler;
  if (s.data) {
    ChannelData cd;
    cd.p = uvw;
    cd.d = d;
    cd.vd = vd;
    return s.data->Output(s.shader, &cd) * c.brightness;
  }
  if (s.picture) return SrgbToLinear(SamplePicture(s.picture, uvw.x, uvw.y)) * c.brightness;
  return s.colour * c.brightness;
}

// The texture coordinate of a point of polygon `poly` by the mesh's UVW tag, through the
// hit triangle's plane (so that points beside the polygon extrapolate, for footprints).
bool Renderer::UvwAt(const Mesh& m, Int32 poly, const Vector& p, Float u, Float v, Vector& uvw) const {
  if (!m.uvw) return false;
  const RayPolygon& q = m.ray.vadr[size_t(poly)];
  const UVWStruct t = m.uvw->GetSlow(poly);
  const bool tri = q.c == q.d, second = !tri && u + v > 1;
  Int32 ia = q.a, ib = q.b, ic = tri ? q.c : q.d;
  Vector ta = t.a, tb = t.b, tc = tri ? t.c : t.d;
  if (second) {
    ia = q.c, ib = q.d, ic = q.b;
    ta = t.c, tb = t.d, tc = t.b;
  }
  const Vector& A = m.ray.padr[size_t(ia)];
  const Vector e1 = m.ray.padr[size_t(ib)] - A, e2 = m.ray.padr[size_t(ic)] - A, w = p - A;
  const Float d00 = maxon::Dot(e1, e1), d01 = maxon::Dot(e1, e2), d11 = maxon::Dot(e2, e2);
  const Float d20 = maxon::Dot(w, e1), d21 = maxon::Dot(w, e2);
  const Float den = d00 * d11 - d01 * d01;
  if (!(std::fabs(den) > 1e-30)) return false;
  const Float b1 = (d11 * d20 - d01 * d21) / den, b2 = (d00 * d21 - d01 * d20) / den;
  uvw = ta + (tb - ta) * b1 + (tc - ta) * b2;
  return true;
}

Surface Renderer::Shade(Int32 meshIndex, Int32 poly, const Vector& p, Float u, Float v, const Vector& px,
                        const Vector& py, const Ray& ray, bool transparencyOnly) const {
  const Mesh& m = _meshes[size_t(meshIndex)];
  const Layer* layer = nullptr;
  Vector uvw, duvw;
  // Whether the layer holds the point, its texture coordinates then found.
  const auto holds = [&](const Layer& l) {
    if (l.selection && !l.selection->IsSelected(poly)) return false;
    if (l.cameraMap) {
      Float sx = 0, sy = 0;
      if (!l.camera.Project(p, sx, sy) || sx < 0 || sx > 1 || sy < 0 || sy > 1) return false;
      uvw = Vector(sx, sy, 0);
      Float ax = 0, ay = 0, bx = 0, by = 0;
      if (l.camera.Project(px, ax, ay) && l.camera.Project(py, bx, by))
        duvw = Vector(std::max(std::fabs(ax - sx), std::fabs(bx - sx)), std::max(std::fabs(ay - sy), std::fabs(by - sy)), 0);
    } else {
      if (!UvwAt(m, poly, p, u, v, uvw)) uvw = Vector(u, v, 0);
      Vector a, b;
      if (px != p && UvwAt(m, poly, px, u, v, a) && UvwAt(m, poly, py, u, v, b))
        duvw = Vector(std::max(std::fabs(a.x - uvw.x), std::fabs(b.x - uvw.x)),
                      std::max(std::fabs(a.y - uvw.y), std::fabs(b.y - uvw.y)), 0);
    }
    return true;
  };
  const UInt32 *first = nullptr, *last = nullptr;
  if (m.layerGrid.Built() && m.layerGrid.At(p, first, last)) {
    for (const UInt32* k = first; k != last && !layer; ++k)
      if (holds(m.layers[*k])) layer = &m.layers[*k];
  } else {
    for (auto it = m.layers.rbegin(); it != m.layers.rend() && !layer; ++it)
      if (holds(*it)) layer = &*it;
  }
  const Material& mat = layer ? *layer->material : _default;
  // One volume data per thread and render: the lights are copied into it once.
  thread_local VolumeData vd;
  thread_local UInt64 vdRender = 0;
  if (vdRender != _serial) {
    vd.lights = rayLights;
    vdRender = _serial;
  }
  vd.p = p;
  vd.ray = &ray;
  vd.op = &m.ray;
  vd.polygon = poly;
  vd.camera = &rayCamera;
  Surface s;
  s.valid = true;
  if (mat.transparency.on) {
    s.transparency = Sample(mat.transparency, uvw, duvw, &vd);
    s.transparency = Vector(std::clamp(s.transparency.x, 0.0, 1.0), std::clamp(s.transparency.y, 0.0, 1.0),
                            std::clamp(s.transparency.z, 0.0, 1.0));
  }
  if (transparencyOnly) return s;
  if (mat.colour.on) s.diffuse = Sample(mat.colour, uvw, duvw, &vd);
  if (mat.luminance.on) s.luminance = Sample(mat.luminance, uvw, duvw, &vd);
  return s;
}

Vector Renderer::Transmission(const Light& l, const Vector& from, const Vector& dir, Float dist) {
  const Float eps = 1e-4 * (1 + std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z)}));
  const float tfar = dist >= Float(FLT_MAX) ? FLT_MAX : float(dist - eps);
  if (!(tfar > eps) || !hostrender::RayFits(from, dir)) return Vector(1, 1, 1);
  Query q;
  rtcInitIntersectContext(&q.base);
  q.skip = l.skip.empty() ? nullptr : &l.skip;
  RTCRay r = hostrender::MakeRay(from, dir, float(eps), tfar);
  ++t_shadowRays;
  rtcOccluded1(_opaque, &q.base, &r);
  if (r.tfar < 0) return Vector();
  Vector t(1, 1, 1);
  if (!_anyClear) return t;
  // Another machine's slide, where machines stand together, is no filter of this light.
  const RTCScene own = l.machine >= 0 ? _shadowClear[size_t(l.machine) + 1] : nullptr;
  Ray ray{from, dir};
  float tnear = float(eps);
  for (int step = 0; step < kMaxShadowSteps; ++step) {
    RTCRayHit rh = hostrender::MakeRayHit(from, dir, tnear, tfar);
    ++t_shadowRays;
    // The nearer of the two scenes' hits.
    rtcIntersect1(_shadowClear[0], &q.base, &rh);
    if (own) rtcIntersect1(own, &q.base, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return t;
    const Vector hp = from + dir * Float(rh.ray.tfar);
    // Shadow samples carry no pixel footprint; shaders that want one work it out from the ray.
    const Surface s = Shade(Int32(rh.hit.geomID), Int32(rh.hit.primID), hp, rh.hit.u, rh.hit.v, hp, hp, ray, true);
    t = Mul(t, s.transparency);
    if (MaxOf(t) < 1e-5) return Vector();
    tnear = rh.ray.tfar + float(eps);
    if (!(tnear < tfar)) return t;
  }
  return t;
}

// Machines hung together (copies of one projector at one place) give many lights that are
// one light to most samples: each twin takes its earlier twin's answer there, added in the
// lights' order as before, so the sum is the same to the bit.
Vector Renderer::Lighting(Int32 meshIndex, const Vector& p, const Vector& n) {
  thread_local std::vector<std::pair<bool, Vector>> got;  // per light: whether it lit the sample, and with what
  if (got.size() < _lights.size()) got.resize(_lights.size());
  const Int32 on = _meshes[size_t(meshIndex)].machine;
  Vector sum;
  for (size_t i = 0; i < _lights.size(); ++i) {
    const Light& l = _lights[i];
    bool lit = false;
    Vector c;
    // On one of the two machines the twins differ: each lights the other's body, not its own.
    if (l.twin >= 0 && (on < 0 || l.machine == l.twinMachine || (on != l.machine && on != l.twinMachine))) {
      std::tie(lit, c) = got[size_t(l.twin)];
    } else {
      lit = LightAt(l, meshIndex, p, n, c);
      if (l.shared) got[i] = {lit, c};
    }
    if (lit) sum += c;
  }
  return sum;
}

// What light l gives the sample at p (normal n) of mesh meshIndex, in c; false when none.
bool Renderer::LightAt(const Light& l, Int32 meshIndex, const Vector& p, const Vector& n, Vector& c) {
  if (!l.skip.empty() && l.skip[size_t(meshIndex)]) return false;
  Vector toLight;
  Float dist = FLT_MAX;
  Float k = 1;
  if (l.type == LIGHT_TYPE_DISTANT) {
    toLight = -l.axis;
  } else {
    const Vector d = l.pos - p;
    dist = d.GetLength();
    if (!(dist > 1e-9)) return false;
    toLight = d / dist;
    if (l.type == LIGHT_TYPE_SPOT) {
      const Float cs = maxon::Dot(-toLight, l.axis);
      if (cs <= l.cosOuter) return false;
      if (cs < l.cosInner) {
        const Float x = (cs - l.cosOuter) / (l.cosInner - l.cosOuter);
        k = x * x * (3 - 2 * x);
      }
    } else if (l.type == LIGHT_TYPE_RECT_SPOT) {
      const Vector local = l.toLocal * (p - l.pos);
      if (!(local.z > 1e-9)) return false;
      const Float ax = std::fabs(local.x / local.z), ay = std::fabs(local.y / local.z) / l.aspect;
      if (ax > l.tanOuterX || ay > l.tanOuterX) return false;
      const auto edge = [&](Float a) {
        if (a <= l.tanInnerX || l.tanOuterX <= l.tanInnerX) return 1.0;
        const Float x = (l.tanOuterX - a) / (l.tanOuterX - l.tanInnerX);
        return x * x * (3 - 2 * x);
      };
      k = edge(ax) * edge(ay);
    }
  }
  const Float cosine = maxon::Dot(n, toLight);
  if (cosine <= 0) return false;
  c = l.colour * (k * cosine);
  if (l.shadow) c = Mul(c, Transmission(l, p, toLight, dist));
  return true;
}

// Pairs each light with the first earlier one that gives the same light at every sample
// off their two machines.
void Renderer::FindTwins(const std::vector<std::vector<Int32>>& machineMeshes) {
  for (size_t i = 0; i < _lights.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      Light& first = _lights[j];
      if (first.twin >= 0 || !Twins(first, _lights[i], machineMeshes)) continue;
      _lights[i].twin = Int32(j);
      _lights[i].twinMachine = first.machine;
      first.shared = true;
      break;
    }
}

// Whether a and b are alike in all that decides their light: kind, colour, place and cone,
// shadows, and what stops and filters them. Lights of two machines are twins when the
// machines' meshes pair off alike and each light treats the other's meshes as it does its
// own: then every sample off the two machines sees the same from either.
bool Renderer::Twins(const Light& a, const Light& b, const std::vector<std::vector<Int32>>& machineMeshes) const {
  if (a.type != b.type || a.colour != b.colour || a.mg != b.mg || a.shadow != b.shadow || a.cosInner != b.cosInner ||
      a.cosOuter != b.cosOuter || a.tanInnerX != b.tanInnerX || a.tanOuterX != b.tanOuterX || a.aspect != b.aspect)
    return false;
  const auto skips = [](const Light& l, Int32 mesh) { return !l.skip.empty() && l.skip[size_t(mesh)] != 0; };
  if (a.machine != b.machine) {
    if (a.machine < 0 || b.machine < 0) return false;
    const std::vector<Int32>&ma = machineMeshes[size_t(a.machine)], &mb = machineMeshes[size_t(b.machine)];
    if (ma.size() != mb.size()) return false;
    for (size_t k = 0; k < ma.size(); ++k)
      if (skips(a, ma[k]) != skips(b, mb[k]) || skips(a, mb[k]) != skips(b, ma[k]) ||
          !MeshesAlike(_meshes[size_t(ma[k])], _meshes[size_t(mb[k])]))
        return false;
  }
  for (Int32 i = 0; i < Int32(_meshes.size()); ++i) {
    const Int32 m = _meshes[size_t(i)].machine;
    if ((a.machine == b.machine || (m != a.machine && m != b.machine)) && skips(a, i) != skips(b, i)) return false;
  }
  return true;
}

Vector Renderer::Radiance(const Vector& org, const Vector& dir, const Vector& pixelDx, const Vector& pixelDy,
                          int depth, bool& any, SampleHit* first, Float tnear) {
  // A camera (or a bounce) beyond what a float holds sees nothing.
  if (!hostrender::RayFits(org, dir)) return Vector();
  Query q;
  rtcInitIntersectContext(&q.base);
  RTCRayHit rh = hostrender::MakeRayHit(
      org, dir,
      depth == 0 ? float(tnear) : float(1e-4 * (1 + std::max({std::fabs(org.x), std::fabs(org.y), std::fabs(org.z)}))),
      FLT_MAX);
  ++t_cameraRays;
  // The nearest of the opaque meshes, then of the transparent ones in front of it.
  rtcIntersect1(_opaque, &q.base, &rh);
  if (_anyClear) rtcIntersect1(_clear, &q.base, &rh);
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return Vector();
  any = true;
  const Int32 mi = Int32(rh.hit.geomID), poly = Int32(rh.hit.primID);
  const Float t = rh.ray.tfar;
  const Vector p = org + dir * t;
  if (first) {
    first->x = float(p.x);
    first->y = float(p.y);
    first->z = float(p.z);
    first->key = Int32(rh.hit.geomID * 7919u + rh.hit.primID) & 0x7fffffff;
  }
  Vector n = Vector(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z).GetNormalized();
  if (maxon::Dot(n, dir) > 0) n = -n;
  // Where the neighbouring pixels' rays meet the hit's plane: the sample's footprint.
  const auto onPlane = [&](const Vector& d) {
    const Float den = maxon::Dot(n, d);
    if (!(std::fabs(den) > 1e-12)) return p;
    return org + d * (maxon::Dot(n, p - org) / den);
  };
  const Vector px = onPlane(pixelDx), py = onPlane(pixelDy);
  Ray ray{org, dir};
  const Surface s = Shade(mi, poly, p, rh.hit.u, rh.hit.v, px, py, ray, false);
  const Vector opaque = Vector(1, 1, 1) - s.transparency;
  Vector colour = s.luminance;
  if (MaxOf(Mul(opaque, s.diffuse)) > 0) colour += Mul(Mul(opaque, s.diffuse), Lighting(mi, p, n));
  if (MaxOf(s.transparency) > 0 && depth < kMaxTransparencyDepth) {
    bool behind = false;
    colour += Mul(s.transparency, Radiance(p, dir, pixelDx, pixelDy, depth + 1, behind, nullptr));
  }
  return colour;
}

void Renderer::TraceRow(Int32 y, std::vector<Float32>& out, Fragments* frags) {
  out.assign(size_t(width) * 4, 0.0f);
  t_cameraRays = t_shadowRays = 0;
  const Vector org = camera.mg.off;
  const Vector axis = camera.mg.v3.GetNormalized();
  for (Int32 x = 0; x < width; ++x) {
    Vector sum;
    Int32 hits = 0;
    for (Int32 j = 0; j < grid; ++j)
      for (Int32 i = 0; i < grid; ++i) {
        const Float fx = (x + (i + 0.5) / grid) / width, fy = (y + (j + 0.5) / grid) / height;
        const Vector dir = camera.Direction(fx, fy);
        const Vector dx = camera.Direction(fx + 1.0 / (width * grid), fy);
        const Vector dy = camera.Direction(fx, fy + 1.0 / (height * grid));
        bool any = false;
        SampleHit* first = frags ? &frags->At(x, y, j * grid + i) : nullptr;
        // The near clip is a plane: along a slanted ray it lies further away.
        const Float along = maxon::Dot(dir, axis);
        const Float tnear = camera.nearClip > 0 && along > 1e-9 ? camera.nearClip / along : 0;
        sum += Radiance(org, dir, dx, dy, 0, any, first, tnear);
        hits += any ? 1 : 0;
      }
    const Float n = Float(grid * grid);
    Float32* px = out.data() + size_t(x) * 4;
    px[0] = Float32(sum.x / n);
    px[1] = Float32(sum.y / n);
    px[2] = Float32(sum.z / n);
    px[3] = Float32(hits / n);
  }
  cameraRays += t_cameraRays;
  shadowRays += t_shadowRays;
}

// The camera a render looks through: the render view's scene camera (its editor camera
// when none is set), else one at the origin looking along +Z.
BaseObject* FindCamera(const BaseDocument* doc, Matrix& mg) {
  if (BaseDraw* bd = doc->GetRenderBaseDraw())
    if (BaseObject* cam = bd->GetSceneCamera(doc)) {
      mg = cam->GetMg();
      return cam;
    }
  return nullptr;
}

struct PostCall {
  BaseVideoPost* node;
  VideoPostData* data;
};

} // namespace

} // namespace hostrender

namespace cinema {

RENDERRESULT RenderDocument(BaseDocument* doc, const BaseContainer& rdata, ProgressHook* prog, void* private_data,
                            BaseBitmap* bmp, RENDERFLAGS renderflags, BaseThread* th, WriteProgressHook* wprog,
                            void* data) {
  using namespace hostrender;
  (void)wprog;
  (void)data;
  {
    std::lock_guard guard(g_countersLock);
    g_counters = {};
  }
  const bool report = (Int32(renderflags) & Int32(RENDERFLAGS::SHOWERRORS)) != 0;
  const auto fail = [&](RENDERRESULT r, const char* why) {
    // Whichever allocation it was, the run learns that memory ran out.
    if (r == RENDERRESULT::OUTOFMEMORY) hostconsole::NoteOutOfMemory();
    if (report) maxon::ApplicationOutput("Render failed: @", String(why));
    return r;
  };
  if (!doc || !bmp || bmp->GetBw() <= 0 || bmp->GetBh() <= 0) return fail(RENDERRESULT::INVALIDINPUT, "nothing to render");
  const Int32 w = rdata.GetInt32(RDATA_XRES, bmp->GetBw()), h = rdata.GetInt32(RDATA_YRES, bmp->GetBh());
  if (w != bmp->GetBw() || h != bmp->GetBh())
    return fail(RENDERRESULT::INVALIDINPUT, "the bitmap's size is not the render's");
  Float pixelAspect = rdata.GetFloat(RDATA_PIXELASPECT, 1);
  if (!(pixelAspect > 1e-6) || !std::isfinite(pixelAspect)) pixelAspect = 1;
  const Int32 engine = rdata.GetInt32(RDATA_RENDERENGINE, RDATA_RENDERENGINE_STANDARD);

  // The camera, read from the document as its view shows it.
  Matrix camMg;
  BaseObject* cam = FindCamera(doc, camMg);
  const Pinhole camera = Pinhole::Of(cam, camMg, Float(h) * pixelAspect / Float(w));

  // The render's own copy, evaluated for rendering.
  auto* copy = TestFails(hostdetail::RenderMemorySite::Copy)
                   ? nullptr
                   : static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::PRESERVE_IDENTITY));
  if (!copy) return fail(RENDERRESULT::OUTOFMEMORY, "out of memory copying the document");
  struct CopyFree {
    BaseDocument*& d;
    ~CopyFree() { BaseDocument::Free(d); }
  } copyFree{copy};
  BaseThread none;
  BaseThread* thread = th ? th : &none;
  const BUILDFLAGS build = (Int32(renderflags) & Int32(RENDERFLAGS::EXTERNAL)) ? BUILDFLAGS::EXTERNALRENDERER
                                                                              : BUILDFLAGS::INTERNALRENDERER;
  if (TestFails(hostdetail::RenderMemorySite::Evaluation) || !copy->ExecutePasses(thread, true, true, true, build)) {
    if (thread->TestBreak()) return RENDERRESULT::USERBREAK;
    return fail(RENDERRESULT::OUTOFMEMORY, "out of memory evaluating the scene");
  }

  Renderer r;
  r.grid = rdata.GetInt32(RDATA_ANTIALIASING, 1) >= 2 ? 2 : 1;
  RENDERRESULT built = r.Build(copy, w, h, camera);
  if (built != RENDERRESULT::OK) return fail(built, "out of memory building the ray scene");

  // Video posts that run with this engine, in their order.
  std::vector<PostCall> posts;
  Int32 info = 0;
  if (RenderData* rd = copy->GetActiveRenderData())
    for (BaseVideoPost* vp = rd->GetFirstVideoPost(); vp; vp = vp->GetNext()) {
      auto* vpd = vp->GetNodeData<VideoPostData>();
      if (!vpd || vp->GetBit(BIT_VPDISABLED) || !vpd->RenderEngineCheck(vp, engine)) continue;
      posts.push_back({vp, vpd});
      info |= vpd->GetRenderInfo(vp);
    }

  std::unique_ptr<VPBuffer> buffer;
  std::unique_ptr<Fragments> frags;
  try {
    if (TestFails(hostdetail::RenderMemorySite::Image)) throw std::bad_alloc();
    buffer = std::make_unique<VPBuffer>(w, h);
    if (info & VIDEOPOSTINFO_STOREFRAGMENTS) frags = std::make_unique<Fragments>(w, h, r.grid * r.grid);
  } catch (const std::bad_alloc&) {
    hostconsole::NoteOutOfMemory();
    return fail(RENDERRESULT::OUTOFMEMORY, "out of memory for the image");
  }
  Render render(buffer.get());
  RayParameter region{0, 0, w - 1, h - 1};
  VolumeData vd;
  vd.rayParameter = &region;
  vd.lights = r.rayLights;
  vd.camera = &r.rayCamera;
  VideoPostStruct vps;
  vps.doc = copy;
  vps.render = &render;
  vps.vd = &vd;
  vps.thread = thread;
  vps.linear = true;
  Int64 postCalls = 0;
  const auto callPosts = [&](bool open) {
    vps.open = open;
    for (const PostCall& p : posts) {
      ++postCalls;
      const RENDERRESULT res = p.data->Execute(p.node, &vps);
      if (res != RENDERRESULT::OK) return res;
    }
    return RENDERRESULT::OK;
  };
  if (RENDERRESULT res = callPosts(true); res != RENDERRESULT::OK) return fail(res, "a video post failed");

  // Rows on the workers; each polls the break first, so a break stops the render within a row.
  std::mutex pollLock;
  std::atomic<bool> broken{false};
  std::atomic<Int64> rows{0}, polls{0}, done{0};
  const Int64 step = g_clockStep.load();
  const auto body = [&](Int y) {
    {
      std::lock_guard guard(pollLock);
      if (broken) return;
      ++polls;
      if (step > 0) hostjobs::AdvanceClock(step);
      if (thread->TestBreak()) {
        broken = true;
        return;
      }
    }
    std::vector<Float32> line;
    try {
      if (y == 0 && TestFails(hostdetail::RenderMemorySite::Row)) throw std::bad_alloc();
      r.TraceRow(Int32(y), line, frags.get());
    } catch (const std::bad_alloc&) {
      hostconsole::NoteOutOfMemory();
      throw;  // the loop stops and says the row failed
    }
    buffer->SetLine(0, Int32(y), w, line.data(), 32, false);
    ++rows;
    if (prog && GeIsMainThread()) prog(Float(++done) / Float(h), 0, private_data);
  };
  const auto ran = maxon::ParallelFor::Dynamic(0, h, body, 1);
  const auto record = [&] {
    std::lock_guard guard(g_countersLock);
    g_counters.rows = rows;
    g_counters.breakPolls = polls;
    g_counters.cameraRays = r.cameraRays;
    g_counters.shadowRays = r.shadowRays;
    g_counters.triangles = r.triangles;
    g_counters.videoPostCalls = postCalls;
  };
  if (broken) {
    record();
    return RENDERRESULT::USERBREAK;
  }
  if (!ran) {
    record();
    return fail(RENDERRESULT::OUTOFMEMORY, "out of memory tracing a row");
  }

  RenderAccess::SetFragments(vd, frags.get());
  vps.error = RENDERRESULT::OK;
  const RENDERRESULT closed = callPosts(false);
  record();
  if (closed != RENDERRESULT::OK) return fail(closed, "a video post failed");

  // 8-bit sRGB into the caller's bitmap (and its alpha channel, when it has one).
  BaseBitmap* alpha = bmp->GetInternalChannel();
  std::vector<UChar> rgb(size_t(w) * 3);
  std::vector<Float32> line(size_t(w) * 4);
  for (Int32 y = 0; y < h; ++y) {
    buffer->GetLine(0, y, w, line.data(), 32, false);
    for (Int32 x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[size_t(x) * 3 + size_t(c)] = UChar(std::lround(LinearToSrgb(line[size_t(x) * 4 + size_t(c)]) * 255));
    bmp->SetPixelCnt(0, y, w, rgb.data());
    if (alpha)
      for (Int32 x = 0; x < w; ++x)
        bmp->SetAlphaPixel(alpha, x, y, Int32(std::lround(std::clamp(line[size_t(x) * 4 + 3], 0.0f, 1.0f) * 255)));
  }
  bmp->SetDirty();
  return RENDERRESULT::OK;
}

} // namespace cinema

namespace hostrender {

using hostdetail::RenderCounters;

void SetClockStepPerBreakPoll(cinema::Int64 ms) { hostrender::g_clockStep.store(ms > 0 ? ms : 0); }
void FailRenderImage(int n) { FailRenderMemory(n, hostdetail::RenderMemorySite::Image); }
void FailRenderMemory(int n, hostdetail::RenderMemorySite site) {
  hostrender::g_failSite.store(int(site));
  hostrender::g_failImageIn.store(n > 0 ? n : 0);
}

RenderCounters LastRenderCounters() {
  std::lock_guard guard(hostrender::g_countersLock);
  return hostrender::g_counters;
}

} // namespace hostrender
