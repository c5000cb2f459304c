// Views: the camera model, the draw calls (recorded into the display list and rasterised
// at once) and the views each document keeps.
#include "view_state.h"

#include <cinema/bitmap.h>
#include <cinema/clipmap.h>
#include <cinema/description.h>
#include <cinema/general.h>

#include "../plugin/registry.h"
#include "detail/view_records.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace cinema {

namespace {

constexpr Float kNearPlane = 0.01;      // perspective clipping distance (scene units)
constexpr Float kLineBias = 1.0 - 2e-5;  // lines win over the faces they lie on

Float CameraFloat(const BaseObject* cam, Int32 id) {
  const BaseContainer* bc = cam ? cam->GetDataInstance() : nullptr;
  const Float v = bc ? bc->GetFloat(id, 36.0) : 36.0;
  return std::isfinite(v) && v > 0 ? v : 36.0;
}

// The rotation of the fixed-axis parallel views (columns X right, Y up, Z into the view).
Matrix FixedAxes(VIEWPROJECTION p) {
  switch (p) {
    case VIEWPROJECTION::TOP: return {Vector(), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    case VIEWPROJECTION::BOTTOM: return {Vector(), {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    case VIEWPROJECTION::FRONT: return {Vector(), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case VIEWPROJECTION::BACK: return {Vector(), {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    case VIEWPROJECTION::LEFT: return {Vector(), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    case VIEWPROJECTION::RIGHT: return {Vector(), {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    default: return {};
  }
}

Float Opacity(Int32 t) { return std::clamp(255 - std::abs(t), 0, 255) / 255.0; }

struct DocViews {
  std::vector<std::unique_ptr<BaseDraw>> views;
  Int32 active = 0;
  Int32 action = ID_MODELING_MOVE;
  std::map<Int32, BaseContainer> toolSettings;
};

// Guards Registry: documents may ask for their views on evaluation threads too. The views
// themselves are drawn and changed on the main thread only.
std::recursive_mutex& ViewsLock() {
  static auto* m = new std::recursive_mutex();
  return *m;
}

std::map<const BaseDocument*, DocViews>& Registry() {
  static auto* r = new std::map<const BaseDocument*, DocViews>();
  return *r;
}

DocViews& ViewsOf(const BaseDocument* doc) {
  DocViews& v = Registry()[doc];
  if (v.views.empty()) {
    BaseDraw* bd = ViewAccess::New();
    ViewAccess::State(bd).doc = const_cast<BaseDocument*>(doc);
    v.views.emplace_back(bd);
  }
  return v;
}

} // namespace

ViewCamera ResolveCamera(const ViewState& s) {
  ViewCamera c;
  c.cx = s.width * 0.5;
  c.cy = s.height * 0.5;
  BaseObject* cam = s.hasSceneCamera ? static_cast<BaseObject*>(s.sceneCamera.ForceGetLink()) : nullptr;
  if (!cam) cam = s.editorCamera;
  if (s.projection == VIEWPROJECTION::PERSPECTIVE) {
    c.mg = cam->GetMg();
    c.perspective = true;
    c.scale = std::max(s.width, 1) * CameraFloat(cam, CAMERA_FOCAL_LENGTH) / CameraFloat(cam, CAMERA_APERTURE);
    // Film offsets, in film widths, move the picture's window over the image plane.
    const BaseContainer* bc = cam->GetDataInstance();
    const Float ox = bc->GetFloat(CAMERA_FILM_OFFSET_X), oy = bc->GetFloat(CAMERA_FILM_OFFSET_Y);
    if (std::isfinite(ox) && std::isfinite(oy)) {
      c.cx -= ox * s.width;
      c.cy += oy * s.width;
    }
  } else {
    c.mg = s.projection == VIEWPROJECTION::PARALLEL ? cam->GetMg() : FixedAxes(s.projection);
    if (s.projection != VIEWPROJECTION::PARALLEL) c.mg.off = s.parallelCentre;
    c.perspective = false;
    c.scale = s.parallelZoom > 0 ? s.parallelZoom : 1;
  }
  c.inv = ~c.mg;
  return c;
}

BaseDraw* ViewAccess::New() {
  auto* bd = new BaseDraw();
  return bd;
}

// ---- BaseView ----

BaseView::BaseView() : BaseList2D(DBASEDRAW, DBASEDRAW), _state(std::make_unique<ViewState>()) {
  _state->editorCamera = BaseObject::Alloc(Ocamera);
  if (_state->editorCamera) {
    _state->editorCamera->SetName(String("Editor Camera"));
    BaseContainer* bc = _state->editorCamera->GetDataInstance();
    bc->SetFloat(CAMERA_FOCAL_LENGTH, 36.0);
    bc->SetFloat(CAMERA_APERTURE, 36.0);
    // Above and in front of the origin, looking at it: a room-sized scene (cm) is in view.
    const Vector eye(500, 400, -1000);
    const Vector z = (-eye).GetNormalized();
    const Vector x = maxon::Cross(Vector(0, 1, 0), z).GetNormalized();
    _state->editorCamera->SetMg(Matrix(eye, x, maxon::Cross(z, x).GetNormalized(), z));
  }
  // The pictures take their pixels at the first draw, at the size the view has then: a
  // document that is never drawn (a render copy, a loaded file) costs none.
  GetDataInstance()->SetInt32(VIEW_HQ_TRANSPARENCY, 1);
  GetDataInstance()->SetInt32(VIEW_LUMA_MAP, 1);
}

BaseView::~BaseView() {
  if (_state) BaseObject::Free(_state->editorCamera);
}

void BaseView::GetFrame(Int32* left, Int32* top, Int32* right, Int32* bottom) const {
  if (left) *left = 0;
  if (top) *top = 0;
  if (right) *right = _state->width;
  if (bottom) *bottom = _state->height;
}

VIEWPROJECTION BaseView::GetProjection() const { return _state->projection; }

static ViewCamera CurrentCamera(const ViewState& s) { return s.drawing ? s.cam : ResolveCamera(s); }

Vector BaseView::WC(const Vector& p) const { return CurrentCamera(*_state).inv * p; }
Vector BaseView::CW(const Vector& p) const { return CurrentCamera(*_state).mg * p; }
Vector BaseView::CS(const Vector& p) const { return CurrentCamera(*_state).ToScreen(p); }
Vector BaseView::SC(const Vector& p) const { return CurrentCamera(*_state).FromScreen(p); }
Vector BaseView::WS(const Vector& p) const {
  const ViewCamera c = CurrentCamera(*_state);
  return c.ToScreen(c.inv * p);
}
Vector BaseView::SW(const Vector& p) const {
  const ViewCamera c = CurrentCamera(*_state);
  return c.mg * c.FromScreen(p);
}
Float BaseView::PW_S(Float z, Bool horizontal) const {
  (void)horizontal;  // square pixels
  const ViewCamera c = CurrentCamera(*_state);
  return c.perspective ? std::fabs(z) / c.scale : 1.0 / c.scale;
}
Bool BaseView::PointInRange(const Vector& p, Int32 x, Int32 y, Int32 range) const {
  const Vector s = WS(p);
  if (IsPerspective() && !(s.z > 0)) return false;
  return std::fabs(s.x - x) <= range && std::fabs(s.y - y) <= range;
}
Matrix BaseView::GetCameraMatrix() const { return CurrentCamera(*_state).mg; }
Bool BaseView::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  (void)dst;
  (void)flags;
  (void)trn;
  return false;
}

// ---- BaseDraw ----

BaseDraw::BaseDraw() = default;
BaseDraw::~BaseDraw() = default;

BaseObject* BaseDraw::GetSceneCamera(const BaseDocument* doc) const {
  (void)doc;
  if (_state->hasSceneCamera)
    if (auto* cam = static_cast<BaseObject*>(_state->sceneCamera.ForceGetLink())) return cam;
  return _state->editorCamera;
}
BaseObject* BaseDraw::GetEditorCamera() const { return _state->editorCamera; }
void BaseDraw::SetSceneCamera(BaseObject* camera) {
  _state->sceneCamera.SetLink(camera);
  _state->hasSceneCamera = camera != nullptr;
  if (_state->drawing) _state->cam = ResolveCamera(*_state);
}
BaseDocument* BaseDraw::GetDocument() const { return _state->doc; }

void BaseDraw::SetMatrixObject(BaseObject* op, const Matrix& mg) {
  (void)op;
  _state->mode = MatrixMode::OBJECT;
  _state->m = mg;
}
void BaseDraw::SetMatrixWorld() {
  _state->mode = MatrixMode::WORLD;
  _state->m = Matrix();
}
void BaseDraw::SetMatrixScreen() {
  _state->mode = MatrixMode::SCREEN;
  _state->m = Matrix();
}
void BaseDraw::SetPen(const Vector& colour) { _state->pen = colour; }
void BaseDraw::SetTransparency(Int32 t) { _state->transparency = t; }
Int32 BaseDraw::GetTransparency() const { return _state->transparency; }
void BaseDraw::SetLineDepthOffset(Int32 offset) { _state->depthOffset = offset; }
void BaseDraw::SetDepthTest(Bool on) { _state->depthTest = on; }
void BaseDraw::SetDrawParam(Int32 value) { _state->drawParam = value; }

namespace {

hostdetail::DisplayItem NewItem(ViewState& s, hostdetail::DisplayItem::Kind kind, bool screen) {
  hostdetail::DisplayItem it;
  it.kind = kind;
  it.pass = s.pass;
  it.owner = s.owner;
  it.hostGeometry = s.hostGeometry;
  it.screenSpace = screen;
  it.colour = s.pen;
  it.transparency = s.transparency;
  it.depthOffset = s.depthOffset;
  it.depthTest = s.depthTest;
  it.drawParam = s.drawParam;
  return it;
}

hostdraw::RasterState StateFor(const ViewState& s, bool line) {
  hostdraw::RasterState st;
  st.opacity = Opacity(s.transparency);
  st.depthTest = s.depthTest;
  st.depthWrite = st.opacity >= 1;
  st.depthScale = std::max(1.0 - s.depthOffset * 1e-4, 0.0) * (line ? kLineBias : 1.0);
  return st;
}

// A corner in camera space with its attributes, for clipping.
struct CVert {
  Vector c;
  Vector colour;
  Float u = 0, v = 0;
};

CVert Lerp(const CVert& a, const CVert& b, Float t) {
  return {a.c + (b.c - a.c) * t, a.colour + (b.colour - a.colour) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

hostdraw::RVertex ToRaster(const ViewCamera& cam, const CVert& v) {
  hostdraw::RVertex r;
  const Vector s = cam.ToScreen(v.c);
  r.x = s.x;
  r.y = s.y;
  r.z = v.c.z;
  r.w = cam.perspective ? 1.0 / v.c.z : 1.0;
  r.colour = v.colour;
  r.u = v.u;
  r.v = v.v;
  return r;
}

// A convex polygon of at most four corners, and one more once clipped: kept on the stack.
struct Corners {
  static constexpr int kMax = 8;
  CVert v[kMax];
  int n = 0;
  void Add(const CVert& c) {
    if (n < kMax) v[n++] = c;
  }
};

// Keeps the part of a convex polygon in front of the near plane.
Corners ClipNear(const Corners& in) {
  Corners out;
  for (int i = 0; i < in.n; ++i) {
    const CVert& a = in.v[i];
    const CVert& b = in.v[(i + 1) % in.n];
    const bool ai = a.c.z >= kNearPlane, bi = b.c.z >= kNearPlane;
    if (ai) out.Add(a);
    if (ai != bi) out.Add(Lerp(a, b, (kNearPlane - a.c.z) / (b.c.z - a.c.z)));
  }
  return out;
}

// Rasterises a convex polygon (points already in world space or in pixels).
void RasterPolygon(ViewState& s, const Corners& corners, bool screen, const hostdraw::Texture* tex) {
  if (screen) {
    hostdraw::RVertex r[Corners::kMax];
    hostdraw::RasterState st = StateFor(s, false);
    st.depthTest = false;
    st.depthWrite = false;
    for (int i = 0; i < corners.n; ++i) {
      const CVert& v = corners.v[i];
      r[i].x = v.c.x;
      r[i].y = v.c.y;
      r[i].colour = v.colour;
      r[i].u = v.u;
      r[i].v = v.v;
    }
    for (int i = 1; i + 1 < corners.n; ++i) s.overlay.Triangle(r[0], r[i], r[i + 1], tex, st);
    return;
  }
  // Most polygons of a large scene lie wholly in front of the near plane or wholly behind
  // it: those need no clipping (it would keep the first as they are and leave nothing of
  // the second), so only the rest pay for it.
  Vector c[Corners::kMax];
  bool front = false, behind = false;
  for (int i = 0; i < corners.n; ++i) {
    c[i] = s.cam.inv * corners.v[i].c;
    if (c[i].z >= kNearPlane) front = true;
    else behind = true;
  }
  if (s.cam.perspective && !front) return;
  hostdraw::RVertex r[Corners::kMax];
  int n = corners.n;
  if (s.cam.perspective && behind) {
    Corners cam;
    cam.n = corners.n;
    for (int i = 0; i < cam.n; ++i) {
      cam.v[i] = corners.v[i];
      cam.v[i].c = c[i];
    }
    cam = ClipNear(cam);
    if (cam.n < 3) return;
    n = cam.n;
    for (int i = 0; i < n; ++i) r[i] = ToRaster(s.cam, cam.v[i]);
  } else {
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
      const CVert& v = corners.v[i];
      r[i] = ToRaster(s.cam, CVert{c[i], v.colour, v.u, v.v});
    }
  }
  const hostdraw::RasterState st = StateFor(s, false);
  for (int i = 1; i + 1 < n; ++i) s.scene.Triangle(r[0], r[i], r[i + 1], tex, st);
}

Vector ToWorld(const ViewState& s, const Vector& p) { return s.mode == MatrixMode::OBJECT ? s.m * p : p; }

// Whether this call goes into the display list: everything the plug-ins draw does, the
// host's own mesh polygons up to their bound.
bool Recorded(ViewState& s) { return !s.hostGeometry || s.hostItems++ < ViewState::kHostGeometryItems; }

void RecordScreen(const ViewState& s, hostdetail::DisplayItem& it, const Vector* pts, Int32 n, bool screen) {
  for (Int32 i = 0; i < n; ++i) {
    if (screen) {
      it.screen.push_back({pts[i].x, pts[i].y, 0});
    } else {
      const Vector w = ToWorld(s, pts[i]);
      it.world.push_back(w);
      it.screen.push_back(s.cam.ToScreen(s.cam.inv * w));
    }
  }
}

void LineImpl(ViewState& s, const Vector& a, const Vector& b, bool screen) {
  hostdetail::DisplayItem it = NewItem(s, hostdetail::DisplayItem::LINE, screen);
  const Vector pts[2] = {a, b};
  RecordScreen(s, it, pts, 2, screen);
  if (screen) {
    hostdraw::RasterState st = StateFor(s, true);
    st.depthTest = false;
    st.depthWrite = false;
    hostdraw::RVertex ra, rb;
    ra.x = a.x;
    ra.y = a.y;
    rb.x = b.x;
    rb.y = b.y;
    s.overlay.Line(ra, rb, s.pen, st);
  } else {
    CVert ca{s.cam.inv * it.world[0], s.pen}, cb{s.cam.inv * it.world[1], s.pen};
    bool visible = true;
    if (s.cam.perspective) {
      const bool ai = ca.c.z >= kNearPlane, bi = cb.c.z >= kNearPlane;
      if (!ai && !bi) visible = false;
      else if (!ai) ca = Lerp(ca, cb, (kNearPlane - ca.c.z) / (cb.c.z - ca.c.z));
      else if (!bi) cb = Lerp(ca, cb, (kNearPlane - ca.c.z) / (cb.c.z - ca.c.z));
    }
    if (visible) s.scene.Line(ToRaster(s.cam, ca), ToRaster(s.cam, cb), s.pen, StateFor(s, true));
  }
  s.list.push_back(it, s.cam);
}

} // namespace

void BaseDraw::DrawLine(const Vector& a, const Vector& b) {
  LineImpl(*_state, a, b, _state->mode == MatrixMode::SCREEN);
}

void BaseDraw::DrawLine2D(const Vector& a, const Vector& b) { LineImpl(*_state, a, b, true); }

void BaseDraw::DrawPolygon(const Vector* points, const Vector* colours, Int32 count) {
  if (!points || (count != 3 && count != 4)) return;
  ViewState& s = *_state;
  const bool screen = s.mode == MatrixMode::SCREEN;
  if (!Recorded(s)) {
    Corners corners;
    for (Int32 i = 0; i < count; ++i)
      corners.Add({screen ? Vector(points[i].x, points[i].y, 0) : ToWorld(s, points[i]), colours ? colours[i] : s.pen});
    RasterPolygon(s, corners, screen, nullptr);
    return;
  }
  hostdetail::DisplayItem it = NewItem(s, hostdetail::DisplayItem::POLYGON, screen);
  RecordScreen(s, it, points, count, screen);
  Corners corners;
  for (Int32 i = 0; i < count; ++i) {
    const Vector col = colours ? colours[i] : s.pen;
    it.colours.push_back(col);
    corners.Add({screen ? Vector(points[i].x, points[i].y, 0) : it.world[size_t(i)], col});
  }
  it.colour = it.colours[0];
  RasterPolygon(s, corners, screen, nullptr);
  s.list.push_back(it, s.cam);
}

void BaseDraw::DrawTexture(const BaseBitmap* bmp, const Vector* points, const Vector* colours, const Vector* normals,
                           const Vector* uvw, Int32 count, DRAW_ALPHA alpha, DRAW_TEXTUREFLAGS flags) {
  (void)normals;  // unlit
  if (!points || (count != 3 && count != 4)) return;
  ViewState& s = *_state;
  const bool screen = s.mode == MatrixMode::SCREEN;
  const bool recorded = Recorded(s);
  hostdetail::DisplayItem it;
  if (recorded) {
    it = NewItem(s, hostdetail::DisplayItem::TEXTURE, screen);
    it.bitmap = bmp;
    it.alpha = alpha;
    RecordScreen(s, it, points, count, screen);
  }
  Corners corners;
  for (Int32 i = 0; i < count; ++i) {
    const Vector col = colours ? colours[i] : Vector(1, 1, 1);
    it.colours.push_back(col);
    const Vector t = uvw ? uvw[i] : Vector();
    corners.Add({screen ? Vector(points[i].x, points[i].y, 0) : ToWorld(s, points[i]), col, t.x, t.y});
  }
  it.colour = it.colours[0];
  hostdraw::Texture tex;
  tex.bmp = bmp;
  tex.useAlpha = alpha == DRAW_ALPHA::NORMAL;
  tex.bilinear = flags & DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR;
  RasterPolygon(s, corners, screen, bmp ? &tex : nullptr);
  if (recorded) s.list.push_back(it, s.cam);
}

namespace {

// One text measurer and canvas per process (main thread only, as all drawing).
GeClipMap* HudCanvas() {
  static GeClipMap* cm = [] {
    GeClipMap* m = GeClipMap::Alloc();
    if (m && m->Init(4, 4, 32) == IMAGERESULT::OK) {
      m->SetFont(nullptr, 11.0);
      return m;
    }
    GeClipMap::Free(m);
    return static_cast<GeClipMap*>(nullptr);
  }();
  return cm;
}

// A line's coverage as the heads-up text draws it, w x h with a pixel of margin round it.
struct HudMask {
  Int32 w = 0, h = 0;
  std::vector<std::uint8_t> coverage;
};

// The text rasterised white on clear; an empty mask when it cannot be.
HudMask RasteriseHudText(GeClipMap* measure, const String& text) {
  HudMask m;
  const Int32 w = measure->GetTextWidth(text) + 2, h = measure->GetTextHeight() + 2;
  GeClipMap* canvas = GeClipMap::Alloc();
  if (canvas && w > 2 && h > 2 && canvas->Init(w, h, 32) == IMAGERESULT::OK) {
    canvas->SetFont(nullptr, 11.0);
    canvas->SetColor(255, 255, 255, 255);
    canvas->TextAt(1, 1, text);
    m.w = w;
    m.h = h;
    m.coverage.resize(size_t(w) * size_t(h));
    for (Int32 j = 0; j < h; ++j)
      for (Int32 i = 0; i < w; ++i) {
        Int32 r, g, b, a;
        canvas->GetPixelRGBA(i, j, &r, &g, &b, &a);
        m.coverage[size_t(j) * size_t(w) + size_t(i)] = std::uint8_t(std::clamp(std::min(r, a), 0, 255));
      }
  }
  GeClipMap::Free(canvas);
  return m;
}

// The masks of the lines drawn lately (main thread only): a view of many panels draws
// the same lines again, and each draw of a view repeats the last one's. The font and
// its size are fixed, so a line's mask depends on its text alone. Bounded: when full it
// starts again.
const HudMask& CachedHudMask(GeClipMap* measure, const String& text, const std::string& utf8) {
  static std::map<std::string, HudMask>* cache = new std::map<std::string, HudMask>();
  constexpr size_t kLimit = 4096;
  auto it = cache->find(utf8);
  if (it != cache->end()) return it->second;
  if (cache->size() >= kLimit) cache->clear();
  return cache->emplace(utf8, RasteriseHudText(measure, text)).first->second;
}

} // namespace

void BaseDraw::DrawHUDText(Int32 x, Int32 y, const String& text) {
  ViewState& s = *_state;
  hostdetail::DisplayItem it = NewItem(s, hostdetail::DisplayItem::TEXT, true);
  it.text = text.GetUtf8();
  it.screen.push_back({Float(x), Float(y), 0});
  GeClipMap* cm = HudCanvas();
  if (cm && !it.text.empty()) {
    const HudMask& m = CachedHudMask(cm, text, it.text);
    if (m.w > 0) {
      s.overlay.Coverage(x - 1, y - 1, m.w, m.h, m.coverage.data(), s.pen, Opacity(s.transparency));
      it.screen.push_back({Float(x + m.w - 2), Float(y + m.h - 2), 0});
    }
  }
  s.list.push_back(it, s.cam);
}

// ---- documents' views ----

BaseDraw* BaseDocument::GetActiveBaseDraw() const {
  std::lock_guard guard(ViewsLock());
  DocViews& v = ViewsOf(this);
  return v.views[size_t(std::clamp<Int32>(v.active, 0, Int32(v.views.size()) - 1))].get();
}
BaseDraw* BaseDocument::GetRenderBaseDraw() const { return GetActiveBaseDraw(); }
BaseDraw* BaseDocument::GetBaseDraw(Int32 index) const {
  std::lock_guard guard(ViewsLock());
  DocViews& v = ViewsOf(this);
  return index >= 0 && index < Int32(v.views.size()) ? v.views[size_t(index)].get() : nullptr;
}
Int32 BaseDocument::GetBaseDrawCount() const {
  std::lock_guard guard(ViewsLock());
  return Int32(ViewsOf(this).views.size());
}
Int32 BaseDocument::GetAction() const {
  std::lock_guard guard(ViewsLock());
  return ViewsOf(this).action;
}
void BaseDocument::SetAction(Int32 id) {
  std::lock_guard guard(ViewsLock());
  ViewsOf(this).action = id;
}

BaseDraw* AddDocumentView(BaseDocument* doc) {
  std::lock_guard guard(ViewsLock());
  if (!doc) return nullptr;
  DocViews& v = ViewsOf(doc);
  BaseDraw* bd = ViewAccess::New();
  ViewAccess::State(bd).doc = doc;
  v.views.emplace_back(bd);
  return bd;
}

void SetActiveDocumentView(BaseDocument* doc, BaseDraw* bd) {
  std::lock_guard guard(ViewsLock());
  if (!doc) return;
  DocViews& v = ViewsOf(doc);
  for (size_t i = 0; i < v.views.size(); ++i)
    if (v.views[i].get() == bd) v.active = Int32(i);
}

BaseContainer& ToolSettings(BaseDocument* doc, Int32 toolId) {
  std::lock_guard guard(ViewsLock());
  DocViews& v = ViewsOf(doc);
  auto it = v.toolSettings.find(toolId);
  if (it != v.toolSettings.end()) return it->second;
  BaseContainer& bc = v.toolSettings[toolId];
  if (ToolData* tool = hostreg::FindTool(toolId)) tool->InitDefaultSettings(doc, bc);
  return bc;
}

Vector GetViewColor(Int32 id) {
  switch (id) {
    case VIEWCOLOR_ACTIVEBOX: return {1.0, 0.6, 0.0};
    case VIEWCOLOR_HANDLES: return {1.0, 0.85, 0.0};
    case VIEWCOLOR_ACTIVEHANDLE: return {1.0, 1.0, 0.3};
    default: return {};
  }
}

bool HostMeshDrawsNothing(const ViewState& s, const Vector* points, Int32 count) {
  // Only once the list holds all the host polygons it keeps. A polygon draws nothing then
  // when none of its corners lies in front of the near plane, or when all lie in front and
  // all land more than a pixel past one edge of the picture (the rasteriser's own bounds
  // test), each corner computed as the polygon's draw computes it.
  if (!s.hostGeometry || s.hostItems < ViewState::kHostGeometryItems || !s.cam.perspective) return false;
  if (s.mode != MatrixMode::OBJECT || !points) return false;
  bool anyFront = false, allFront = true;
  bool left = true, right = true, above = true, below = true;
  const Float w = Float(s.scene.Width()), h = Float(s.scene.Height());
  for (Int32 i = 0; i < count; ++i) {
    const Vector c = s.cam.inv * ToWorld(s, points[i]);
    if (!(c.z >= kNearPlane)) {
      allFront = false;
      if (anyFront) return false;
      continue;
    }
    anyFront = true;
    if (!allFront) return false;
    const Vector p = s.cam.ToScreen(c);
    left = left && p.x < -1;
    right = right && p.x >= w;
    above = above && p.y < -1;
    below = below && p.y >= h;
    if (!(left || right || above || below)) return false;
  }
  return !anyFront || (allFront && (left || right || above || below));
}

} // namespace cinema

namespace hostdraw {

void ForgetDocument(const cinema::BaseDocument* doc) {
  std::lock_guard guard(cinema::ViewsLock());
  cinema::Registry().erase(doc);
  SetHighlight(doc, nullptr, -1);
}

} // namespace hostdraw
