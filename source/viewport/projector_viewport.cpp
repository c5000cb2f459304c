// The Custom Projector in the viewport: target line, image plane, beam cones with their
// fade, throw-range preview and throw-ratio gauge, banking ring, image-circle overlay,
// heads-up handle icons, and the handles that edit the projector there.
#include "viewport/projector_viewport.h"

#include "projector/projector_generator.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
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

constexpr double kPi = 3.14159265358979323846;

Vector Normalized(const Vector& v) {
  const double l = v.GetLength();
  return l > 0 ? v / l : Vector();
}

Vector SlideColour(const BaseObject* op, const BaseContainer& bc) {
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
  double dashes = std::trunc(length / (1.8 * dash) + 0.5);
  if (dashes > kMaxDashes) {
    dashes = kMaxDashes;
    dash = length / (1.8 * kMaxDashes);
  }
  const auto n = dashes >= 2 ? Int32(dashes) : 0;
  if (n < 2) {
    bd->DrawLine(a, b);
    return;
  }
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
  const double dash = std::max(1.0, 0.2 * 2 * hx);
  for (size_t i = 0; i < 4; ++i) DashedLine(bd, c[i], c[(i + 1) % 4], dash);
}

struct ApexCone {
  Vector apex;
  std::array<Vector, 4> c;
};

struct BeamFace {
  std::array<Vector, 3> p;
  double depth = 0;
};

} // namespace

// ---- shared drawing resources ----

