#include "Illuminance.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrune {

namespace {

// Inverting a frame costs more than all the rest of the beam test, and the
// same few frames come back for every point a lux meter or a luma map asks
// about. Each thread keeps the last inverses it made. A frame is found again
// only when all sixteen elements are bit-identical, so every answer is the
// one a fresh inversion gives.
class FrameInverseCache {
 public:
  // Null when the frame cannot be inverted.
  const Matrix4x4* Inverse(const Matrix4x4& frame) {
    const std::uint64_t tag = Tag(frame);
    // Sources are asked about in the same order point after point, so the
    // slot after the last one used is tried first.
    for (std::size_t n = 0; n < used_; ++n) {
      const std::size_t i = cursor_ + n < used_ ? cursor_ + n : cursor_ + n - used_;
      Slot& slot = slots_[i];
      if (slot.tag == tag && std::memcmp(slot.frame.m, frame.m, sizeof frame.m) == 0) {
        cursor_ = i + 1 < used_ ? i + 1 : 0;
        return slot.invertible ? &slot.inverse : nullptr;
      }
    }
    std::size_t i = used_;
    if (used_ < kSlots) {
      ++used_;
    } else {
      i = victim_;
      victim_ = (victim_ + 1) % kSlots;
    }
    Slot& slot = slots_[i];
    slot.tag = tag;
    slot.frame = frame;
    slot.invertible = frame.TryInverse(slot.inverse);
    cursor_ = i + 1 < used_ ? i + 1 : 0;
    return slot.invertible ? &slot.inverse : nullptr;
  }

 private:
  static constexpr std::size_t kSlots = 32;
  struct Slot {
    std::uint64_t tag = 0;
    Matrix4x4 frame;
    Matrix4x4 inverse;
    bool invertible = false;
  };

  // Projectors differ first of all by where they stand.
  static std::uint64_t Tag(const Matrix4x4& frame) {
    const std::uint64_t x = std::bit_cast<std::uint64_t>(frame.m[0][3]);
    const std::uint64_t y = std::bit_cast<std::uint64_t>(frame.m[1][3]);
    const std::uint64_t z = std::bit_cast<std::uint64_t>(frame.m[2][3]);
    return x ^ std::rotl(y, 21) ^ std::rotl(z, 42);
  }

  std::array<Slot, kSlots> slots_;
  std::size_t used_ = 0;
  std::size_t cursor_ = 0;
  std::size_t victim_ = 0;
};

// No destructor runs at thread exit, so host threads may outlive the
// plug-in's code.
static_assert(std::is_trivially_destructible_v<FrameInverseCache>);

const Matrix4x4* CachedInverse(const Matrix4x4& frame) {
  thread_local FrameInverseCache cache;
  return cache.Inverse(frame);
}

}  // namespace

bool IlluminanceAtPoint(const ProjectorLightSource& source, const Vector3D& point, double& lux,
                        double& distance) {
  lux = 0.0;
  distance = 0.0;
  if (source.imageWidth <= 0.0 || source.aspect <= 0.0 || source.throwDistance <= 0.0) return false;
  const Matrix4x4* inverse = CachedInverse(source.transform);
  if (inverse == nullptr) return false;
  const Vector3D local = inverse->TransformPoint(point);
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
  // Only an aperture larger than the image shrinks the rectangle to nothing;
  // a size that is not a number (a point or a source that is not) lights
  // nothing either, rather than passing the edge tests below.
  if (!(w > 0.0)) return false;
  if (!(h > 0.0)) return false;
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
  std::stable_sort(
      result.contributions.begin(), result.contributions.end(),
      [](const LuxContribution& a, const LuxContribution& b) { return a.lux > b.lux; });
  return result;
}

}  // namespace kestrune
