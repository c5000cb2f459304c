// The Custom Projector's object pass in a view: target line, image plane, beam cones with
// their fade, throw-range preview and banking ring, and the resources they share.
#include "viewport/projector_viewport.h"

#include "viewport/projector_handles.h"
#include "ground/host_ptr.h"
#include "ground/plain_math.h"

#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "materials/slide_material.h"
#include "settings/projector_values.h"
#include "shader/testpattern_shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace cinema {
namespace {

// Draws the projector's elements from one shared description. PictureInView first gathers frame,
// size, offsets and target distance into a DrawnPicture, which the element functions then read.
// Their points are in the space of its matrix M, so the view must have M set while they draw; the
// banking ring switches to the object's frame and puts M back. The fill tile and the fade ramps
// are static and live for the session, so the ramp cache must be used from one thread at a time.
Vector Normalized(const Vector& v) {
  const double l = v.GetLength();
  return l > 0 ? v / l : Vector();
}

Vector SlideColour(const BaseObject* op, const BaseContainer& bc) {
  // The order decides: a hidden slide gives white, a slide switched off gives the switch colour, a
  // slide file gives white, and only then does the pattern's background colour count.
  if (!bc.GetBool(PROJ_SHOW_SLIDE, true)) return Vector(1, 1, 1);
  const BwSwitches sw = BwReadSwitches(op);
  if (!sw.slide) return Vector(sw.colour[0], sw.colour[1], sw.colour[2]);
  if (!bc.GetFilename(PROJ_SLIDE_FILE).GetString().IsEmpty()) return Vector(1, 1, 1);
  return SlidePatternBackgroundColor(op);
}

// More dashes than this on one line could never be told apart on screen; a picture of an
// extreme shape would otherwise ask for millions of them.
constexpr double kMaxDashes = 256;

void DashedLine(BaseDraw* bd, const Vector& a, const Vector& b, double dash) {
  const Vector ab = b - a;
  const double length = ab.GetLength();
  if (!std::isfinite(length) || length < 1e-4) return;
  // A dash and its gap take about 1.8 dashes: length 100 with dash 10 gives 6 dashes, and the gap
  // below becomes (100 - 60) / 5 = 8. The count stays a double until it is capped, since a huge
  // one would not fit an Int32.
  double dashes = std::trunc(length / (1.8 * dash) + 0.5);
  if (dashes > kMaxDashes) {
    dashes = kMaxDashes;
    dash = length / (1.8 * kMaxDashes);
  }
  const auto n = dashes >= 2 ? Int32(dashes) : 0;
  // Fewer than two dashes become a solid line, which also keeps n - 1 from being zero in the gap.
  if (n < 2) {
    bd->DrawLine(a, b);
    return;
  }
  // The gap is stretched to fit, so the line starts and ends with a full dash and the corners of a
  // rectangle stay closed.
  const double gap = (length - n * dash) / (n - 1);
  if (gap <= 0) {
    bd->DrawLine(a, b);
    return;
  }
  const Vector e = ab / length;
  for (Int32 j = 0; j < n; ++j) {
    const double s = j * (dash + gap);
    bd->DrawLine(a + e * s, a + e * (s + dash));
  }
}

void DashedRect(BaseDraw* bd, double x, double y, double hx, double hy, double z) {
  const std::array<Vector, 4> c = {Vector(x - hx, y + hy, z), Vector(x + hx, y + hy, z),
                                   Vector(x + hx, y - hy, z), Vector(x - hx, y - hy, z)};
  // One fifth of the width, at least 1, for all four sides; short upright sides can therefore come
  // out solid.
  const double dash = std::max(1.0, 0.2 * 2 * hx);
  for (size_t i = 0; i < 4; ++i) DashedLine(bd, c[i], c[(i + 1) % 4], dash);
}

// A beam from one lens. The corners must go round the rim in order, because neighbouring ones form
// a side face with the apex.
struct ApexCone {
  Vector apex;
  std::array<Vector, 4> c;
};

// One triangular side of a beam; depth is the distance from the eye to its centroid and serves
// only for sorting.
struct BeamFace {
  std::array<Vector, 3> p;
  double depth = 0;
};

} // namespace

// ---- shared drawing resources ----