BaseBitmap* ScreenFillTile() {
  static BaseBitmap* tile = [] () -> BaseBitmap* {
    BaseBitmap* bmp = BaseBitmap::Alloc();
    if (!bmp) return nullptr;
    BaseBitmap* alpha = nullptr;
    if (bmp->Init(4, 4, 24) != IMAGERESULT::OK || !(alpha = bmp->AddChannel(true, false))) {
      BaseBitmap::Free(bmp);
      return nullptr;
    }
    for (Int32 y = 0; y < 4; ++y)
      for (Int32 x = 0; x < 4; ++x) {
        bmp->SetPixel(x, y, 255, 255, 255);
        bmp->SetAlphaPixel(alpha, x, y, 77);
      }
    return bmp;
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
  const auto index = Int32(std::trunc(std::clamp(intensity, 0.0, 1.0) * 100 + 0.5));
  Level& level = levels[size_t(index)];
  const Int32 rev = ProjectorBeamFadeRampRevision();
  if (level.bitmap && level.revision == rev) return level.bitmap;
  if (allocationFailed) return nullptr;
  BaseBitmap* alpha = nullptr;
  if (level.bitmap) {
    alpha = level.bitmap->GetInternalChannel();
    if (!alpha) return level.bitmap;
  } else {
    BaseBitmap* bmp = BaseBitmap::Alloc();
    if (!bmp || bmp->Init(4, 256, 24) != IMAGERESULT::OK || !(alpha = bmp->AddChannel(true, false))) {
      BaseBitmap::Free(bmp);
      allocationFailed = true;
      return nullptr;
    }
    level.bitmap = bmp;
  }
  double samples[256];
  if (!ProjectorBeamFadeRampSamples(doc, samples, 256)) return level.revision == -1 ? nullptr : level.bitmap;
  for (Int32 y = 0; y < 256; ++y) {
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
  if (x.GetSquaredLength() < 1e-18) x = maxon::Cross(Vector(1, 0, 0), z);
  x = Normalized(x);
  const Vector y = maxon::Cross(z, x);
  return Matrix(Vector(), x, y, z);
}

// ---- geometry services ----

Matrix ProjectorGenerator::AimRotation() const {
  return Matrix(Vector(), beamFrame_.v1, beamFrame_.v2, beamFrame_.v3);
}

Matrix ProjectorGenerator::LiveMg(const BaseObject* op) {
  if (!op) return Matrix();
  return op->GetUpMg() * op->GetMl();
}

Vector ProjectorGenerator::GetDrawPivot(const BaseObject* op) const {
  if (!op || !placement_.lensPinValid) return placement_.pivotOffset;
  return -(~LiveMg(op) * placement_.lensPin);
}

bool ProjectorGenerator::GetRigAxisWorld(const BaseObject* op, const BaseContainer* bc, Vector& middle,
                                         Vector& lens) const {
  if (!op || !bc || !placement_.aimValid || bc->GetBool(PROJ_FREE_TARGET)) return false;
  lens = LiveMg(op) * (-GetDrawPivot(op));
  if ((placement_.aimPoint - lens).GetSquaredLength() < 1e-6) return false;
  middle = (placement_.aimPoint + lens) * 0.5;
  return true;
}

bool ProjectorGenerator::GetBankingRingFrame(const BaseObject* op, const BaseContainer* bc, Vector& centre, Vector& x,
                                             Vector& y, Vector& z, double& radius) const {
  if (!op || !bc) return false;
  const auto records = GetCachedDbRuntimeData(bc);
  const ProjectorSettings s = ReadSettings(*bc);
  return BankingRingFrame(op, s, PublishedOptics(s, records && records->loaded ? records.get() : nullptr), centre, x, y,
                          z, radius);
}

bool ProjectorGenerator::BankingRingFrame(const BaseObject* op, const ProjectorSettings& s, const OpticsResult& optics,
                                          Vector& centre, Vector& x, Vector& y, Vector& z, double& radius) const {
  const double W = optics.FlooredWidth();
  const double throwDistance = optics.ThrowCm();
  const double aspect = optics.aspect;
  const Matrix& F = beamFrame_;
  x = F * Vector(1, 0, 0);
  y = F * Vector(0, 1, 0);
  z = F * Vector(0, 0, 1);
  if (x.GetSquaredLength() < 1e-12 || y.GetSquaredLength() < 1e-12) return false;
  x = Normalized(x);
  y = Normalized(y);
  z = Normalized(z);
  // A freed target keeps its last position, but no longer says where the picture is.
  const bool aims = placement_.aimValid && !s.freeTarget;
  centre = aims ? ~op->GetMg() * placement_.aimPoint : F * Vector(0, 0, -throwDistance) - placement_.pivotOffset;
  radius = std::max(1.0, std::min(W / 2, aspect * W / 2) / 2);
  return true;
}

Vector ProjectorGenerator::ScreenWidthDragDir(const BaseObject* op) const {
  if (!op) return Vector(1, 0, 0);
  const Matrix mg = op->GetMg();
  const Vector lens = mg * (-GetDrawPivot(op));
  const double dx = placement_.aimPoint.x - lens.x;
  const double dz = placement_.aimPoint.z - lens.z;
  Vector world(dz, 0, -dx);
  if (dx * dx + dz * dz < 1e-9) world = Vector(1, 0, 0);
  const Matrix inverse = ~mg;
  return Normalized(inverse.TransformVector(world));
}

void ProjectorGenerator::HideProjectionLightsInView(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetName().GetUtf8().find("ProjectionLight") != std::string::npos && !op->GetNBit(NBIT::EHIDE))
      op->ChangeNBit(NBIT::EHIDE, NBITCONTROL::SET);
    HideProjectionLightsInView(op->GetDown());
  }
}

// ---- drawing ----

