// A projector as a beam in world space for the lux measurement, the luma map and the
// report, and its conversion into the illuminance model's light source.
#include "optics/optics_internal.h"

#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "Illuminance.h"

namespace cinema {

bool optics::WorldConeData(const ProjectorRecordCache& cache, const ProjectorPlacement& placement,
                           const Matrix& beamFrame, BaseObject* op, ProjectorConeData& cone) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  const ProjectorSettings s = ReadSettings(*bc);
  const bool custom = s.sourceMode == 1;
  if (!custom && !s.lensFixed && ReadLensCoverageCount(bc) == 0) return false;

  const std::shared_ptr<const DbRuntimeData> cached = custom ? nullptr : cache.Get(bc);
  const DbRuntimeData* records = custom ? nullptr : optics::Loaded(cached.get());
  const OpticsResult optics = PublishedOptics(s, records);

  ProjectorConeData c;
  c.imageWidth = optics.FlooredWidth();
  c.aspect = optics.aspect;
  c.nominalThrow = optics.ThrowCm();
  c.shiftX = optics.OffsetX();
  c.shiftY = optics.OffsetY();
  const std::shared_ptr<const IcDrawState> reach = cache.GetIcDrawState();
  c.shiftUnit = reach && reach->icScale > 1e-6 ? reach->icScale : 1.0;

  // Light cannot be negative, whatever was typed as the custom rating.
  const double perMachine = records ? records->lumens : std::max(0.0, ProjectorFloat(bc, PROJ_LUMENS));
  const double total = perMachine * ReadStackConfig(bc, records).units;
  if (custom) {
    c.lumens = total;
  } else {
    const double loss = records && ProjectorLensLightLossPref()
                            ? LensLightLossRule(records->lensLightLossW, records->lensLightLossT,
                                                records->throwRatioMin, records->throwRatioMax, optics.FlooredRatio())
                            : 0.0;
    c.lumens = total > 0.0 ? total * (1.0 - std::min(loss, 100.0) / 100.0) : 0.0;
  }
  if (custom) {
    const double d = ProjectorFloat(bc, PROJ_LENS_DIAMETER);
    c.aperture = d > 0.0 ? d : 10.0;
  } else {
    c.aperture = records && records->hasLensSize ? records->lensDiameter : 10.0;
  }

  // Its own frame in the world, whatever its parents' scale or placement: the light, the
  // Sondes and the surveys read the beam from here.
  const Matrix frame = ProjectorWorldFrame(op) * beamFrame;
  c.axisX = frame.v1;
  c.axisY = frame.v2;
  c.axisZ = frame.v3;
  c.position = LensWorldPosition(placement, op);
  // A freed target no longer sets where the picture is.
  double d = 0.0;
  if (placement.aimValid && !bc->GetBool(PROJ_FREE_TARGET)) d = optics::Length(placement.aimPoint - c.position);
  c.throwDistance = std::max(d > 0.001 ? d : c.nominalThrow, 0.001);
  cone = c;
  return true;
}

kestrune::ProjectorLightSource ProjectorConeToLightSource(const ProjectorConeData& cone) {
  auto m = [](const Vector& v) { return kestrune::Vector3D(v.x, v.y, v.z); };
  kestrune::ProjectorLightSource s;
  s.transform = kestrune::Matrix4x4(m(cone.position * 0.01), m(cone.axisX), m(cone.axisY), m(cone.axisZ));
  s.imageWidth = cone.imageWidth * 0.01;
  s.aspect = cone.aspect;
  s.shiftThrow = cone.nominalThrow * 0.01;
  s.throwDistance = cone.throwDistance * 0.01;
  s.shiftX = cone.shiftX;
  s.shiftY = cone.shiftY;
  s.shiftDivisor = cone.shiftUnit;
  s.lumens = cone.lumens;
  s.apertureSize = cone.aperture * 0.01;
  s.verticalShiftOfHeight = false;
  return s;
}

} // namespace cinema
