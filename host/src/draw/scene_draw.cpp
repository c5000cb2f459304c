// Drawing a document into its views: the scene's meshes and generator caches flat-shaded
// (with the viewport previews of material shaders), then the objects' OBJECT pass, the
// scene hooks, the HANDLES pass of the selected objects and the active tool.
#include "view_state.h"

#include <cinema/bitmap.h>
#include <cinema/material_channels.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>
#include <maxon/output.h>

#include "../plugin/registry.h"
#include "../scene/document_state.h"
#include "system/main_loop.h"
#include "system/system_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace cinema {
// Defined with the documents' views. The first call for a tool id creates its container and lets
// the tool fill in the defaults; later calls return that same container.
BaseContainer& ToolSettings(BaseDocument* doc, Int32 toolId);
}

namespace hostdraw {

using namespace cinema;

namespace {

constexpr Int32 kNbitEditorHide = 78;
constexpr Int32 kTextureTagMaterial = 1010;
constexpr Int32 kMaterialColour = 2100;
constexpr Int32 kMaterialColourShader = 8000;
constexpr Int32 kPreviewSizeCode = 8;  // 256 pixels on the preview's longer side
const Vector kBackground(0.24, 0.24, 0.26);
const Vector kPlainColour(0.62, 0.62, 0.62);

// Set for the whole of DrawOne. A plug-in that asks for a redraw from its own Draw is turned away
// by this flag instead of recursing into a view that is half drawn.
bool g_drawing = false;
// Milliseconds DrawViewsNow adds to the host's clock after drawing; zero leaves the clock alone.
Int64 g_drawMs = 0;

struct Highlight {
  BaseLink object;
  Int32 handle = -1;
};
// Keyed by the document's address, so an entry has to go when its document does: ForgetDocument
// clears it through SetHighlight. The map lives on the heap and is not destroyed at exit.
std::map<const BaseDocument*, Highlight>& Highlights() {
  static auto* h = new std::map<const BaseDocument*, Highlight>();
  return *h;
}

// Viewport previews of material shaders, rebuilt when the shader's data changes.
struct Preview {
  // The map's key is a bare address that a later shader may get again; the link tells whether the
  // entry still belongs to the shader at hand.
  BaseLink shader;
  UInt32 dirty = 0;
  BaseBitmap* bmp = nullptr;  // null: the shader offers no preview
};
std::map<const BaseShader*, Preview>& Previews() {
  static auto* p = new std::map<const BaseShader*, Preview>();
  return *p;
}

// Returns a bitmap the cache owns, or null. The caller must not free it or keep it past the draw,
// since a change of the shader's data replaces it.
const BaseBitmap* ShaderPreview(BaseShader* sh, BaseDocument* doc) {
  auto* data = sh ? sh->GetNodeData<ShaderData>() : nullptr;
  if (!data) return nullptr;
  Preview& p = Previews()[sh];
  const UInt32 dirty = sh->GetDirty(DIRTYFLAGS::DATA);
  // A null bitmap counts as a hit too: a shader that offered no preview is not asked again until
  // its data changes.
  if (p.shader.ForceGetLink() == sh && p.dirty == dirty) return p.bmp;
  BaseBitmap::Free(p.bmp);
  // Link and dirty count are renewed before the preview is attempted, so that a failure below is
  // remembered as well.
  p.shader.SetLink(sh);
  p.dirty = dirty;
  Int32 w = 0, h = 0;
  if (!data->GetGLImageSize(sh, doc, kPreviewSizeCode, false, w, h) || w <= 0 || h <= 0 || w > 4096 || h > 4096)
    return nullptr;
  BaseBitmap* bmp = BaseBitmap::Alloc();
  if (!bmp || bmp->Init(w, h, 24) != IMAGERESULT::OK || !data->InitGLImage(sh, doc, nullptr, bmp, true, 0, false)) {
    BaseBitmap::Free(bmp);
    return nullptr;
  }
  // The entry takes the bitmap only once it is completely filled; on failure it was freed above.
  p.bmp = bmp;
  return bmp;
}

struct Look {
  Vector colour = kPlainColour;
  BaseShader* shader = nullptr;
};

// The first texture tag whose material link resolves decides. Its look replaces the inherited one
// as a whole: with the colour channel off the object gets the plain colour, not its parent's.
Look LookOf(BaseObject* op, BaseDocument* doc, const Look& inherited) {
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
    if (tag->GetType() != Ttexture) continue;
    auto* mat = static_cast<BaseMaterial*>(tag->GetDataInstance()->GetLink(kTextureTagMaterial, nullptr, Mbase));
    if (!mat) continue;
    Look look;
    const BaseContainer* bc = mat->GetDataInstance();
    if (GetMaterialChannelState(mat, CHANNEL_COLOR)) {
      look.colour = bc->GetVector(kMaterialColour, Vector(0.8, 0.8, 0.8));
      look.shader = static_cast<BaseShader*>(bc->GetLink(kMaterialColourShader, nullptr, Xbase));
    }
    (void)doc;
    return look;
  }
  return inherited;
}

// Flat shading: each polygon gets one brightness from the angle between its normal and the line of
// sight, and goes through the same draw calls that plug-ins use.
void DrawMesh(BaseDraw* bd, ViewState& s, PolygonObject* mesh, const Matrix& mg, const Look& look, BaseDocument* doc) {
  const Vector* pts = mesh->GetPointR();
  const CPolygon* polys = mesh->GetPolygonR();
  const Int32 pc = mesh->GetPointCount(), n = mesh->GetPolygonCount();
  if (!pts || !polys) return;
  const BaseBitmap* tex = look.shader ? ShaderPreview(look.shader, doc) : nullptr;
  auto* uvw = tex ? static_cast<UVWTag*>(mesh->GetTag(Tuvw)) : nullptr;
  // UVW data is read by polygon index, so a tag with another count than the mesh cannot be used.
  if (uvw && uvw->GetDataCount() != n) uvw = nullptr;
  bd->SetMatrixObject(mesh, mg);
  // Has to follow SetMatrixObject, because the test reads the matrix and mode set there. It can
  // only say yes once the display list has its fill of host polygons, so skipping a mesh does not
  // change what is recorded.
  if (HostMeshDrawsNothing(s, pts, pc)) return;
  const Vector eye = s.cam.mg.off, forward = s.cam.mg.v3.GetNormalized();
  for (Int32 i = 0; i < n; ++i) {
    const CPolygon& p = polys[i];
    // One index out of range drops this polygon alone; the rest of the mesh is still drawn.
    if (p.a < 0 || p.b < 0 || p.c < 0 || p.d < 0 || p.a >= pc || p.b >= pc || p.c >= pc || p.d >= pc) continue;
    const bool tri = p.IsTriangle();
    const Vector local[4] = {pts[p.a], pts[p.b], pts[p.c], pts[p.d]};
    Vector w[4];
    // World corners serve the shading only. The draw calls get the local ones, as they apply the
    // object matrix themselves.
    for (int k = 0; k < 4; ++k) w[k] = mg * local[k];
    // A quad's normal comes from its two diagonals, which also gives a sensible direction when the
    // four corners are not in one plane.
    const Vector normal = (tri ? maxon::Cross(w[1] - w[0], w[2] - w[0]) : maxon::Cross(w[2] - w[0], w[3] - w[1])).GetNormalized();
    const Vector centre = tri ? (w[0] + w[1] + w[2]) / 3 : (w[0] + w[1] + w[2] + w[3]) / 4;
    // In perspective the line of sight differs from polygon to polygon; in a parallel view it is
    // the camera's Z axis throughout.
    const Vector view = s.cam.perspective ? (centre - eye).GetNormalized() : forward;
    // Facing the viewer gives 1.0, edge-on 0.3, and a normal 60 degrees away 0.3 + 0.7 * 0.5 =
    // 0.65. The absolute value makes winding irrelevant, so back faces are lit like front ones.
    const Float k = 0.3 + 0.7 * std::fabs(maxon::Dot(normal, view));
    // With a preview the base is white, so that the corners bring only the shade and the texture
    // brings the colour.
    const Vector c = (tex ? Vector(1, 1, 1) : look.colour) * k;
    const Vector cols[4] = {c, c, c, c};
    if (uvw) {
      const UVWStruct t = uvw->GetSlow(i);
      const Vector uv[4] = {t.a, t.b, t.c, t.d};
      bd->DrawTexture(tex, local, cols, nullptr, uv, tri ? 3 : 4, DRAW_ALPHA::NONE, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
    } else {
      bd->DrawPolygon(local, cols, tri ? 3 : 4);
    }
  }
}

void DrawGeometry(BaseDraw* bd, ViewState& s, BaseObject* op, const Matrix& parentMg, const Look& inherited,
                  BaseDocument* doc, int depth) {
  for (; op; op = op->GetNext()) {
    // The matrix is built up from the local ones on the way down, so a cache is placed relative to
    // the object that owns it.
    const Matrix mg = parentMg * op->GetMl();
    // A hidden object takes its cache and children with it, as neither is descended into. The
    // depth bound ends a runaway nesting of caches.
    if (op->GetEditorMode() == MODE_OFF || op->GetNBit(kNbitEditorHide) || depth > 64) continue;
    const Look look = LookOf(op, doc, inherited);
    // Every display item recorded from here on carries this owner, so inside a cache it is the
    // cache object and not its generator.
    s.owner = op;
    if (auto* mesh = dynamic_cast<PolygonObject*>(op)) DrawMesh(bd, s, mesh, mg, look, doc);
    if (BaseObject* cache = op->GetCache()) DrawGeometry(bd, s, cache, mg, look, doc, depth + 1);
    DrawGeometry(bd, s, op->GetDown(), mg, look, doc, depth + 1);
  }
}

} // namespace

// The world-space corners of the boxes of the objects a view shows (the objects, caches
// and visibility the scene draw walks), for framing the scene.
void CollectDrawnCorners(BaseObject* op, const Matrix& parentMg, int depth, std::vector<Vector>& out) {
  for (; op; op = op->GetNext()) {
    const Matrix mg = parentMg * op->GetMl();
    // The same test as in DrawGeometry; the two must stay alike, or framing would count objects
    // that are not drawn.
    if (op->GetEditorMode() == MODE_OFF || op->GetNBit(kNbitEditorHide) || depth > 64) continue;
    const Vector mp = op->GetMp(), rad = op->GetRad();
    const bool finite = std::isfinite(mp.x) && std::isfinite(mp.y) && std::isfinite(mp.z) && std::isfinite(rad.x) &&
                        std::isfinite(rad.y) && std::isfinite(rad.z);
    // One non-zero radius is enough, so a flat plane counts while an object without extent does
    // not. The bits of i choose the signs: i = 5 gives +x, -y, +z. A non-finite box is left out,
    // as it would spoil the whole frame.
    if (finite && (rad.x > 0 || rad.y > 0 || rad.z > 0))
      for (int i = 0; i < 8; ++i)
        out.push_back(mg * (mp + Vector(i & 1 ? rad.x : -rad.x, i & 2 ? rad.y : -rad.y, i & 4 ? rad.z : -rad.z)));
    if (BaseObject* cache = op->GetCache()) CollectDrawnCorners(cache, mg, depth + 1, out);
    CollectDrawnCorners(op->GetDown(), mg, depth + 1, out);
  }
}

namespace {

// Visits each object before its children, hidden ones included, and does not enter caches. The
// next sibling is read after f returns, so f must not remove the object from the tree.
template <typename F>
void WalkObjects(BaseObject* op, F&& f) {
  for (; op; op = op->GetNext()) {
    f(op);
    WalkObjects(op->GetDown(), f);
  }
}

// Runs before each plug-in's turn, so that a pen, matrix or transparency one of them leaves behind
// does not reach the next. It also turns hostGeometry off, which makes the following draw calls
// count as plug-in drawing and be recorded without a bound.
void ResetDrawState(ViewState& s, const BaseList2D* owner, DRAWPASS pass) {
  s.mode = MatrixMode::WORLD;
  s.m = Matrix();
  s.owner = owner;
  s.pass = pass;
  s.hostGeometry = false;
  s.pen = Vector(1, 1, 1);
  s.transparency = 0;
  s.depthOffset = 0;
  s.depthTest = true;
  s.drawParam = 0;
}

// No exception of a plug-in crosses into the host's drawing.
template <typename F>
void Guarded(const char* failed, F&& f) {
  // Swallowing the exception also lets DrawOne reach its end, where the drawing flags are cleared;
  // if they stayed set, later draws would be refused.
  try {
    f();
  } catch (...) {
    hostconsole::SayCaughtFailure(failed);
  }
}

// A premultiplied overlay pixel over an opaque one; a clear one leaves it as it is.
// (a k + 127) / 255 is taken as (t + (t >> 8)) >> 8 with t = a k + 128, the same for every
// a and k of 0..255 without a division; the channels are written out, not looped over, so
// that the pixels of a run are worked out in vectors.
inline __attribute__((always_inline)) void ComposePixel(std::uint8_t* a, const std::uint8_t* b) {
  const unsigned alpha = b[3], k = 255u - alpha;
  auto mix = [&](size_t c) {
    // Example: a = 200 under alpha 128 has k = 127, so t = 25528 and (25528 + 99) >> 8 = 100,
    // which is 25400 / 255 rounded. An overlay value of 60 then makes 160.
    const unsigned t = a[c] * k + 128u;
    const unsigned mixed = std::min(255u, b[c] + ((t + (t >> 8)) >> 8));
    return std::uint8_t(alpha ? mixed : a[c]);
  };
  const std::uint8_t r = mix(0), g = mix(1), bl = mix(2);
  a[0] = r;
  a[1] = g;
  a[2] = bl;
  a[3] = std::uint8_t(alpha ? 255u : a[3]);
}

// Sixteen pixels. Where the processor has AVX2, eight at a time in 16-bit lanes, with the
// very arithmetic of ComposePixel (no value leaves 16 bits: a k + 128 <= 65153).
#if defined(__x86_64__) && defined(__GNUC__)
// One channel of sixteen bytes under (u), their 255 - alpha (k) and over (o), in 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i ComposeLanes(__m256i u, __m256i k, __m256i o) {
  // The low half of the product is all of it, since 255 * 255 = 65025 still fits in sixteen
  // unsigned bits.
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(u, k), _mm256_set1_epi16(128));
  const __m256i q = _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
  return _mm256_min_epu16(_mm256_add_epi16(o, q), _mm256_set1_epi16(255));
}

