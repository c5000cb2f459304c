// Collecting a document's meshes and turning them into Embree geometry.
#include "scene_geometry.h"

#include "render_access.h"

#include <maxon/output.h>

#include "system/system_state.h"

#include <atomic>
#include <mutex>

namespace hostrender {

using namespace cinema;

namespace {

// The top level is depth 0, so levels 0 to 64 are visited and a branch at level 65 is dropped
// without a message.
constexpr int kMaxDepth = 64;  // nesting of hierarchy and caches; deeper branches are cut

std::atomic<int> g_embreeFailIn{0};        // scene builds to go until Embree is refused memory in one
std::atomic<bool> g_embreeRefused{false};  // while that build runs

// Embree asks before it takes memory: refused, it fails the build as out of memory.
bool MemoryMonitor(void*, ssize_t bytes, bool) { return !(bytes > 0 && g_embreeRefused.load()); }

void ReportError(void*, RTCError code, const char* text) {
  // A scene Embree could not build for want of memory renders or collides incomplete.
  if (code == RTC_ERROR_OUT_OF_MEMORY) hostconsole::NoteOutOfMemory();
  maxon::ApplicationOutput("Embree error @: @", Int32(code), String(text ? text : ""));
}

Int32 ModeOf(const BaseObject* op, Visibility visibility) {
  return visibility == Visibility::RENDER ? op->GetRenderMode() : op->GetEditorMode();
}

// Depth-first walk that appends to out and, when lights is set, to the lights. path is pushed and
// popped around each object, so it holds the chain from the walk's start to the current object,
// and a mesh copies it as it stands.
struct Walk {
  Visibility visibility;
  std::vector<SceneMesh>& out;
  std::vector<SceneLight>* lights = nullptr;
  std::vector<BaseObject*> path;

  // Visits op and the siblings after it. The arguments carry what the level above hands down;
  // source stays null until the walk enters a cache and from then on names the object that owns
  // the outermost one.
  void Siblings(BaseObject* op, const Matrix& parentMg, bool parentHidden, const std::vector<TextureTag*>& inherited,
                BaseObject* source, int depth) {
    if (depth > kMaxDepth) return;
    for (; op; op = op->GetNext()) One(op, parentMg, parentHidden, inherited, source, depth);
  }