BaseBitmap* ScreenFillTile() {
  // The initializer runs once, so a null result is kept as well and not retried. Alpha 77 of 255
  // lets about 30% of the fill colour through.
  static BaseBitmap* tile = [] () -> BaseBitmap* {
    HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
    if (!bmp) return nullptr;
    BaseBitmap* alpha = nullptr;
    if (bmp->Init(4, 4, 24) != IMAGERESULT::OK || !(alpha = bmp->AddChannel(true, false))) return nullptr;
    for (Int32 y = 0; y < 4; ++y)
      for (Int32 x = 0; x < 4; ++x) {
        bmp->SetPixel(x, y, 255, 255, 255);
        bmp->SetAlphaPixel(alpha, x, y, 77);
      }
    return bmp.release();  // kept for the session
  }();
  return tile;
}

BaseBitmap* BeamFadeRamp(BaseDocument* doc, double intensity) {
  struct Level {
    BaseBitmap* bitmap = nullptr;
    Int32 revision = -1;
  };
  static std::array<Level, 101> levels;
  static bool allocationFailed = false;
  // One bitmap per whole percent: 0.256 becomes level 26. The clamp keeps the index within the 101
  // entries.
  const auto index = Int32(std::trunc(std::clamp(intensity, 0.0, 1.0) * 100 + 0.5));
  Level& level = levels[size_t(index)];
  const Int32 rev = ProjectorBeamFadeRampRevision();
  // A new ramp revision makes each level stale until it is next asked for; its pixels are then
  // rewritten in the same bitmap.
  if (level.bitmap && level.revision == rev) return level.bitmap;
  if (allocationFailed) return nullptr;
  BaseBitmap* alpha = nullptr;
  if (level.bitmap) {
    alpha = level.bitmap->GetInternalChannel();
    if (!alpha) return level.bitmap;
  } else {
    HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
    if (!bmp || bmp->Init(4, 256, 24) != IMAGERESULT::OK || !(alpha = bmp->AddChannel(true, false))) {
      allocationFailed = true;
      return nullptr;
    }
    level.bitmap = bmp.release();  // kept for the session
  }
  double samples[256];
  // Without samples, a level filled before keeps showing its old ramp, while one never filled
  // returns null because its pixels were never set. The revision is left alone, so the next call
  // tries again.
  if (!ProjectorBeamFadeRampSamples(doc, samples, 256)) return level.revision == -1 ? nullptr : level.bitmap;
  for (Int32 y = 0; y < 256; ++y) {
    // The sample is scaled by the level: 0.5 at level 40 gives alpha 51. Row 0 is the lens end, as
    // the beam faces map v = 0 to the apex.
    const auto a = Int32(std::trunc(samples[y] * index / 100.0 * 255 + 0.5));
    for (Int32 x = 0; x < 4; ++x) {
      level.bitmap->SetPixel(x, y, 255, 255, 255);
      level.bitmap->SetAlphaPixel(alpha, x, y, a);
    }
  }
  level.revision = rev;
  return level.bitmap;
}

Matrix BuildLookAtMatrixPlusZ(const Vector& direction, const Vector& up) {
  const Vector z = Normalized(direction);
  Vector x = maxon::Cross(Normalized(up), z);
  // An up vector along the direction gives no cross product, so world X replaces it. For direction
  // and up both (0, 1, 0), x becomes (0, 0, 1) and y becomes (1, 0, 0).
  if (x.GetSquaredLength() < 1e-18) x = maxon::Cross(Vector(1, 0, 0), z);
  x = Normalized(x);
  const Vector y = maxon::Cross(z, x);
  return Matrix(Vector(), x, y, z);
}

void HideProjectionLightsInView(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    // The flag is set only where it is missing, and children are searched whether or not their
    // parent matched.
    if (op->GetName().GetUtf8().find("ProjectionLight") != std::string::npos && !op->GetNBit(NBIT::EHIDE))
      op->ChangeNBit(NBIT::EHIDE, NBITCONTROL::SET);
    HideProjectionLightsInView(op->GetDown());
  }
}

// ---- the object pass's elements ----