__attribute__((target("avx2"))) void ComposeRunWide(std::uint8_t* a, const std::uint8_t* b) {
  // The shuffle works within each 128-bit half, hence the indices given twice. It spreads a
  // pixel's alpha over all four of its bytes.
  const __m256i alphaOfPixel =
      _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11,
                       15, 15, 15, 15);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBytes = _mm256_set1_epi32(int(0xFF000000u));
  for (size_t at = 0; at < 64; at += 32) {
    const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
    const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
    const __m256i alpha = _mm256_shuffle_epi8(over, alphaOfPixel);
    // A byte of all ones is 255, so this is 255 - alpha without a borrow.
    const __m256i k = _mm256_sub_epi8(_mm256_set1_epi8(-1), alpha);
    // Interleaving with zero widens bytes to 16 bits. Unpacking and the later packing both keep to
    // the 128-bit halves, so the pixels come back in their order.
    const __m256i lo = ComposeLanes(_mm256_unpacklo_epi8(under, zero), _mm256_unpacklo_epi8(k, zero),
                                    _mm256_unpacklo_epi8(over, zero));
    const __m256i hi = ComposeLanes(_mm256_unpackhi_epi8(under, zero), _mm256_unpackhi_epi8(k, zero),
                                    _mm256_unpackhi_epi8(over, zero));
    const __m256i composed = _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaBytes);
    // Pixels with a clear overlay get their old four bytes back, including the alpha that was just
    // forced to 255.
    const __m256i out = _mm256_blendv_epi8(composed, under, _mm256_cmpeq_epi8(alpha, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + at), out);
  }
}
#endif