  void One(BaseObject* op, const Matrix& parentMg, bool parentHidden, const std::vector<TextureTag*>& inherited,
           BaseObject* source, int depth) {
    const Int32 mode = ModeOf(op, visibility);
    // An explicit MODE_ON shows an object even under a hidden parent, MODE_OFF hides it, and any
    // other mode takes over the parent's state.
    bool hidden = mode == MODE_OFF || (mode != MODE_ON && parentHidden);
    // The editor-hide bit comes last, so it wins even over MODE_ON.
    if (visibility == Visibility::EDITOR && op->GetNBit(NBIT::EHIDE)) hidden = true;
    const Matrix mg = parentMg * op->GetMl();
    BaseObject* from = source ? source : op;
    // A copy, so that this object's tags reach its cache and children but not its siblings.
    std::vector<TextureTag*> tags = inherited;
    for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
      if (tag->GetType() == Ttexture) tags.push_back(static_cast<TextureTag*>(tag));
    path.push_back(op);
    // An object with a cache is never emitted itself. The cache starts with parentHidden false
    // because a hidden op does not get this far, and its matrices are relative to mg.
    if (BaseObject* cache = op->GetCache()) {
      if (!hidden) Siblings(cache, mg, false, tags, from, depth + 1);
    } else if (!hidden && !op->GetBit(BIT_CONTROLOBJECT)) {
      if (auto* mesh = dynamic_cast<PolygonObject*>(op); mesh && mesh->GetPolygonCount() > 0)
        out.push_back(SceneMesh{mesh, from, mg, tags, path});
      else if (lights && op->GetType() == Olight)
        lights->push_back(SceneLight{op, mg, from});
    }
    // Children are walked even below a hidden op, since one with MODE_ON shows again. They get
    // source, not from: outside a cache each child is its own source.
    Siblings(op->GetDown(), mg, hidden, tags, source, depth + 1);
    path.pop_back();
  }
};

} // namespace

// The static initialiser runs once, also when several threads arrive together. A failed start is
// kept too: later calls return null without another try.
RTCDevice EmbreeDevice() {
  static RTCDevice device = [] {
    RTCDevice d = rtcNewDevice(nullptr);
    if (!d) {
      // With no device to ask, Embree hands out the reason for the failed creation through a null
      // device.
      maxon::ApplicationOutput("Embree could not start (error @)", Int32(rtcGetDeviceError(nullptr)));
      return d;
    }
    rtcSetDeviceErrorFunction(d, ReportError, nullptr);
    rtcSetDeviceMemoryMonitorFunction(d, MemoryMonitor, nullptr);
    return d;
  }();
  return device;
}

bool CommitScene(RTCScene scene) {
  RTCDevice device = EmbreeDevice();
  if (!device || !scene) return false;
  int left = g_embreeFailIn.load();
  // Takes one off the countdown without losing a step to another thread; a failed exchange reloads
  // left. After FailEmbreeMemory(3) three builds see left as 3, 2 and 1, and only the third is
  // refused. At 0 nothing is counted.
  while (left > 0 && !g_embreeFailIn.compare_exchange_weak(left, left - 1)) {
  }
  rtcGetDeviceError(device);  // an error of an earlier call is not this build's
  g_embreeRefused = left == 1;
  rtcCommitScene(scene);
  g_embreeRefused = false;
  // Reading the error also clears it, so this sees what was raised since the read before the
  // commit.
  return rtcGetDeviceError(device) == RTC_ERROR_NONE;
}

// n = 1 refuses the next build; zero or a negative n switches the refusal off.
void FailEmbreeMemory(int n) { g_embreeFailIn.store(n > 0 ? n : 0); }

void CollectScene(const BaseDocument* doc, Visibility visibility, std::vector<SceneMesh>& meshes,
                  std::vector<SceneLight>& lights) {
  // Both lists are emptied before doc is checked, so a null document leaves no results of an
  // earlier call behind.
  meshes.clear();
  lights.clear();
  if (!doc) return;
  Walk walk{visibility, meshes, &lights, {}};
  walk.Siblings(doc->GetFirstObject(), Matrix(), false, {}, nullptr, 0);
}

std::vector<SceneMesh> CollectObjectMeshes(BaseObject* op) {
  std::vector<SceneMesh> out;
  if (!op) return out;
  Walk walk{Visibility::EDITOR, out, nullptr, {}};
  // The cache is entered at depth 1, as One would do for a top-level object, but with the identity
  // in place of op's matrix. op is passed as source, or the cache's own objects would name
  // themselves.
  if (BaseObject* cache = op->GetCache())
    walk.Siblings(cache, Matrix(), false, {}, op, 1);
  else if (auto* mesh = dynamic_cast<PolygonObject*>(op); mesh && mesh->GetPolygonCount() > 0)
    out.push_back(SceneMesh{mesh, op, Matrix(), {}, {op}});
  return out;
}

bool MakeQuadArrays(const Vector* points, Int32 pointCount, const CPolygon* polygons, Int32 polygonCount,
                    const Matrix& m, QuadArrays& out) {
  if (!points || !polygons || pointCount <= 0 || polygonCount <= 0) return false;
  out.triangles = true;
  // Stops at the first real quad. A single one gives the whole mesh four indices per primitive;
  // triangles among them repeat their last corner, which Embree accepts in a quad mesh.
  for (Int32 i = 0; i < polygonCount && out.triangles; ++i) out.triangles = polygons[i].IsTriangle();
  const size_t corners = out.triangles ? 3 : 4;
  out.pointCount = size_t(pointCount);
  out.primitiveCount = size_t(polygonCount);
  // With 4 points this makes 13 floats: the last point starts at float 9, and a 16-byte load there
  // reads floats 9 to 12.
  out.vertices.assign(3 * size_t(pointCount) + 1, 0.0f);  // one float more: Embree reads 16 bytes per point
  out.indices.assign(corners * size_t(polygonCount), 0u);
  for (Int32 i = 0; i < pointCount; ++i) {
    const Vector p = m * points[i];
    out.vertices[3 * size_t(i)] = float(p.x);
    out.vertices[3 * size_t(i) + 1] = float(p.y);
    out.vertices[3 * size_t(i) + 2] = float(p.z);
  }
  const auto inRange = [pointCount](Int32 k) { return k >= 0 && k < pointCount; };
  for (Int32 i = 0; i < polygonCount; ++i) {
    const CPolygon& q = polygons[i];
    // The slot keeps its zeros from assign instead of being removed, since removing it would shift
    // the ids of the polygons after it.
    if (!(inRange(q.a) && inRange(q.b) && inRange(q.c) && inRange(q.d))) continue;  // stays degenerate
    unsigned* idx = out.indices.data() + corners * size_t(i);
    idx[0] = unsigned(q.a);
    idx[1] = unsigned(q.b);
    idx[2] = unsigned(q.c);
    if (!out.triangles) idx[3] = unsigned(q.d);
  }
  return true;
}

// The geometry comes back uncommitted, unlike the one from MakeQuadGeometry: rtcCommitGeometry has
// to follow before its scene is built. The arrays are read in place, so their vectors must not be
// resized meanwhile.
RTCGeometry MakeSharedGeometry(RTCDevice device, const QuadArrays& a) {
  if (!device || a.primitiveCount == 0) return nullptr;
  RTCGeometry geom = rtcNewGeometry(device, a.triangles ? RTC_GEOMETRY_TYPE_TRIANGLE : RTC_GEOMETRY_TYPE_QUAD);
  if (!geom) return nullptr;
  rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, a.vertices.data(), 0,
                             3 * sizeof(float), a.pointCount);
  rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, a.triangles ? RTC_FORMAT_UINT3 : RTC_FORMAT_UINT4,
                             a.indices.data(), 0, (a.triangles ? 3 : 4) * sizeof(unsigned), a.primitiveCount);
  return geom;
}