DrawnPicture PictureInView(BaseObject* op, BaseDrawHelp* bh, BaseDraw* bd, const ProjectorPose& pose,
                           const ProjectorSettings& s, const OpticsResult& optics, const DbRuntimeData* records) {
  DrawnPicture p{s, optics};
  p.bc = op->GetDataInstance();
  p.records = records;
  p.doc = bh->GetDocument();
  p.activeView = p.doc && p.doc->GetActiveBaseDraw() == bd;
  p.W = optics.FlooredWidth();
  p.halfW = p.W / 2;
  p.halfH = optics.aspect * p.W / 2;
  p.ox = optics.OffsetX();
  p.oy = optics.OffsetY();
  p.tr = optics.FlooredRatio();
  p.D0 = p.W * p.tr;
  // The beam is drawn where its light goes: in the projector's frame in the world.
  p.mg = ProjectorWorldFrame(op);
  p.M = p.mg * pose.AimRotation();
  // Puts the origin of M on the lens. The pivot is an offset, so it goes through TransformVector,
  // without the translation.
  p.M.off = p.mg.off - p.mg.TransformVector(DrawPivot(op, pose));
  p.inverseM = ~p.M;
  p.aims = pose.aimValid && !s.freeTarget;
  p.aimPoint = pose.aimPoint;
  double d = p.D0;
  if (p.aims) {
    const double toTarget = (pose.aimPoint - p.M.off).GetLength();
    if (toTarget > 0.001) d = toTarget;
  }
  // The picture stands at the followed target, else at the nominal throw. The floor keeps the
  // distance positive for the divisions and planes built on it.
  p.d = std::max(d, 0.001);
  if (p.D0 > 1e-6) {
    // Offsets are fractions of the width at the nominal throw, so they scale with distance: ox =
    // 0.1, W = 200, D0 = 300 and d = 600 give cx = -40.
    const double k = p.d / p.D0;
    p.cx = -p.ox * p.W * k;
    p.cy = p.oy * p.W * k;
  }
  return p;
}

void DrawTargetLine(BaseDraw* bd, const DrawnPicture& p) {
  if (!p.aims) return;
  bd->SetPen(Vector(1, 1, 1));
  // The origin is the lens here, so only the target needs converting from world space.
  bd->DrawLine(Vector(), p.inverseM * p.aimPoint);
}

