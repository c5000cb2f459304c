// The report's frame renderer: resolves the frame's camera, prepares the projectors of
// a copy of the document, and renders the copy through the host with a time limit.
#include "report/report_frame_render.h"

#include "report/report_pdf.h"
#include "report/report_render_cache.h"
#include "report/report_layout.h"
#include "report/report_scene.h"

#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_registry.h"
#include "materials/slide_material.h"

#include <cinema/basedraw.h>
#include <cinema/bitmap.h>
#include <cinema/objects.h>
#include <cinema/render.h>
#include <cinema/rotation.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace cinema {
namespace {

std::string g_topViewReport;

// Never started: the render polls its break test, which answers once the time is up or
// the user pressed Escape. A render without a time limit blocks the main thread until it
// ends, so Escape is its only way out. The keyboard is read on the main thread only.
class RenderBreak : public C4DThread {
public:
  explicit RenderBreak(double seconds) : limitMs(seconds * 1000.0), startMs(GeGetMilliSeconds()) {}
  Bool TestDBreak() override {
    if (limitMs > 0.0 && GeGetMilliSeconds() - startMs > limitMs) return true;
    if (!escaped && GeIsMainThread()) {
      BaseContainer state;
      if (GetInputState(INPUT_DEVICE_KEYBOARD, KEY_ESC, state) && state.GetInt32(INPUT_VALUE) != 0) escaped = true;
    }
    return escaped;
  }
  void Main() override {}
  const Char* GetThreadName() override { return "Installation report render"; }
  bool TimedOut() const { return limitMs > 0.0 && GeGetMilliSeconds() - startMs > limitMs; }

  double limitMs;
  double startMs;
  std::atomic<bool> escaped{false};
};

BaseObject* FindByGuid(BaseObject* first, const std::string& digits) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (RbHexKey(op->GetGUID()) == digits) return op;
    if (BaseObject* found = FindByGuid(op->GetDown(), digits)) return found;
  }
  return nullptr;
}