DRAWRESULT ProjectorGenerator::DrawPass(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) {
  // Draw reaches every visible projector on the main thread: its camera and projection
  // lights stay out of the view, and camera mapping follows the camera.
  if (pass == DRAWPASS::OBJECT && op && GeIsMainThread()) {
    if (ProjectorCamMapPref()) CamMapFollowCacheCamera(op);
    BaseObject* cache = op->GetCache();
    if (BaseObject* camera = FindProjectorCameraInCache(cache); camera && !camera->GetNBit(NBIT::EHIDE))
      camera->ChangeNBit(NBIT::EHIDE, NBITCONTROL::SET);
    HideProjectionLightsInView(cache);
  }
  DRAWRESULT result = DRAWRESULT::SKIP;
  const BaseContainer* bcp = op ? op->GetDataInstance() : nullptr;
  if (!bh || !op || !bd || !bcp) return result;
  const BaseContainer& bc = *bcp;
  const auto records = GetCachedDbRuntimeData(&bc);
  const DbRuntimeData* rec = records && records->loaded ? records.get() : nullptr;
  LoadIconBitmaps();
  const ProjectorSettings s = ReadSettings(bc);
  if (!s.active) return result;
  if (!s.drawUnselected && !op->GetBit(BIT_ACTIVE)) return result;
  if (pass == DRAWPASS::HANDLES) return DrawHandlesPass(op, bd, bh);
  if (pass != DRAWPASS::OBJECT) return result;

  const OpticsResult optics = PublishedOptics(s, rec);
  const DrawnPicture picture = PictureInView(op, bh, bd, s, optics, rec);
  bd->SetMatrixObject(op, picture.M);
  DrawTargetLine(bd, picture);
  if (s.showImagePlane) DrawImagePlane(op, bd, picture);
  if (s.showBeam || s.showThrowRange) {
    const BeamLook look = DrawBeamAndThrowRange(op, bd, bh, picture);
    DrawThrowRatioGauge(op, bd, picture, look);
  }
  // No gauge is shown without the preview switch: none may be hit.
  if (!s.showThrowRange) gauge_.Hide();
  if (s.showBankingRing && !s.freeTarget) DrawBankingRing(op, bd, bh, picture);
  if (s.imageCircle && picture.activeView) DrawIcOverlayObjectPass(op, bd, bc, picture.optics.aspect);

  bd->SetMatrixWorld();
  return ObjectData::Draw(op, DRAWPASS::OBJECT, bd, bh);
}

DrawnPicture ProjectorGenerator::PictureInView(BaseObject* op, BaseDrawHelp* bh, BaseDraw* bd,
                                               const ProjectorSettings& s, const OpticsResult& optics,
                                               const DbRuntimeData* records) const {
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
  p.mg = op->GetMg();
  p.M = p.mg * AimRotation();
  p.M.off = p.mg.off - p.mg.TransformVector(GetDrawPivot(op));
  p.inverseM = ~p.M;
  p.aims = placement_.aimValid && !s.freeTarget;
  p.aimPoint = placement_.aimPoint;
  double d = p.D0;
  if (p.aims) {
    const double toTarget = (placement_.aimPoint - p.M.off).GetLength();
    if (toTarget > 0.001) d = toTarget;
  }
  p.d = std::max(d, 0.001);
  if (p.D0 > 1e-6) {
    const double k = p.d / p.D0;
    p.cx = -p.ox * p.W * k;
    p.cy = p.oy * p.W * k;
  }
  return p;
}

void ProjectorGenerator::DrawTargetLine(BaseDraw* bd, const DrawnPicture& p) {
  if (!p.aims) return;
  bd->SetPen(Vector(1, 1, 1));
  bd->DrawLine(Vector(), p.inverseM * p.aimPoint);
}