// The caller owns the returned reference and gives it up with rtcReleaseGeometry. Embree allocates
// these buffers and pads them itself, so no extra float is needed here.
RTCGeometry MakeQuadGeometry(RTCDevice device, const Vector* points, Int32 pointCount, const CPolygon* polygons,
                             Int32 polygonCount, const Matrix& m) {
  if (!device || !points || !polygons || pointCount <= 0 || polygonCount <= 0) return nullptr;
  // A mesh of triangles only is given as triangles: the same primitive ids, cheaper to test.
  bool triangles = true;
  for (Int32 i = 0; i < polygonCount && triangles; ++i) triangles = polygons[i].IsTriangle();
  const unsigned corners = triangles ? 3 : 4;
  RTCGeometry geom = rtcNewGeometry(device, triangles ? RTC_GEOMETRY_TYPE_TRIANGLE : RTC_GEOMETRY_TYPE_QUAD);
  if (!geom) return nullptr;
  auto* vertices = static_cast<float*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), size_t(pointCount)));
  auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0,
                                                                  triangles ? RTC_FORMAT_UINT3 : RTC_FORMAT_UINT4,
                                                                  corners * sizeof(unsigned), size_t(polygonCount)));
  if (!vertices || !indices) {
    rtcReleaseGeometry(geom);
    return nullptr;
  }
  for (Int32 i = 0; i < pointCount; ++i) {
    const Vector p = m * points[i];
    vertices[3 * i] = float(p.x);
    vertices[3 * i + 1] = float(p.y);
    vertices[3 * i + 2] = float(p.z);
  }
  const auto inRange = [pointCount](Int32 k) { return k >= 0 && k < pointCount; };
  for (Int32 i = 0; i < polygonCount; ++i) {
    const CPolygon& q = polygons[i];
    unsigned* idx = indices + corners * size_t(i);
    const bool valid = inRange(q.a) && inRange(q.b) && inRange(q.c) && inRange(q.d);
    // Every index is written, also for an invalid polygon, because a new Embree buffer is not
    // known to start at zero. All corners on point 0 leave no area to hit.
    idx[0] = valid ? unsigned(q.a) : 0;
    idx[1] = valid ? unsigned(q.b) : 0;
    idx[2] = valid ? unsigned(q.c) : 0;
    if (!triangles) idx[3] = valid ? unsigned(q.d) : 0;
  }
  rtcCommitGeometry(geom);
  return geom;
}

} // namespace hostrender