void Grow(maxon::Vec3& min, maxon::Vec3& max, bool& found, const Vector& p) {
  if (!found) {
    min = max = p;
    found = true;
    return;
  }
  min = Vector(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
  max = Vector(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

// Lights, cameras, floors, skies, environments, fore- and backgrounds, stages and nulls
// frame nothing.
bool CountsForBounds(Int32 type) {
  static constexpr Int32 kSkipped[] = {5102, 5103, 5104, 5105, 5106, 5121, 5122, 5136, 5140};
  return std::find(std::begin(kSkipped), std::end(kSkipped), type) == std::end(kSkipped);
}

void ExtendBounds(BaseObject* first, Vector& min, Vector& max, bool& found) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (CountsForBounds(op->GetType())) {
      const Vector m = op->GetMp(), r = op->GetRad();
      if (r.x > 0.0 || r.y > 0.0 || r.z > 0.0) {
        const Matrix mg = op->GetMg();
        for (int i = 0; i < 8; ++i)
          Grow(min, max, found, mg * (m + Vector(i & 1 ? r.x : -r.x, i & 2 ? r.y : -r.y, i & 4 ? r.z : -r.z)));
      }
    }
    ExtendBounds(op->GetDown(), min, max, found);
  }
}

std::string V(const Vector& v) {
  return "(" + RbFixed(v.x, 0) + ", " + RbFixed(v.y, 0) + ", " + RbFixed(v.z, 0) + ")";
}

BaseObject* MakeTopCamera(BaseDocument* doc, const std::vector<BaseObject*>& projectors, double aspect,
                          Matrix& placement) {
  BaseObject* cam = BaseObject::Alloc(Ocamera);
  if (!cam) return nullptr;
  BaseContainer* cc = cam->GetDataInstance();
  if (cc) {
    cc->SetFloat(CAMERA_FOCAL_LENGTH, 100.0);
    cc->SetFloat(CAMERA_APERTURE, 36.0);
  }
  Vector min, max;
  if (!projectors.empty()) {
    bool found = false;
    for (BaseObject* op : projectors) {
      const BaseContainer* bc = op->GetDataInstance();
      Vector p = bc ? bc->GetVector(PROJ_BEAM_ORIGIN) : Vector();
      if (p.GetSquaredLength() == 0.0) p = op->GetMg().off;
      Grow(min, max, found, p);
      if (bc && bc->GetBool(PROJ_AIM_POINT_AT_BUILD_VALID)) Grow(min, max, found, bc->GetVector(PROJ_AIM_POINT_AT_BUILD));
    }
    const double mX = std::max(0.15 * (max.x - min.x), 200.0), mZ = std::max(0.15 * (max.z - min.z), 200.0);
    min.x -= mX;
    max.x += mX;
    min.z -= mZ;
    max.z += mZ;
  } else {
    bool found = false;
    ExtendBounds(doc->GetFirstObject(), min, max, found);
    if (!found) {
      min = Vector(-500, -500, -500);
      max = Vector(500, 500, 500);
    }
  }
  const Vector centre = (min + max) * 0.5;
  const Matrix rotation = HPBToMatrix(Vector(0.0, -M_PI / 2, 0.0), ROTATIONORDER::HPB);
  const double a = std::max(aspect, 0.1);
  const double hX = std::max(0.5 * 1.08 * (max.x - min.x), 50.0), hZ = std::max(0.5 * 1.08 * (max.z - min.z), 50.0);
  const double d = std::max(hX / 0.18, hZ / (0.18 / a));
  placement = rotation;
  placement.off = Vector(centre.x, max.y + d, centre.z);
  const auto F = [cc](Int32 id) { return cc ? RbFixed(cc->GetFloat(id, 0.0), 1) : std::string("?"); };
  g_topViewReport = "bounds " + V(min) + " to " + V(max) + ", centre " + V(centre) + ", camera at " +
                    V(placement.off) + " (" + RbFixed(d, 0) + " cm back)" + ", focal read back " +
                    F(CAMERA_FOCAL_LENGTH) + " mm, aperture " + F(CAMERA_APERTURE) + " mm, looking along " +
                    V(placement.v3 * 100.0);
  return cam;
}

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The camera-mapping cameras directly under a projector.
void MappingCamerasOf(BaseObject* projector, std::set<const BaseObject*>& out) {
  for (BaseObject* c = projector->GetDown(); c; c = c->GetNext()) {
    const BaseContainer* bc = c->GetDataInstance();
    if (c->GetType() == Ocamera && bc && bc->GetInt32(PLUGIN_MADE_MARK) == 1) out.insert(c);
  }
}

// A projector switched off in the copy must not go on projecting through the camera-map
// tags the live document gave it: those tags go from the copy.
void RemoveMappingOfDark(BaseDocument* copy, const std::vector<BaseObject*>& projectors) {
  std::set<const BaseObject*> dark;
  for (BaseObject* op : projectors)
    if (!BwProjectorEmits(op)) MappingCamerasOf(op, dark);
  if (dark.empty()) return;
  std::vector<BaseObject*> stack{copy->GetFirstObject()};
  while (!stack.empty()) {
    BaseObject* op = stack.back();
    stack.pop_back();
    if (!op) continue;
    stack.push_back(op->GetNext());
    stack.push_back(op->GetDown());
    for (BaseTag* tag = op->GetFirstTag(); tag;) {
      BaseTag* next = tag->GetNext();
      const BaseContainer* tc = tag->GetDataInstance();
      if (tag->GetType() == Ttexture && tc && dark.count(static_cast<BaseObject*>(tc->GetLink(TEXTURETAG_CAMERA, copy)))) {
        tag->Remove();
        BaseTag::Free(tag);
      }
      tag = next;
    }
  }
}

void PrepareProjectors(BaseDocument* copy, const std::vector<BaseObject*>& live,
                       const std::vector<std::string>& patternKeys, const std::string& soloKey,
                       const std::vector<std::string>& contentKeys) {
  const std::vector<BaseObject*> copies = BwCollectProjectors(copy);
  const size_t n = std::min(live.size(), copies.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string key = "proj:" + RbHexKey(ProjectorMarkerKey(live[i]));
    BaseObject* op = copies[i];
    BaseContainer* bc = op->GetDataInstance();
    if (!soloKey.empty() && soloKey != key) {
      // Gone from a solo view: a projector switched off still stands, one whose generator
      // is off is not built at all.
      BwSetSwitch(op, BW_SWITCH_ACTIVE, false);
      op->SetDeformMode(false);
    } else if (Contains(patternKeys, key)) {
      BwSetSwitch(op, BW_SWITCH_SLIDE, true);
      if (bc) bc->SetFilename(PROJ_SLIDE_FILE, Filename());
      ProjectorSyncSlideAppearance(op);
    } else if (Contains(contentKeys, key) && bc) {
      const BwSwitches s = BwReadSwitches(op);
      if (s.slide && bc->GetFilename(PROJ_SLIDE_FILE).GetString().IsEmpty()) {
        BwSetColor(op, Vector(1, 1, 1));
        BwSetSwitch(op, BW_SWITCH_SLIDE, false);
        ProjectorSyncSlideAppearance(op);
      }
    }
  }
  RemoveMappingOfDark(copy, copies);
}

// A projector that gives no light lights no card: in the copy its slide is dark, and no
// card is set up for it (a planning run keeps every card's texts and pictures to its end).
void DarkenSlidesOfDark(BaseDocument* copy) {
  for (BaseObject* op : BwCollectProjectors(copy)) {
    if (BwProjectorEmits(op)) continue;
    BwSetColor(op, Vector(0, 0, 0));
    BwSetSwitch(op, BW_SWITCH_SLIDE, false);
    ProjectorSyncSlideAppearance(op);
  }
}

// A copy of the document in which the i-th projector, its generator off, is built: only
// its lens's camera is taken from it, and the render is of the scene itself, where that
// projector lights nothing. Null when the copy cannot be made or evaluated.
HostPtr<BaseDocument> BuiltDark(BaseDocument* doc, size_t i) {
  HostPtr<BaseDocument> copy(static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::PRESERVE_IDENTITY)));
  if (!copy) return nullptr;
  const std::vector<BaseObject*> copies = BwCollectProjectors(copy.get());
  if (i >= copies.size()) return nullptr;
  copies[i]->SetDeformMode(true);
  // Twice: a projector places itself on the first pass and builds its beam on the second.
  for (int pass = 0; pass < 2; ++pass)
    if (!copy->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) return nullptr;
  return copy;
}