void ProjectorGenerator::DrawImagePlane(BaseObject* op, BaseDraw* bd, const DrawnPicture& p) {
  const double cx = p.cx, cy = p.cy, halfW = p.halfW, halfH = p.halfH, d = p.d;
  const std::array<Vector, 4> c = {Vector(cx - halfW, cy + halfH, -d), Vector(cx + halfW, cy + halfH, -d),
                                   Vector(cx + halfW, cy - halfH, -d), Vector(cx - halfW, cy - halfH, -d)};
  BaseBitmap* tile = ScreenFillTile();
  if (BwProjectorEmits(op) && tile) {
    const BwSwitches sw = BwReadSwitches(op);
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

// The beam (the cone of every machine of a stack) and the throw-range preview, in the colour
// of the current lens; the lenses collected on the way are the gauge's.
BeamLook ProjectorGenerator::DrawBeamAndThrowRange(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh,
                                                   const DrawnPicture& p) {
  const BaseContainer& bc = *p.bc;
  const ProjectorSettings& s = p.settings;
  const OpticsResult& optics = p.optics;
  const DbRuntimeData* rec = p.records;
  const double W = p.W, halfW = p.halfW, halfH = p.halfH, tr = p.tr, D0 = p.D0, d = p.d, cx = p.cx, cy = p.cy;
  const double ox = p.ox, oy = p.oy, aspect = optics.aspect;
  const double icRef = 1.0;
  const Matrix& inverseM = p.inverseM;
  const bool custom = s.sourceMode == 1;
  double trMin = 0.8, trMax = 1.5;
  if (custom) {
    trMin = std::max(s.trMin, 0.01);
    trMax = std::max(s.trMax, 0.01);
  } else if (rec) {
    trMin = rec->throwRatioMin;
    trMax = rec->throwRatioMax;
  }
  double lo = trMin, hi = trMax;
  if (ResolveThrowRatioRange(&bc, rec, W, lo, hi)) {
    trMin = lo;
    trMax = hi;
  }
  const Vector slide = SlideColour(op, bc);
  Vector pen = slide;
  bool allowed = true;
  drawLensRanges_.clear();
  const bool lensesCollected = !custom && !s.lensFixed;
  if (lensesCollected) {
    CollectLensThrowRanges(&bc, W, optics.nativeW, optics.nativeH, drawLensRanges_);
    const Int32 lens = s.lensId;
    for (const LensThrowRange& r : drawLensRanges_) {
      if (r.lensId != lens) continue;
      pen = ThrowRatioSpectralColor(RepresentativeThrowRatio(r.minRatio, r.maxRatio));
      if (r.minRatio > 0 && r.maxRatio > 0) {
        trMin = r.minRatio;
        trMax = std::max(r.minRatio, r.maxRatio);
      }
      break;
    }
    allowed = drawLensRanges_.empty() ||
              std::any_of(drawLensRanges_.begin(), drawLensRanges_.end(),
                          [&](const LensThrowRange& r) { return LensCoversThrowRatio(r, tr); });
  }
  bd->SetPen(pen);

  if (s.showBeam && allowed) {
    const double hw = d * halfW / std::max(D0, 0.001), hh = d * halfH / std::max(D0, 0.001);
    const std::array<Vector, 4> shared = {Vector(cx - hw, cy + hh, -d), Vector(cx + hw, cy + hh, -d),
                                          Vector(cx + hw, cy - hh, -d), Vector(cx - hw, cy - hh, -d)};
    std::vector<ApexCone> cones;
    const StackConfig cfg = ReadStackConfig(&bc, rec);
    if (cfg.enabled && std::max(1, cfg.rows) * std::max(1, cfg.columns) >= 2 && s.stackDrawing) {
      std::vector<StackUnitPlan> plans;
      BuildStackUnitPlans(&bc, rec, cfg, W, s.rigHoldsPicture, plans);
      const double asp = halfW > 1e-9 ? halfH / halfW : 0.5625;
      const Vector X(-1, 0, 0), Y(0, 1, 0), Z(0, 0, -1);
      cones.reserve(plans.size());
      for (const StackUnitPlan& plan : plans) {
        ApexCone cone{plan.offset, shared};
        if (plan.FallsShort()) {
          const double u = plan.shiftX + optics.lensOffsetX;
          const double v = plan.shiftY + optics.lensOffsetY;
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
    if (BwProjectorEmits(op) && ProjectorBeamFadeEnabledPref())
      ramp = BeamFadeRamp(bh->GetDocument(), ProjectorViewportIntensity(&bc));
    if (ramp) {
      const Vector eye = inverseM * bd->GetCameraMatrix().off;
      std::vector<BeamFace> faces;
      faces.reserve(cones.size() * 4);
      for (const ApexCone& cone : cones)
        for (size_t i = 0; i < 4; ++i) {
          BeamFace f{{cone.apex, cone.c[i], cone.c[(i + 1) % 4]}, 0};
          f.depth = ((f.p[0] + f.p[1] + f.p[2]) / 3.0 - eye).GetLength();
          faces.push_back(f);
        }
      std::sort(faces.begin(), faces.end(), [](const BeamFace& a, const BeamFace& b) { return a.depth > b.depth; });
      const Vector colours[4] = {slide, slide, slide, slide};
      const Vector uvw[4] = {Vector(0.5, 0, 0), Vector(0.5, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
      bd->SetDrawParam(-1);
      for (const BeamFace& f : faces) {
        const Vector n = Normalized(maxon::Cross(f.p[1] - f.p[0], f.p[2] - f.p[0]));
        const Vector normals[4] = {n, n, n, n};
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
    bd->SetPen(Vector(0.3 * pen.x + 0.196, 0.3 * pen.y + 0.196, 0.3 * pen.z + 0.21));
    if (s.drivingInput == DrivingInput::Distance) {
      for (const double t : {trMin, trMax}) {
        const double w = d / std::max(t, 0.001);
        DashedRect(bd, -ox / icRef * w, oy / icRef * w, w / 2, aspect * w / 2, -d);
      }
    } else {
      const double x = D0 > 1e-6 ? -ox / icRef * W : 0.0, y = D0 > 1e-6 ? oy / icRef * W : 0.0;
      DashedRect(bd, x, y, halfW, halfH, -(trMin * W));
      DashedRect(bd, x, y, halfW, halfH, -(W * trMax));
    }
    bd->SetPen(pen);
  }

  return BeamLook{lensesCollected};
}

// The throw-ratio gauge of the active object, in the active view only. A gauge that is not
// drawn for its own reasons cannot be hit either.
void ProjectorGenerator::DrawThrowRatioGauge(BaseObject* op, BaseDraw* bd, const DrawnPicture& p,
                                             const BeamLook& look) {
  if (!p.settings.showThrowRange) return;
  if (!look.lensesCollected || !p.doc || p.doc->GetActiveObject() != op) {
    gauge_.Hide();
    return;
  }
  if (!p.activeView) return;
  gauge_.LayOut(bd, drawLensRanges_, p.tr, TrGaugeRatioIsEditable(p.bc),
                placement_.lastHandle == HandleId(ProjectorHandle::GaugeRatio));
  if (gauge_.Layout().valid) gauge_.Draw(bd, p.settings.lensId);
  bd->SetMatrixObject(op, p.M);
}

// The banking ring with its knob.
void ProjectorGenerator::DrawBankingRing(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh, const DrawnPicture& p) {
  const ProjectorSettings& s = p.settings;
  const Matrix& mg = p.mg;
  const Matrix& M = p.M;
  Vector centre, rx, ry, rz;
  double radius = 0;
  if (BankingRingFrame(op, s, p.optics, centre, rx, ry, rz, radius)) {
    bd->SetMatrixObject(op, mg);
    const bool bankingHot = bh->IsHighlighted() && placement_.lastHandle == HandleId(ProjectorHandle::Banking);
    bd->SetPen(bankingHot ? GetViewColor(VIEWCOLOR_ACTIVEHANDLE) : Vector(0.2, 0.7, 1.0));
    auto ring = [&](double a) { return centre + rx * (radius * std::cos(a)) + ry * (radius * std::sin(a)); };
    for (Int32 i = 1; i <= 48; ++i) bd->DrawLine(ring(2 * kPi * (i - 1) / 48), ring(2 * kPi * i / 48));
    const Vector knob = ring(s.banking + kPi / 2);
    bd->SetDepthTest(false);
    bd->SetLineDepthOffset(-1000);
    bd->DrawLine(centre, knob);
    bd->SetLineDepthOffset(0);
    bd->SetDepthTest(true);
    bd->SetMatrixObject(op, M);
  }

}

// The handles shown as heads-up icons at their screen points (while the view looks through
// the projector, the target and screen-width icons sit about the view's centre), then the
// overlay's reach, rectangles and icon row.
DRAWRESULT ProjectorGenerator::DrawHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh) {
  const BaseContainer& bc = *op->GetDataInstance();
  const Matrix mg = op->GetMg();
  BaseDocument* doc = bh->GetDocument();
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  const bool lookThrough = camera && bd->GetSceneCamera(op->GetDocument()) == camera;
  const double size = ProjectorHandleIconSizePref();
  const ProjectorSettings s = ReadSettings(bc);
  const auto records = GetCachedDbRuntimeData(&bc);
  const OpticsResult optics = PublishedOptics(s, records && records->loaded ? records.get() : nullptr);
  bd->SetMatrixObject(op, mg);
  using H = ProjectorHandle;
  for (Int32 i = 0; i < kProjectorHandleCount; ++i) {
    const H h = H(i);
    if (h == H::ShiftTile || IsGaugeHandle(i) || (lookThrough && (h == H::BodyCentre || h == H::Rig))) continue;
    if ((h == H::AimPoint || h == H::ScreenWidth) && !s.showHandleIcons) continue;
    HandleInfo info;
    info.radius = 100;
    info.type = HANDLECONSTRAINTTYPE::LINEAR;
    HandleFor(op, i, s, optics, info);
    if (info.type == HANDLECONSTRAINTTYPE::INVALID) continue;
    if (h == H::Body || h == H::BodyCentre) continue;
    Vector pos;
    double angle = 0;
    ProjectorIcon icon = ProjectorIcon::AXIS_CENTRE;
    if (h == H::AimPoint || h == H::ScreenWidth) {
      icon = h == H::AimPoint ? ProjectorIcon::LENS_SHIFT : ProjectorIcon::SCREEN_WIDTH;
      if (!ProjectorCameraCenteredIconPos(op, bd, i, pos)) pos = bd->WS(mg * info.position);
    } else if (h == H::Banking) {
      icon = ProjectorIcon::BANKING;
      if (!BankingKnobScreenLookThrough(op, bd, &bc, info, pos, angle)) {
        const Vector A = mg * info.position;
        pos = bd->WS(A);
        Vector c, x, y, z;
        double r = 0;
        if (BankingRingFrame(op, s, optics, c, x, y, z, r)) {
          const double theta = s.banking + kPi / 2;
          const Vector B = mg * (info.position + y * std::cos(theta) - x * std::sin(theta));
          const Vector sC = bd->WS(A + (B - A) * 10);
          angle = std::atan2(sC.y - pos.y, sC.x - pos.x);
        }
      }
    } else {
      pos = bd->WS(mg * info.position);
    }
    DrawHudIcon(bd, IconBitmap(icon), pos.x, pos.y, size, angle);
    bd->SetMatrixObject(op, mg);
  }

  const auto outline = records_.GetIcDrawState();
  if (s.imageCircle && outline && !outline->icOutline.empty() && doc && doc->GetActiveBaseDraw() == bd)
    DrawIcOverlayHandlesPass(op, bd, bh, bc, optics.aspect);
  bd->SetMatrixWorld();
  return DRAWRESULT::OK;
}

Vector HandleIconColour(Int32 handle) {
  switch (ProjectorHandle(handle)) {
    case ProjectorHandle::AimPoint: return Vector(1.0, 0.8, 0.0);
    case ProjectorHandle::ScreenWidth: return Vector(0.3, 0.9, 0.4);
    case ProjectorHandle::Banking: return Vector(0.2, 0.7, 1.0);  // as its ring
    case ProjectorHandle::Rig: return Vector(1.0, 0.4, 0.7);
    default: return Vector(1, 1, 1);
  }
}

// ---- handles ----

void ProjectorGenerator::GetHandle(BaseObject* op, Int32 i, HandleInfo& info) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const ProjectorSettings s = ReadSettings(*bc);
  // The matrix, and with it the records, only where the handle needs it.
  const bool needsMatrix = i == HandleId(ProjectorHandle::ScreenWidth) || i == HandleId(ProjectorHandle::Banking);
  const auto records = needsMatrix ? GetCachedDbRuntimeData(bc) : nullptr;
  HandleFor(op, i, s, PublishedOptics(s, records && records->loaded ? records.get() : nullptr), info);
}

void ProjectorGenerator::HandleFor(BaseObject* op, Int32 i, const ProjectorSettings& s, const OpticsResult& optics,
                                   HandleInfo& info) {
  const BaseContainer* bc = op->GetDataInstance();
  const double W = optics.FlooredWidth();
  const double D0 = optics.ThrowCm();
  const Matrix live = LiveMg(op);
  using H = ProjectorHandle;
  switch (H(i)) {
    case H::Body:
      info.position = placement_.lensPinValid ? ~live * placement_.lensPin : -placement_.pivotOffset;
      info.direction = Vector(0, 0, 1);
      info.type = HANDLECONSTRAINTTYPE::FREE;
      return;
    case H::BodyCentre: info.type = HANDLECONSTRAINTTYPE::INVALID; return;
    case H::AimPoint:
      info.position = placement_.aimValid ? ~live * placement_.aimPoint : Vector(0, 0, D0) - placement_.pivotOffset;
      info.direction = Vector(0, 0, 1);
      info.type = HANDLECONSTRAINTTYPE::FREE;
      return;
    case H::ScreenWidth: {
      const Vector p = GetDrawPivot(op);
      double D = D0;
      if (placement_.aimValid && !s.freeTarget) {
        const double L = (placement_.aimPoint - live * (-p)).GetLength();
        if (L > 0.001) D = L;
      }
      const double k = D0 > 1e-6 ? D / D0 : 1.0;
      const double x = -optics.OffsetX() * W * k;
      const double top = k * (optics.aspect * W / 2 + optics.OffsetY() * W);
      info.position = AimRotation() * Vector(x, top, -D) - p;
      info.direction = ScreenWidthDragDir(op);
      info.type = HANDLECONSTRAINTTYPE::LINEAR;
      return;
    }
    case H::ShiftTile:
    case H::GaugeRatio:
    case H::GaugePlace:
    case H::GaugeSize:
      info.position = -placement_.pivotOffset;
      info.direction = Vector(1, 1, 0);
      info.type = HANDLECONSTRAINTTYPE::FREE;
      return;
    case H::Banking: {
      Vector c, x, y, n;
      double r = 0;
      if (s.showBankingRing && !s.freeTarget && BankingRingFrame(op, s, optics, c, x, y, n, r)) {
        const double theta = s.banking + kPi / 2;
        info.position = c + x * (r * std::cos(theta)) + y * (r * std::sin(theta));
        info.center = c;
        info.direction = n;
        info.radius = r;
        info.type = HANDLECONSTRAINTTYPE::RADIAL;
      } else {
        info.type = HANDLECONSTRAINTTYPE::INVALID;
      }
      return;
    }
    case H::Rig: {
      Vector middle, lens;
      if (GetRigAxisWorld(op, bc, middle, lens)) {
        info.position = ~live * middle;
        info.direction = Vector(0, 0, 1);
        info.type = HANDLECONSTRAINTTYPE::FREE;
      } else {
        info.type = HANDLECONSTRAINTTYPE::INVALID;
      }
      return;
    }
    default: info.type = HANDLECONSTRAINTTYPE::FREE; return;
  }
}

void ProjectorGenerator::EndHandleDrag() {
  handles_.End();
  shiftHeld_ = false;
}

} // namespace cinema