void DrawImagePlane(BaseObject* op, BaseDraw* bd, const DrawnPicture& p) {
  const double cx = p.cx, cy = p.cy, halfW = p.halfW, halfH = p.halfH, d = p.d;
  const std::array<Vector, 4> c = {Vector(cx - halfW, cy + halfH, -d), Vector(cx + halfW, cy + halfH, -d),
                                   Vector(cx + halfW, cy - halfH, -d), Vector(cx - halfW, cy - halfH, -d)};
  BaseBitmap* tile = ScreenFillTile();
  if (BwProjectorEmits(op) && tile) {
    const BwSwitches sw = BwReadSwitches(op);
    // Unlike SlideColour, this does not look at the slide file or the show-slide setting. The
    // outline below is drawn even when there is no fill.
    const Vector fill = sw.slide ? SlidePatternBackgroundColor(op) : Vector(sw.colour[0], sw.colour[1], sw.colour[2]);
    const Vector colours[4] = {fill, fill, fill, fill};
    const Vector normals[4] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
    const Vector uvw[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
    bd->SetDrawParam(-1);
    bd->DrawTexture(tile, c.data(), colours, normals, uvw, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
    bd->SetDrawParam(0);
  }
  bd->SetPen(Vector(1, 1, 1));
  for (size_t i = 0; i < 4; ++i) bd->DrawLine(c[i], c[(i + 1) % 4]);
}

BeamLook DrawBeamAndThrowRange(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh, const DrawnPicture& p,
                               const BeamPlan& plan, std::vector<LensThrowRange>& lensRanges) {
  const BaseContainer& bc = *p.bc;
  const ProjectorSettings& s = p.settings;
  const OpticsResult& optics = p.optics;
  const double W = p.W, halfW = p.halfW, halfH = p.halfH, tr = p.tr, D0 = p.D0, d = p.d, cx = p.cx, cy = p.cy;
  const double ox = p.ox, oy = p.oy, aspect = optics.aspect;
  const double icRef = 1.0;
  const Matrix& inverseM = p.inverseM;
  const bool custom = s.sourceMode == 1;
  // Later sources override earlier ones: these defaults, then the custom values or the loaded
  // record, then the plan's resolved range, and last the selected lens.
  double trMin = 0.8, trMax = 1.5;
  if (custom) {
    trMin = std::max(s.trMin, 0.01);
    trMax = std::max(s.trMax, 0.01);
  } else if (p.records) {
    trMin = p.records->throwRatioMin;
    trMax = p.records->throwRatioMax;
  }
  if (plan.rangeResolved) {
    trMin = plan.rangeMin;
    trMax = plan.rangeMax;
  }
  const Vector slide = SlideColour(op, bc);
  Vector pen = slide;
  bool allowed = true;
  lensRanges.clear();
  const bool lensesCollected = !custom && !s.lensFixed;
  if (lensesCollected) {
    CollectLensThrowRanges(&bc, W, optics.nativeW, optics.nativeH, lensRanges);
    const Int32 lens = s.lensId;
    for (const LensThrowRange& r : lensRanges) {
      if (r.lensId != lens) continue;
      pen = ThrowRatioSpectralColor(RepresentativeThrowRatio(r.minRatio, r.maxRatio));
      // A lens with an incomplete range still colours the pen but leaves the limits alone; a
      // maximum below the minimum is raised to it.
      if (r.minRatio > 0 && r.maxRatio > 0) {
        trMin = r.minRatio;
        trMax = std::max(r.minRatio, r.maxRatio);
      }
      break;
    }
    // It is enough that any collected lens covers the ratio, not just the selected one. If none
    // does, both the beam and the throw range are left out; an empty list forbids nothing.
    allowed = lensRanges.empty() || std::any_of(lensRanges.begin(), lensRanges.end(),
                                                [&](const LensThrowRange& r) { return LensCoversThrowRatio(r, tr); });
  }
  bd->SetPen(pen);

  if (s.showBeam && allowed) {
    // Widens the picture in proportion to distance: half-width 100 at D0 = 300 becomes 200 at d =
    // 600.
    const double hw = d * halfW / std::max(D0, 0.001), hh = d * halfH / std::max(D0, 0.001);
    const std::array<Vector, 4> shared = {Vector(cx - hw, cy + hh, -d), Vector(cx + hw, cy + hh, -d),
                                          Vector(cx + hw, cy - hh, -d), Vector(cx - hw, cy - hh, -d)};
    std::vector<ApexCone> cones;
    if (!plan.units.empty()) {
      const double asp = halfW > 1e-9 ? halfH / halfW : 0.5625;
      const Vector X(-1, 0, 0), Y(0, 1, 0), Z(0, 0, -1);
      cones.reserve(plan.units.size());
      for (const StackUnitPlan& unit : plan.units) {
        // Each unit starts at its own offset and aims at the shared picture, unless it falls
        // short; then it gets the corners its own shift reaches.
        ApexCone cone{unit.offset, shared};
        if (unit.FallsShort()) {
          const double u = unit.shiftX + optics.lensOffsetX;
          const double v = unit.shiftY + optics.lensOffsetY;
          // Solves for where the unit's rays meet the plane z = -d: each step of t advances tr
          // along -Z. With d = 300, an apex at z = 0 and tr = 1.5, t is 200, which is also the
          // picture width there.
          const double t = (d + cone.apex.z) / tr;
          const double corners[4][2] = {{-0.5, 0.5 * asp}, {0.5, 0.5 * asp}, {0.5, -0.5 * asp}, {-0.5, -0.5 * asp}};
          for (size_t i = 0; i < 4; ++i)
            cone.c[i] = cone.apex + (X * (u + corners[i][0]) + Y * (v + corners[i][1]) + Z * tr) * t;
        }
        cones.push_back(cone);
      }
    }
    if (cones.empty()) cones.push_back(ApexCone{Vector(), shared});

    BaseBitmap* ramp = nullptr;
    // A null ramp, whether from no emission, the preference or a failed bitmap, leaves just the
    // edge lines.
    if (BwProjectorEmits(op) && ProjectorBeamFadeEnabledPref())
      ramp = BeamFadeRamp(bh->GetDocument(), ProjectorViewportIntensity(&bc));
    if (ramp) {
      // The faces are in the space of M, so the camera position must be too before depths are
      // compared.
      const Vector eye = inverseM * bd->GetCameraMatrix().off;
      std::vector<BeamFace> faces;
      faces.reserve(cones.size() * 4);
      for (const ApexCone& cone : cones)
        for (size_t i = 0; i < 4; ++i) {
          BeamFace f{{cone.apex, cone.c[i], cone.c[(i + 1) % 4]}, 0};
          f.depth = ((f.p[0] + f.p[1] + f.p[2]) / 3.0 - eye).GetLength();
          faces.push_back(f);
        }
      // Farthest first: the faces are translucent and must blend over what lies behind them,
      // across all cones together.
      std::sort(faces.begin(), faces.end(), [](const BeamFace& a, const BeamFace& b) { return a.depth > b.depth; });
      const Vector colours[4] = {slide, slide, slide, slide};
      const Vector uvw[4] = {Vector(0.5, 0, 0), Vector(0.5, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
      bd->SetDrawParam(-1);
      for (const BeamFace& f : faces) {
        const Vector n = Normalized(maxon::Cross(f.p[1] - f.p[0], f.p[2] - f.p[0]));
        const Vector normals[4] = {n, n, n, n};
        // The apex is given twice to make a triangle out of a quad. The order must match uvw,
        // which runs from v = 0 at the lens to v = 1 at the rim.
        const Vector quad[4] = {f.p[0], f.p[0], f.p[2], f.p[1]};
        bd->DrawTexture(ramp, quad, colours, normals, uvw, 4, DRAW_ALPHA::NORMAL,
                        DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
      }
      bd->SetDrawParam(0);
      bd->SetPen(pen);
    }
    for (const ApexCone& cone : cones)
      for (const Vector& corner : cone.c) bd->DrawLine(cone.apex, corner);
  }

  if (s.showThrowRange && allowed) {
    // Dims the pen towards grey so that the range stays behind the beam: white becomes about 0.5
    // in each channel.
    bd->SetPen(Vector(0.3 * pen.x + 0.196, 0.3 * pen.y + 0.196, 0.3 * pen.z + 0.21));
    if (s.drivingInput == DrivingInput::Distance) {
      for (const double t : {trMin, trMax}) {
        // With the distance driving, the plane stays at d and the limits change the picture's
        // width: d = 300 with ratios 1 and 2 gives 300 and 150.
        const double w = d / std::max(t, 0.001);
        DashedRect(bd, -ox / icRef * w, oy / icRef * w, w / 2, aspect * w / 2, -d);
      }
    } else {
      const double x = D0 > 1e-6 ? -ox / icRef * W : 0.0, y = D0 > 1e-6 ? oy / icRef * W : 0.0;
      // Otherwise the width is fixed and the limits move the plane: W = 200 with ratios 1 and 2
      // puts the rectangles 200 and 400 away.
      DashedRect(bd, x, y, halfW, halfH, -(trMin * W));
      DashedRect(bd, x, y, halfW, halfH, -(W * trMax));
    }
    bd->SetPen(pen);
  }

  // Tells the caller whether lensRanges was collected in this call; otherwise the list was only
  // cleared.
  return BeamLook{lensesCollected};
}

void DrawBankingRing(BaseObject* op, BaseDraw* bd, const DrawnPicture& p, const ProjectorPose& pose, bool hot) {
  Vector centre, rx, ry, rz;
  double radius = 0;
  if (!BankingRingFrame(op, pose, p.settings, p.optics, centre, rx, ry, rz, radius)) return;
  // The ring's frame comes in object space, not in the space of M, so the matrix is switched here
  // and restored at the end for whatever is drawn next.
  bd->SetMatrixObject(op, p.mg);
  bd->SetPen(hot ? GetViewColor(VIEWCOLOR_ACTIVEHANDLE) : Vector(0.2, 0.7, 1.0));
  auto ring = [&](double a) { return centre + rx * (radius * std::cos(a)) + ry * (radius * std::sin(a)); };
  // 48 chords of 7.5 degrees; the last one ends at a full turn and closes the ring.
  for (Int32 i = 1; i <= 48; ++i) bd->DrawLine(ring(2 * kPi * (i - 1) / 48), ring(2 * kPi * i / 48));
  const Vector knob = ring(p.settings.banking + kPi / 2);
  // The knob line must show through geometry in front of it. Both depth settings are put back
  // afterwards, or later lines would show through as well.
  bd->SetDepthTest(false);
  bd->SetLineDepthOffset(-1000);
  bd->DrawLine(centre, knob);
  bd->SetLineDepthOffset(0);
  bd->SetDepthTest(true);
  bd->SetMatrixObject(op, p.M);
}

Vector HandleIconColour(Int32 handle) {
  switch (ProjectorHandle(handle)) {
    case ProjectorHandle::AimPoint: return Vector(1.0, 0.8, 0.0);
    case ProjectorHandle::ScreenWidth: return Vector(0.3, 0.9, 0.4);
    case ProjectorHandle::Banking: return Vector(0.2, 0.7, 1.0);  // as its ring
    case ProjectorHandle::Rig: return Vector(1.0, 0.4, 0.7);
    // A handle without an entry of its own gets white.
    default: return Vector(1, 1, 1);
  }
}

} // namespace cinema