// The index among the live projectors of the one a "proj:" key names; live.size() when
// none.
size_t ProjectorOfKey(const std::vector<BaseObject*>& live, const std::string& key) {
  if (key.rfind("proj:", 0) != 0) return live.size();
  const std::string digits = key.substr(5);
  for (size_t i = 0; i < live.size(); ++i)
    if (RbHexKey(ProjectorMarkerKey(live[i])) == digits) return i;
  return live.size();
}

// A projector view's camera as its render copies it into the scene: all that tells two
// views of one request apart. Not known where the render would first build the projector
// or copy more than the camera.
struct ViewCamera {
  bool known = false;
  Matrix placement;
  Int32 type = 0;
  String name;
  BaseContainer settings;
};

ViewCamera CameraOfView(const std::vector<BaseObject*>& live, const std::string& key) {
  const size_t i = ProjectorOfKey(live, key);
  BaseObject* source = i < live.size() ? FindProjectorCameraInCache(live[i]->GetCache()) : nullptr;
  ViewCamera camera;
  if (!source || source->GetDown()) return camera;
  camera.known = true;
  camera.placement = source->GetMg();
  camera.type = source->GetType();
  camera.name = source->GetName();
  camera.settings = *source->GetDataInstance();
  return camera;
}

// The camera of a request's view, its projectors collected where it names none.
ViewCamera CameraOfRequest(BaseDocument* doc, const report::FrameRequest& request) {
  return CameraOfView(request.projectors.empty() ? BwCollectProjectors(doc) : request.projectors, request.cameraKey);
}

