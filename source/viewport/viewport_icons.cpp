// Heads-up icons of the projector's handles, where they sit while the view looks through
// the projector's camera, and the small screen fills the overlays share.
#include "viewport/viewport_icons.h"

#include "ground/plugin_folder.h"
#include "materials/casing_materials.h"
#include "settings/projector_types.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "ground/icon_painter.h"
#include "ground/plain_math.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

namespace cinema {
namespace {

namespace fs = std::filesystem;

// Supplies the handle icons' bitmaps and the screen points and fills the heads-up drawing uses. An
// icon is read from one of two folders or, failing both, painted from the shapes of ShapesOf;
// ProjectorGetHandleIcon does this once for the process, and HandleIconSet only copies the
// pointers. This table is indexed by the value of ProjectorIcon, so the two must keep the same
// order. The placing functions give pixel positions with y growing downwards, and the look-through
// ones work only while the view uses the projector's own camera.
const char* const kIconFiles[kProjectorIconCount] = {"screen-width.png", "lens-shift.png", "banking.png",
                                                     "projector.png", "axis-centre.png"};

// ---- icons painted in code ----

using Rgba = IconColour;
constexpr Rgba kWhite{236, 238, 244, 255};
constexpr Rgba kBlue{87, 165, 234, 255};
constexpr Rgba kAmber{255, 204, 0, 255};
// Fully transparent: painted over an earlier shape, it cuts a hole.
constexpr Rgba kCut{0, 0, 0, 0};

// Shapes are listed in painting order, so a cut has to follow what it cuts and precede what must
// stay whole. Coordinates lie between 0 and 127; a polygon lists x and y in pairs.
std::vector<IconShape> ShapesOf(ProjectorIcon icon) {
  using K = IconShapeKind;
  switch (icon) {
    case ProjectorIcon::SCREEN_WIDTH:  // a double arrow between two posts
      return {{K::RECT, {8, 24, 19, 103}, kWhite},
              {K::RECT, {108, 24, 119, 103}, kWhite},
              {K::RECT, {40, 58, 87, 69}, kBlue},
              {K::POLYGON, {24, 63, 46, 41, 46, 86}, kBlue},
              {K::POLYGON, {103, 63, 81, 41, 81, 86}, kBlue}};
    case ProjectorIcon::LENS_SHIFT:  // cross-hair on a ring: the point the picture aims at
      return {{K::ELLIPSE, {16, 16, 111, 111}, kAmber},
              {K::ELLIPSE, {30, 30, 97, 97}, kCut},
              {K::RECT, {58, 4, 69, 52}, kWhite},
              {K::RECT, {58, 75, 69, 123}, kWhite},
              {K::RECT, {4, 58, 52, 69}, kWhite},
              {K::RECT, {75, 58, 123, 69}, kWhite}};
    case ProjectorIcon::BANKING:  // a ring open at the right with an arrow head
      return {{K::ELLIPSE, {12, 12, 115, 115}, kBlue},
              {K::ELLIPSE, {28, 28, 99, 99}, kCut},
              {K::POLYGON, {64, 64, 127, 30, 127, 98}, kCut},
              {K::POLYGON, {88, 8, 124, 32, 92, 48}, kWhite}};
    case ProjectorIcon::PROJECTOR:  // a body with its lens and the beam
      return {{K::RECT, {8, 40, 83, 95}, kWhite},
              {K::ELLIPSE, {50, 52, 75, 77}, kBlue},
              {K::POLYGON, {84, 64, 124, 36, 124, 92}, kAmber}};
    case ProjectorIcon::AXIS_CENTRE:  // a dot between two axis ends
      return {{K::RECT, {8, 58, 119, 69}, kWhite},
              {K::ELLIPSE, {4, 48, 35, 79}, kWhite},
              {K::ELLIPSE, {92, 48, 123, 79}, kWhite},
              {K::ELLIPSE, {40, 40, 87, 87}, kBlue}};
  }
  // Reached only by a value outside the enum.
  return {};
}

// The icon folders: the plug-in's "res", else the folder the build lays out.
fs::path ResourceFolder() {
  std::error_code ec;
  const fs::path& root = GetPluginRootPath();
  // The error-code form does not throw, so a folder that cannot be examined counts as absent.
  if (!root.empty() && fs::is_directory(root / "res", ec)) return root / "res";
  return fs::path(BW_DEV_CATALOG_ROOT) / "plugin" / "beamwright" / "res";
}

fs::path SecondIconFolder() {
  std::error_code ec;
  const fs::path& root = GetPluginRootPath();
  if (!root.empty() && fs::is_directory(root / "modules" / "icons", ec)) return root / "modules" / "icons";
  const fs::path dev = fs::path(BW_DEV_CATALOG_ROOT) / "plugin" / "beamwright" / "modules" / "icons";
  // A relative path would depend on the process's working directory, so it is refused and the
  // caller gets an empty path.
  return dev.is_absolute() ? dev : fs::path();
}

} // namespace

HostPtr<BaseBitmap> LoadHandleIconNamed(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  const fs::path res = ResourceFolder();
  if (!res.empty()) {
    // A file that is missing or unreadable here still gets its chance in the second folder.
    if (HostPtr<BaseBitmap> bmp = LoadIconPng(res / "icons" / fileName)) return bmp;
  }
  const fs::path second = SecondIconFolder();
  return second.empty() ? nullptr : LoadIconPng(second / fileName);
}

HostPtr<BaseBitmap> PaintHandleIcon(ProjectorIcon icon) { return PaintIconShapes(ShapesOf(icon)); }

BaseBitmap* ProjectorGetHandleIcon(ProjectorIcon icon) {
  // Filled once for the whole process (the manager window may ask first, from its own
  // drawing); never freed.
  static std::once_flag once;
  static BaseBitmap* icons[kProjectorIconCount] = {};
  // Threads that ask during the first fill wait until it is done; afterwards the array is only
  // read.
  std::call_once(once, [] {
    for (Int32 i = 0; i < kProjectorIconCount; ++i) {
      HostPtr<BaseBitmap> bmp = LoadHandleIconNamed(kIconFiles[i]);
      if (!bmp) bmp = PaintHandleIcon(ProjectorIcon(i));
      // Gives up ownership, so the bitmap outlives this scope. The entry stays null when neither a
      // file nor the painter supplied one.
      icons[i] = bmp.release();
    }
  });
  const auto i = Int32(icon);
  // Guards the array against a value cast from outside the enum.
  return i >= 0 && i < kProjectorIconCount ? icons[i] : nullptr;
}

void HandleIconSet::Load() {
  for (Int32 i = 0; i < kProjectorIconCount; ++i) icons_[size_t(i)] = ProjectorGetHandleIcon(ProjectorIcon(i));
}

void DrawHudIcon(BaseDraw* bd, const BaseBitmap* bmp, double px, double py, double s, double angle) {
  if (!bd || !bmp) return;
  bd->SetMatrixScreen();
  // The disc reaches 4 pixels beyond the icon's half size: an icon of 32 gets a radius of 20.
  const double R = s / 2 + 4;
  Vector rim[20];
  for (Int32 k = 0; k < 20; ++k) {
    const double a = 18.0 * k * kPi / 180.0;
    rim[k] = Vector(px + R * std::cos(a), py + R * std::sin(a), 0);
  }
  const Vector disc(0.05, 0.05, 0.07);
  const Vector discColours[3] = {disc, disc, disc};
  bd->SetTransparency(-5);
  // A fan from rim[0]: 20 corners need 18 triangles, and the last one uses rim[18] and rim[19].
  for (Int32 k = 1; k <= 18; ++k) {
    const Vector tri[3] = {rim[0], rim[k], rim[k + 1]};
    bd->DrawPolygon(tri, discColours, 3);
  }
  // Put back before the texture, so the disc's setting does not carry over to the icon or later
  // drawing.
  bd->SetTransparency(0);

  // As y grows downwards, a positive angle turns the icon clockwise on screen: at 90 degrees the
  // top left corner moves to the top right. The corners run in the same order as the uvw
  // coordinates below.
  const double h = s / 2, c = std::cos(angle), sn = std::sin(angle);
  const double local[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  Vector quad[4];
  for (int i = 0; i < 4; ++i)
    quad[i] = Vector(px + local[i][0] * c - local[i][1] * sn, py + local[i][0] * sn + local[i][1] * c, 0);
  const Vector white(1, 1, 1);
  const Vector colours[4] = {white, white, white, white};
  const Vector normals[4] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
  const Vector uvw[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
  bd->DrawTexture(bmp, quad, colours, normals, uvw, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
}

void SpreadHudIcons(const Vector& anchor, std::vector<Vector>& spots, double s) {
  // HudIconClearance is two disc radii plus 2 pixels: for size 32, 20 + 20 + 2 = 42.
  const double clear = HudIconClearance(s);
  auto offset = [&](const Vector& p) { return std::hypot(p.x - anchor.x, p.y - anchor.y); };
  std::vector<size_t> order(spots.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A stable sort lets icons equally far from the anchor keep their given order, so they do not
  // trade places between draws.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offset(spots[a]) < offset(spots[b]); });
  // The anchor counts as placed, so the others keep clear of it too.
  std::vector<Vector> placed{anchor};
  auto isClear = [&](const Vector& p) {
    for (const Vector& q : placed)
      if (std::hypot(p.x - q.x, p.y - q.y) < clear) return false;
    return true;
  };
  for (size_t i : order) {
    Vector p = spots[i];
    const double length = offset(p);
    // Within half a pixel of the anchor the direction means little, so straight up is used; this
    // also avoids dividing by zero.
    const double dx = length > 0.5 ? (p.x - anchor.x) / length : 0.0;
    const double dy = length > 0.5 ? (p.y - anchor.y) / length : -1.0;
    // Never further out than the clearances of all the icons together.
    const double furthest = length + clear * double(spots.size() + 1);
    // Starts no nearer than the clearance, since closer spots would hit the anchor: with a
    // clearance of 42, an icon 10 pixels to the right is first tried at 42, then a pixel further
    // each time. An icon already clear skips the loop and keeps its exact spot.
    for (double t = std::max(length, clear); !isClear(p) && t <= furthest; t += 1.0)
      p = Vector(anchor.x + dx * t, anchor.y + dy * t, p.z);
    // Written back at its original index, so the caller's order of spots is unchanged.
    spots[i] = p;
    placed.push_back(p);
  }
}

BaseObject* LookThroughCamera(BaseObject* op, BaseDraw* bd) {
  if (!op || !bd) return nullptr;
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  // Compares the objects themselves, so another camera standing at the same place does not count.
  return camera && bd->GetSceneCamera(op->GetDocument()) == camera ? camera : nullptr;
}

// Leaves pos untouched when it returns false.
bool ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos) {
  if (!op || !bd || (handle != 2 && handle != 3)) return false;
  if (!LookThroughCamera(op, bd)) return false;
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  // Raises the width icon above the target icon, so they do not cover each other: in an 800 by 600
  // frame they sit at (400, 190) and (400, 300).
  const double lift = handle == HandleId(ProjectorHandle::ScreenWidth) ? 110 : 0;
  pos = Vector((left + right) / 2.0, (top + bottom) / 2.0 - lift, 0);
  return true;
}

// Projects the knob by hand: axes are built for a view from the lens E to the point T, and world
// distances across it are divided by the size of a pixel at T. The knob's own depth is ignored,
// and the camera supplies only its lens values and, without a pinned lens, its position.
bool BankingKnobLookThrough(BaseDraw* bd, const BankingKnobView& view, const HandleInfo& info, Vector& pos,
                            double& angle) {
  if (!bd || !view.camera) return false;
  const Matrix& mg = view.mg;
  const Vector E = view.lensPin ? *view.lensPin : view.camera->GetMg().off;
  const Vector T = view.aimPoint ? *view.aimPoint : mg * info.center;
  const double L = (T - E).GetLength();
  if (L <= 0.001) return false;
  const Vector F = (T - E) / L;
  Vector R = maxon::Cross(Vector(0, 1, 0), F);
  // Looking straight up or down, the world's up axis gives no sideways direction, so the world X
  // axis stands in.
  R = R.GetSquaredLength() < 1e-9 ? Vector(1, 0, 0) : R / R.GetLength();
  Vector U = maxon::Cross(F, R);
  if (U.GetLength() > 0) U = U / U.GetLength();

  double focal = 36, aperture = 36;
  if (const BaseContainer* cbc = view.camera->GetDataInstance()) {
    // The lower limit keeps the division by focal finite.
    focal = std::max(cbc->GetFloat(CAMERA_FOCAL_LENGTH, 36.0), 0.001);
    aperture = std::max(cbc->GetFloat(CAMERA_APERTURE, 36.0), 0.001);
  }
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  const double w = std::max(right - left, 1);
  // World size of one pixel at distance L: with L 400, focal and aperture both 36 and a view 800
  // wide, it is 400 / 800 = 0.5 cm, so a knob 50 cm to the right appears 100 pixels right of
  // centre.
  const double s = L * aperture / focal / w;
  if (s < 1e-9) return false;

  const Vector K = mg * info.position;
  const Vector D = K - T;
  pos = Vector((left + right) / 2.0 + maxon::Dot(R, D) / s, (top + bottom) / 2.0 - maxon::Dot(U, D) / s, 0);
  angle = 0;
  if (view.ringKnown) {
    // A quarter turn ahead of the banking angle gives the ring's tangent at the knob; at banking
    // 0, P lies one step along minus ringX.
    const double theta = view.banking + kPi / 2;
    const Vector P = info.position + view.ringY * std::cos(theta) - view.ringX * std::sin(theta);
    const Vector delta = mg * P - K;
    // The minus turns the upward axis into the screen's downward y, matching the turn DrawHudIcon
    // applies. Only the direction counts, so the length of the step does not matter.
    angle = std::atan2(-maxon::Dot(U, delta) / s, maxon::Dot(R, delta) / s);
  }
  return true;
}

void DrawGadgetBackdrop(BaseDraw* bd, double x0, double y0, double x1, double y1) {
  const double opacity = ProjectorGadgetBackdropOpacityPref();
  // Written as a negation so that a value that is not a number draws nothing either.
  if (!bd || !(opacity > 0)) return;
  bd->SetMatrixScreen();
  // Less opacity gives a larger magnitude, with 5 as the smallest: opacity 0.8 gives -51, and full
  // opacity gives -5.
  bd->SetTransparency(-std::max(5, Int32(std::trunc((1 - opacity) * 255 + 0.5))));
  const Vector c(0.05, 0.05, 0.07);
  const Vector colours[3] = {c, c, c};
  const Vector first[3] = {Vector(x0, y0, 0), Vector(x1, y0, 0), Vector(x1, y1, 0)};
  const Vector second[3] = {Vector(x0, y0, 0), Vector(x1, y1, 0), Vector(x0, y1, 0)};
  bd->DrawPolygon(first, colours, 3);
  bd->DrawPolygon(second, colours, 3);
  // Reset so that what is drawn on top does not inherit the backdrop's transparency.
  bd->SetTransparency(0);
}

// Five points make three triangles that share points[0]; fewer than three points draw nothing. In
// a polygon that is not convex, the triangles could reach outside the outline.
void FillFan(BaseDraw* bd, const Vector* points, int count, const Vector& colour) {
  if (!bd || !points || count < 3) return;
  const Vector colours[3] = {colour, colour, colour};
  for (int i = 1; i + 1 < count; ++i) {
    const Vector tri[3] = {points[0], points[i], points[i + 1]};
    bd->DrawPolygon(tri, colours, 3);
  }
}

} // namespace cinema