void ComposeRunBase(std::uint8_t* a, const std::uint8_t* b) {
  for (size_t p = 0; p < 64; p += 4) ComposePixel(a + p, b + p);
}

// Both pointers must have 64 bytes behind them; no alignment is needed. The two ways give the same
// bytes, so the picture does not depend on the processor.
void ComposeRun(std::uint8_t* a, const std::uint8_t* b) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideVectors()) {
    ComposeRunWide(a, b);
    return;
  }
#endif
  ComposeRunBase(a, b);
}

// The picture is the scene's pixels, taken over, with the overlay composed on them.
void Compose(ViewState& s) {
  // Comes first, because the overlay is composed in place on the pixels that arrive here. Scene
  // and overlay are resized together, so one offset serves both.
  s.scene.TakePixels(s.picture);
  // Only where screen-space drawing happened can the overlay hold anything.
  const hostdraw::PixelRect r = s.overlay.Touched();
  if (r.Empty()) return;
  const auto& b = s.overlay.Pixels();
  std::uint8_t* a = s.picture.data();
  const size_t w = size_t(s.overlay.Width());
  // Only its touched tiles can hold anything, and most of those are clear too: sixteen, then
  // four clear pixels at a time are passed over in one test.
  constexpr int kTileW = hostdraw::Raster::kTileW, kTileH = hostdraw::Raster::kTileH;
  // The alpha bytes of two RGBA pixels read as one little-endian word.
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
  for (int ty = r.y0 / kTileH; ty <= r.y1 / kTileH; ++ty)
    for (int tx = r.x0 / kTileW; tx <= r.x1 / kTileW;) {
      if (!s.overlay.TileTouched(tx, ty)) {
        ++tx;
        continue;
      }
      // Neighbouring touched tiles are joined into one span, so that runs of sixteen pixels can
      // cross tile borders.
      const int first = tx;
      while (tx <= r.x1 / kTileW && s.overlay.TileTouched(tx, ty)) ++tx;
      // Both ends are inclusive and cut to the touched rectangle; the byte offset end below is
      // exclusive.
      const int x0 = std::max(first * kTileW, r.x0), x1 = std::min(tx * kTileW - 1, r.x1);
      for (int y = std::max(ty * kTileH, r.y0), yEnd = std::min((ty + 1) * kTileH - 1, r.y1); y <= yEnd; ++y)
        for (size_t i = (size_t(y) * w + size_t(x0)) * 4, end = (size_t(y) * w + size_t(x1) + 1) * 4; i < end; i += 4) {
          if (end - i >= 64) {
            std::uint64_t q[8];
            std::memcpy(q, &b[i], 64);
            std::uint64_t any = 0;
            for (std::uint64_t word : q) any |= word;
            if ((any & kAlphas) == 0) {
              // The loop adds the last four bytes itself: 60 + 4 passes over sixteen pixels, and
              // 12 + 4 further down over four.
              i += 60;
              continue;
            }
          }
          if (end - i >= 16) {
            std::uint64_t q[2];
            std::memcpy(q, &b[i], 16);
            if (((q[0] | q[1]) & kAlphas) == 0) {
              i += 12;
              continue;
            }
          }
          if (end - i >= 64) {
            // Sixteen pixels of which some hold something: composed together.
            ComposeRun(a + i, b.data() + i);
            i += 60;
            continue;
          }
          // Reached with fewer than sixteen pixels left. A span of 21 with something in each pixel
          // takes one run of sixteen, then five single steps.
          ComposePixel(a + i, b.data() + i);
        }
    }
}

} // namespace