bool SameCamera(const ViewCamera& a, const ViewCamera& b) {
  return a.known && b.known && a.placement == b.placement && a.type == b.type && a.name == b.name &&
         a.settings == b.settings;
}

}  // namespace

std::string RbTopViewReport() { return g_topViewReport; }

HostPtr<BaseBitmap> RbRenderFrame(BaseDocument* doc, const report::FrameRequest& request, std::string& error) {
  const std::string& cameraKey = request.cameraKey;
  const int width = request.width, height = request.height;
  if (width <= 0 || height <= 0 || !doc || !GeIsMainThread()) {
    error = "Nothing to render.";
    return nullptr;
  }
  const std::vector<BaseObject*> live = request.projectors.empty() ? BwCollectProjectors(doc) : request.projectors;

  BaseObject* camera = nullptr;
  Matrix placement;
  HostPtr<BaseDocument> viewOfDark;  // holds the camera of a projector whose generator is off
  if (cameraKey == "top") {
    camera = MakeTopCamera(doc, live, double(width) / double(height), placement);
    if (!camera) {
      error = "Out of memory.";
      return nullptr;
    }
  } else {
    BaseObject* source = nullptr;
    if (cameraKey == "view") {
      if (BaseDraw* bd = doc->GetActiveBaseDraw()) {
        source = bd->GetSceneCamera(doc);
        if (!source) source = bd->GetEditorCamera();
      }
    } else if (cameraKey.rfind("cam:", 0) == 0) {
      source = FindByGuid(doc->GetFirstObject(), cameraKey.substr(4));
    } else if (const size_t i = ProjectorOfKey(live, cameraKey); i < live.size()) {
      source = FindProjectorCameraInCache(live[i]->GetCache());
      if (!source && !live[i]->GetDeformMode()) {
        viewOfDark = BuiltDark(doc, i);
        const std::vector<BaseObject*> copies = viewOfDark ? BwCollectProjectors(viewOfDark.get())
                                                           : std::vector<BaseObject*>{};
        if (i < copies.size()) source = FindProjectorCameraInCache(copies[i]->GetCache());
      }
      if (!source) error = "This projector has no camera yet: select it once so it is built.";
    }
    if (!source) {
      if (error.empty()) error = "The camera of this frame is no longer in the scene.";
      return nullptr;
    }
    placement = source->GetMg();  // the host places cache objects in the world too
    camera = static_cast<BaseObject*>(source->GetClone(COPYFLAGS::NONE));
    if (!camera) {
      error = "Out of memory.";
      return nullptr;
    }
    while (BaseTag* tag = camera->GetFirstTag()) {
      tag->Remove();
      BaseTag::Free(tag);
    }
  }

  HostPtr<BaseObject> ownedCamera(camera);
  HostPtr<BaseDocument> copy(static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::PRESERVE_IDENTITY)));
  HostPtr<BaseBitmap> bitmap(BaseBitmap::Alloc());
  if (!copy || !bitmap || bitmap->Init(width, height, 24) != IMAGERESULT::OK) {
    error = "Out of memory.";
    return nullptr;
  }

  if (!request.patternKeys.empty() || !request.soloKey.empty() || !request.contentKeys.empty())
    PrepareProjectors(copy.get(), live, request.patternKeys, request.soloKey, request.contentKeys);
  DarkenSlidesOfDark(copy.get());

  // The copy owns the camera from here on.
  copy->InsertObject(ownedCamera.release(), nullptr, nullptr, false);
  camera->SetMg(placement);
  if (BaseDraw* bd = copy->GetRenderBaseDraw()) bd->SetSceneCamera(camera);
  if (cameraKey == "top") {
    if (BaseObject* light = BaseObject::Alloc(Olight)) {
      if (BaseContainer* lc = light->GetDataInstance()) {
        lc->SetInt32(LIGHT_TYPE, LIGHT_TYPE_DISTANT);
        lc->SetFloat(LIGHT_BRIGHTNESS, 1.0);
        lc->SetVector(LIGHT_COLOR, Vector(1, 1, 1));
        lc->SetInt32(LIGHT_SHADOW_TYPE, LIGHT_SHADOW_NONE);
      }
      copy->InsertObject(light, nullptr, nullptr, false);
      Matrix down = placement;
      down.off = Vector();
      light->SetMg(down);
    }
  }

  BaseContainer settings;
  if (RenderData* rd = copy->GetActiveRenderData()) settings = *rd->GetDataInstance();
  if (request.engine >= 0) {
    settings.SetInt32(RDATA_RENDERENGINE, request.engine);
  } else if (request.quality == RbQuality::Viewport) {
    settings.SetInt32(RDATA_RENDERENGINE, RDATA_RENDERENGINE_STANDARD);
    settings.SetInt32(RDATA_ANTIALIASING, 1);
  }
  settings.SetInt32(RDATA_XRES, width);
  settings.SetInt32(RDATA_YRES, height);
  settings.SetFloat(RDATA_FILMASPECT, double(width) / double(height));
  settings.SetFloat(RDATA_PIXELASPECT, 1.0);
  settings.SetInt32(RDATA_RESOLUTION_PRESET, 0);
  for (const RbFixedRenderSetting& fixed : kRbFixedRenderSettings) settings.SetInt32(fixed.id, fixed.value);

  RenderBreak stop(request.timeLimitSeconds);
  const RENDERRESULT result = RenderDocument(copy.get(), settings, nullptr, nullptr, bitmap.get(),
                                             RENDERFLAGS::EXTERNAL | RENDERFLAGS::SHOWERRORS, stop.Get());
  copy.reset();
  if (result == RENDERRESULT::OK) return bitmap;
  if (stop.TimedOut())
    error = "The render took longer than " + RbFixed(request.timeLimitSeconds, 0) + " s and was stopped.";
  else if (result == RENDERRESULT::USERBREAK)
    error = "Render cancelled.";
  else if (result == RENDERRESULT::OUTOFMEMORY)
    error = kRbRenderOutOfMemory;
  else
    error = "The render failed (code " + std::to_string(Int32(result)) + ").";
  return nullptr;
}

