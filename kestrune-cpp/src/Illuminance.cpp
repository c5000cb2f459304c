#include "Illuminance.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

bool IlluminanceAtPoint(const ProjectorLightSource& source, const Vector3D& point, double& lux,
                        double& distance) {
  lux = 0.0;
  distance = 0.0;
  if (source.imageWidth <= 0.0 || source.aspect <= 0.0 || source.throwDistance <= 0.0) return false;
  Matrix4x4 inverse;
  if (!source.transform.TryInverse(inverse)) return false;
  const Vector3D local = inverse.TransformPoint(point);
  // Behind the lens, on its plane, or closer than a micrometre.
  if (local.z >= -1e-6) return false;
  const double depth = -local.z;

  const double w0 = source.imageWidth;
  const double h0 = source.aspect * w0;
  double ox = 0.0;
  double oy = 0.0;
  if (source.shiftThrow > 1e-6) {
    const double s = depth / source.shiftThrow;
    const double base = source.verticalShiftOfHeight ? h0 : w0;
    ox = ((-source.shiftX / source.shiftDivisor) * w0) * s;
    oy = ((source.shiftY / source.shiftDivisor) * base) * s;
  }
  const double a = std::max(source.apertureSize, 0.0);
  const double t = depth / source.throwDistance;
  const double w = (w0 - a) * t + a;
  const double h = (h0 - a) * t + a;
  // Only an aperture larger than the image shrinks the rectangle to nothing.
  if (w <= 0.0) return false;
  if (h <= 0.0) return false;
  if (std::abs(local.x - ox) > w / 2.0 || std::abs(local.y - oy) > h / 2.0) return false;

  if (source.lumens > 0.0) lux = source.lumens / (w * h);
  const Vector3D lens = source.transform.GetPosition();
  const double dx = point.x - lens.x;
  const double dy = point.y - lens.y;
  const double dz = point.z - lens.z;
  distance = std::sqrt((dx * dx + dy * dy) + dz * dz);
  return true;
}

LuxMeasurement MeasureIlluminance(const std::vector<ProjectorLightSource>& sources,
                                  const Vector3D& point, const LuxSkipPredicate& skip) {
  LuxMeasurement result;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const ProjectorLightSource& source = sources[i];
    double lux = 0.0;
    double distance = 0.0;
    if (!IlluminanceAtPoint(source, point, lux, distance)) continue;
    if (skip && skip(i, source, point)) continue;
    result.totalLux += lux;
    result.contributions.push_back({i, source.name, lux, distance});
  }
  // Stable, so rows of equal lux come in list order every time.
  std::stable_sort(result.contributions.begin(), result.contributions.end(),
                   [](const LuxContribution& a, const LuxContribution& b) { return a.lux > b.lux; });
  return result;
}

}  // namespace kestrune