void SetDrawMilliseconds(Int64 ms) { g_drawMs = std::max<Int64>(ms, 0); }

const BaseObject* HighlightedObject(const BaseDocument* doc) {
  // Looked up with find, so that asking does not create an entry.
  auto it = Highlights().find(doc);
  return it == Highlights().end() ? nullptr : static_cast<const BaseObject*>(it->second.object.ForceGetLink());
}

// Draws one view from start to end and returns false if it did not: no view, no document, or a
// draw already under way.
bool DrawOne(BaseDraw* bd) {
  if (!bd || g_drawing) return false;
  ViewState& s = ViewAccess::State(bd);
  BaseDocument* doc = s.doc;
  if (!doc) return false;
  g_drawing = true;
  s.drawing = true;
  // Resolved once per draw. While s.drawing is set, the view's coordinate conversions use this
  // camera, so all passes agree unless a scene camera is set meanwhile.
  s.cam = ResolveCamera(s);
  // The first draw and each change of size allocate the pixels here.
  if (s.scene.Width() != s.width || s.scene.Height() != s.height) {
    s.scene.Resize(s.width, s.height);
    s.overlay.Resize(s.width, s.height);
  }
  s.scene.Clear(kBackground);
  s.overlay.ClearTransparent();
  // The list describes the latest draw only. The count of host items restarts with it, or the
  // scene's polygons would stop being recorded after a few draws.
  s.list.clear();
  s.hostItems = 0;
  ++s.draws;

  const Highlight* hl = nullptr;
  if (auto it = Highlights().find(doc); it != Highlights().end()) hl = &it->second;
  auto highlighted = [&](BaseObject* op) { return hl && hl->object.ForceGetLink() == op; };

  ResetDrawState(s, nullptr, DRAWPASS::OBJECT);
  // Must follow the reset, which turns it off. It puts the scene's own polygons under the display
  // list's bound.
  s.hostGeometry = true;
  Guarded("Drawing the scene failed", [&] { DrawGeometry(bd, s, doc->GetFirstObject(), Matrix(), Look(), doc, 0); });

  WalkObjects(doc->GetFirstObject(), [&](BaseObject* op) {
    auto* data = op->GetNodeData<ObjectData>();
    if (!data) return;
    // A generator that is switched off does not get its OBJECT pass.
    if ((op->GetInfo() & OBJECT_GENERATOR) != 0 && !op->GetDeformMode()) return;
    BaseDrawHelp bh(doc, bd, op, highlighted(op));
    // Objects from the document's tree use their own global matrix here, since no cache is walked
    // in this pass.
    bh.SetMg(op->GetMg());
    ResetDrawState(s, op, DRAWPASS::OBJECT);
    Guarded("Drawing an object failed", [&] { data->Draw(op, DRAWPASS::OBJECT, bd, &bh); });
  });
  for (BaseSceneHook* hook = doc->GetFirstSceneHook(); hook; hook = hook->GetNext()) {
    auto* data = hook->GetNodeData<SceneHookData>();
    if (!data) continue;
    BaseDrawHelp bh(doc, bd, nullptr, false);
    ResetDrawState(s, hook, DRAWPASS::OBJECT);
    Guarded("Drawing a scene hook failed", [&] { data->Draw(hook, doc, bd, &bh, nullptr, 1); });
  }
  for (BaseObject* op : doc->GetActiveObjects()) {
    auto* data = op->GetNodeData<ObjectData>();
    if (!data) continue;
    BaseDrawHelp bh(doc, bd, op, highlighted(op));
    bh.SetMg(op->GetMg());
    ResetDrawState(s, op, DRAWPASS::HANDLES);
    Guarded("Drawing handles failed", [&] { data->Draw(op, DRAWPASS::HANDLES, bd, &bh); });
  }
  // The tool draws last, so its screen-space drawing lands over that of the objects and hooks.
  if (ToolData* tool = hostreg::FindTool(doc->GetAction())) {
    BaseDrawHelp bh(doc, bd, nullptr, false);
    ResetDrawState(s, nullptr, DRAWPASS::OBJECT);
    Guarded("Drawing the tool failed", [&] { tool->Draw(doc, ToolSettings(doc, doc->GetAction()), bd, &bh, nullptr, 0); });
  }
  ResetDrawState(s, nullptr, DRAWPASS::OBJECT);
  // After every pass, since it takes the scene's pixels away and needs the finished overlay.
  Compose(s);
  s.drawing = false;
  g_drawing = false;
  return true;
}