void RbRenderViews(BaseDocument* doc, const report::FrameRequest& common, const std::vector<RbView>& views,
                   const RbViewTaker& take) {
  const size_t n = views.size();
  // Each view's first alike one, whose picture it is, and how many views each picture is
  // still wanted by: a picture is kept only while a later view wants it.
  std::vector<size_t> first(n);
  std::vector<size_t> wanted(n, 0);
  {
    const std::vector<BaseObject*> live =
        !common.projectors.empty() || !doc ? common.projectors : BwCollectProjectors(doc);
    std::vector<ViewCamera> cameras(n);
    for (size_t i = 0; i < n; ++i) {
      cameras[i] = CameraOfView(live, views[i].cameraKey);
      first[i] = i;
      for (size_t j = 0; j < i; ++j)
        if (first[j] == j && views[j].width == views[i].width && views[j].height == views[i].height &&
            SameCamera(cameras[j], cameras[i])) {
          first[i] = j;
          break;
        }
      ++wanted[first[i]];
    }
  }
  std::vector<HostPtr<BaseBitmap>> kept(n);
  report::FrameRequest request = common;
  for (size_t i = 0; i < n; ++i) {
    const size_t f = first[i];
    std::string error;
    BaseBitmap* picture = kept[f].get();
    if (!picture) {
      request.cameraKey = views[i].cameraKey;
      request.width = views[i].width;
      request.height = views[i].height;
      kept[f] = RbRenderFrame(doc, request, error);
      picture = kept[f].get();
    }
    const bool more = take(i, picture, error);
    if (--wanted[f] == 0) kept[f].reset();
    if (!more) return;
  }
}

struct RbAlikeFrames::Seen {
  int block = 0, frame = 0;
  ViewCamera camera;
  int width = 0, height = 0;
  bool pattern = false;
  std::string soloKey;
};

struct RbAlikeFrames::Asked {
  BaseDocument* doc = nullptr;
  std::string cameraKey;
  ViewCamera camera;
};

RbAlikeFrames::RbAlikeFrames() = default;
RbAlikeFrames::~RbAlikeFrames() = default;

int RbAlikeFrames::Find(BaseDocument* doc, int block, const report::FrameRequest& request) {
  _asked.reset();
  if (!doc) return -1;
  // The view's camera is worked out once: Note takes it for the frame it renders.
  _asked = std::make_unique<Asked>(Asked{doc, request.cameraKey, CameraOfRequest(doc, request)});
  for (const Seen& s : _seen)
    if (s.block == block && s.width == request.width && s.height == request.height &&
        s.pattern == !request.patternKeys.empty() && s.soloKey == request.soloKey &&
        SameCamera(s.camera, _asked->camera))
      return s.frame;
  return -1;
}

void RbAlikeFrames::Note(BaseDocument* doc, int block, int frame, const report::FrameRequest& request) {
  if (!doc) return;
  std::unique_ptr<Asked> asked = std::move(_asked);
  ViewCamera camera = asked && asked->doc == doc && asked->cameraKey == request.cameraKey
                          ? std::move(asked->camera)
                          : CameraOfRequest(doc, request);
  if (!camera.known) return;
  _seen.push_back(
      {block, frame, std::move(camera), request.width, request.height, !request.patternKeys.empty(), request.soloKey});
}

// ---- the render cache's one step that renders ----

bool RbRenderCache::RenderNext(BaseDocument* doc, RbReport const& report, RbSceneData const& scene,
                               std::string& error, RbAlikeFrames* alike) {
  while (!queue.empty()) {
    const auto [blockId, frame] = queue.front();
    queue.erase(queue.begin());
    const RbBlock* block = nullptr;
    for (const RbSection& s : report.sections) {
      for (const RbBlock& b : s.blocks)
        if (b.id == blockId) {
          block = &b;
          break;
        }
      if (block) break;
    }
    if (!block || !RbIsFrameBlock(*block)) {
      Store(blockId, frame, nullptr, std::time(nullptr));
      continue;
    }
    const std::vector<RbRect> rects = RbFrameRects(*block, scene);
    if (frame < 0 || size_t(frame) >= rects.size()) {
      Store(blockId, frame, nullptr, std::time(nullptr));
      continue;
    }

    const RbFramePixels px = RbFramePictureSize(rects[size_t(frame)].w, rects[size_t(frame)].h);
    const std::string cameraKey = RbFrameCamera(*block, scene, frame);
    const bool solo = RbFrameSolo(*block, scene, frame), pattern = RbFramePattern(*block, scene, frame);
    std::vector<std::string> keys;
    if (cameraKey.rfind("proj:", 0) == 0) {
      if (solo)
        keys.push_back(cameraKey);
      else
        for (const RbProjectorInfo& p : scene.projectors) keys.push_back(p.key);
    }
    report::FrameRequest request;
    request.cameraKey = cameraKey;
    request.width = px.width;
    request.height = px.height;
    request.quality = block->quality;
    (pattern ? request.patternKeys : request.contentKeys) = std::move(keys);
    request.timeLimitSeconds = block->quality == RbQuality::Viewport ? 120.0 : 0.0;
    if (solo) request.soloKey = cameraKey;
    if (alike)
      if (const int earlier = alike->Find(doc, blockId, request); earlier >= 0)
        if (const BaseBitmap* picture = Get(blockId, earlier)) {
          HostPtr<BaseBitmap> copy(picture->GetClone());
          if (copy) {
            Store(blockId, frame, std::move(copy), std::time(nullptr));
            return true;
          }
        }
    HostPtr<BaseBitmap> picture = RbRenderFrame(doc, request, error);
    if (alike && picture) alike->Note(doc, blockId, frame, request);
    Store(blockId, frame, std::move(picture), std::time(nullptr));
    return true;
  }
  return false;
}

}  // namespace cinema