void DrawViewsNow(DRAWFLAGS flags) {
  BaseDocument* doc = GetActiveDocument();
  if (!doc || g_drawing) return;
  if (Int32(flags) & Int32(DRAWFLAGS::ONLY_ACTIVE_VIEW)) {
    DrawOne(doc->GetActiveBaseDraw());
  } else {
    for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) DrawOne(doc->GetBaseDraw(i));
  }
  // Once per call, however many views were drawn.
  if (g_drawMs > 0) hostjobs::AdvanceClock(g_drawMs);
}

bool MayDraw() { return !g_drawing && !InEvaluation(); }

void SetHighlight(const BaseDocument* doc, BaseObject* op, Int32 handle) {
  // No highlight keeps no entry: a freed document leaves nothing behind.
  if (!op) {
    Highlights().erase(doc);
    return;
  }
  Highlight& h = Highlights()[doc];
  h.object.SetLink(op);
  h.handle = handle;
}

} // namespace hostdraw

namespace cinema {

// The default for objects that do not override Draw: nothing in the OBJECT pass, and in the
// HANDLES pass a square for each valid handle.
DRAWRESULT ObjectData::Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) {
  if (pass == DRAWPASS::OBJECT) return DRAWRESULT::OK;
  if (pass != DRAWPASS::HANDLES) return DRAWRESULT::SKIP;
  if (!op || !bd) return DRAWRESULT::SKIP;
  // Handles as small squares at their screen positions.
  const Matrix mg = op->GetMg();
  // Screen mode sends the squares to the overlay, where there is no depth test, so handles show
  // through geometry.
  bd->SetMatrixScreen();
  const Int32 n = GetHandleCount(op);
  for (Int32 i = 0; i < n; ++i) {
    HandleInfo info;
    GetHandle(op, i, info);
    if (info.type == HANDLECONSTRAINTTYPE::INVALID) continue;
    const Vector p = bd->WS(mg * info.position);
    // Points at or behind the eye have no meaningful screen position. The negated comparison
    // rejects a NaN depth too.
    if (bd->IsPerspective() && !(p.z > 0)) continue;
    const Vector c = GetViewColor(bh && bh->IsHighlighted() ? VIEWCOLOR_ACTIVEHANDLE : VIEWCOLOR_HANDLES);
    // Six pixels a side: a handle at (100, 50) covers 97 to 103 across and 47 to 53 down, whatever
    // its distance.
    const Vector q[4] = {{p.x - 3, p.y - 3, 0}, {p.x + 3, p.y - 3, 0}, {p.x + 3, p.y + 3, 0}, {p.x - 3, p.y + 3, 0}};
    const Vector cols[4] = {c, c, c, c};
    bd->DrawPolygon(q, cols, 4);
  }
  // An override that calls this one and goes on drawing finds world space again, not screen mode.
  bd->SetMatrixWorld();
  return DRAWRESULT::OK;
}

} // namespace cinema
