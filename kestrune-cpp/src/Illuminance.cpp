#include "Illuminance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrune {

namespace {

// What a source's frame gives every point: the rows of its inverse and its
// lens. Inverting costs more than all the rest of the beam test.
struct PreparedSource {
  double inverse[3][4];
  double lens[3];
  bool invertible;
  // The lens shift in image sizes, kept with the numbers it came from: the
  // quotients would otherwise cost two divisions a point.
  std::uint64_t shiftBits[3];  // shiftX, shiftY, shiftDivisor
  double shiftXPerWidth;       // -shiftX / shiftDivisor
  double shiftYPerSize;        // shiftY / shiftDivisor
};

inline std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The shift quotients of the source, formed once while its numbers stay the
// same.
inline void UpdateShift(PreparedSource& p, const ProjectorLightSource& s) {
  const std::uint64_t x = Bits(s.shiftX);
  const std::uint64_t y = Bits(s.shiftY);
  const std::uint64_t d = Bits(s.shiftDivisor);
  if (((x ^ p.shiftBits[0]) | (y ^ p.shiftBits[1]) | (d ^ p.shiftBits[2])) == 0) return;
  p.shiftBits[0] = x;
  p.shiftBits[1] = y;
  p.shiftBits[2] = d;
  p.shiftXPerWidth = -s.shiftX / s.shiftDivisor;
  p.shiftYPerSize = s.shiftY / s.shiftDivisor;
}

// A prepared frame is found again only when all sixteen elements are
// bit-identical, so every answer is the one a fresh inversion gives.
struct SourceKey {
  double frame[4][4];
};

inline SourceKey KeyOf(const ProjectorLightSource& s) {
  SourceKey key;
  std::memcpy(key.frame, s.transform.m, sizeof key.frame);
  return key;
}

inline bool Matches(const SourceKey& key, const ProjectorLightSource& s) {
  return std::memcmp(key.frame, s.transform.m, sizeof key.frame) == 0;
}

void Prepare(const ProjectorLightSource& s, PreparedSource& p) {
  Matrix4x4 inverse;
  p.invertible = s.transform.TryInverse(inverse);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.inverse[r][c] = inverse.m[r][c];
  const Vector3D lens = s.transform.GetPosition();
  p.lens[0] = lens.x;
  p.lens[1] = lens.y;
  p.lens[2] = lens.z;
  p.shiftBits[0] = Bits(s.shiftX);
  p.shiftBits[1] = Bits(s.shiftY);
  p.shiftBits[2] = Bits(s.shiftDivisor);
  p.shiftXPerWidth = -s.shiftX / s.shiftDivisor;
  p.shiftYPerSize = s.shiftY / s.shiftDivisor;
}

// The same few frames come back for every point a lux meter or a luma map
// asks about: each thread keeps the last ones it prepared.
class PreparedSourceCache {
 public:
  // Sources are asked about in the same order point after point, so the
  // slot after the last one used is tried first.
  PreparedSource& Get(const ProjectorLightSource& source) {
    if (cursor_ < used_ && Matches(keys_[cursor_], source)) {
      const std::size_t i = cursor_;
      cursor_ = i + 1 < used_ ? i + 1 : 0;
      return prepared_[i];
    }
    return Find(source);
  }

 private:
  [[gnu::noinline]] PreparedSource& Find(const ProjectorLightSource& source) {
    for (std::size_t n = 0; n < used_; ++n) {
      std::size_t i = cursor_ + n;
      if (i >= used_) i -= used_;
      if (Matches(keys_[i], source)) {
        cursor_ = i + 1 < used_ ? i + 1 : 0;
        return prepared_[i];
      }
    }
    std::size_t i = used_;
    if (used_ < kSlots) {
      ++used_;
    } else {
      i = victim_;
      victim_ = (victim_ + 1) % kSlots;
    }
    keys_[i] = KeyOf(source);
    Prepare(source, prepared_[i]);
    cursor_ = i + 1 < used_ ? i + 1 : 0;
    return prepared_[i];
  }

  static constexpr std::size_t kSlots = 32;
  std::array<SourceKey, kSlots> keys_{};
  std::array<PreparedSource, kSlots> prepared_{};
  std::size_t used_ = 0;
  std::size_t cursor_ = 0;
  std::size_t victim_ = 0;
};

// No destructor runs at thread exit, so host threads may outlive the
// plug-in's code.
static_assert(std::is_trivially_destructible_v<PreparedSourceCache>);

PreparedSourceCache& Cache() {
  constinit thread_local PreparedSourceCache cache;
  return cache;
}

inline bool Degenerate(const ProjectorLightSource& s) {
  return s.imageWidth <= 0.0 || s.aspect <= 0.0 || s.throwDistance <= 0.0;
}

[[gnu::always_inline]] inline bool Evaluate(PreparedSource& frame,
                                            const ProjectorLightSource& source,
                                            const Vector3D& point, double& lux, double& distance) {
  lux = 0.0;
  distance = 0.0;
  if (!frame.invertible) return false;
  const double(*m)[4] = frame.inverse;
  const double lz = m[2][0] * point.x + m[2][1] * point.y + m[2][2] * point.z + m[2][3];
  // Behind the lens, on its plane, or closer than a micrometre.
  if (lz >= -1e-6) return false;
  const double lx = m[0][0] * point.x + m[0][1] * point.y + m[0][2] * point.z + m[0][3];
  const double ly = m[1][0] * point.x + m[1][1] * point.y + m[1][2] * point.z + m[1][3];
  const double depth = -lz;

  const double w0 = source.imageWidth;
  const double h0 = source.aspect * w0;
  const double t = depth / source.throwDistance;
  double ox = 0.0;
  double oy = 0.0;
  if (source.shiftThrow > 1e-6) {
    const double s = source.shiftThrow == source.throwDistance ? t : depth / source.shiftThrow;
    const double base = source.verticalShiftOfHeight ? h0 : w0;
    UpdateShift(frame, source);
    ox = (frame.shiftXPerWidth * w0) * s;
    oy = (frame.shiftYPerSize * base) * s;
  }
  const double a = std::max(source.apertureSize, 0.0);
  const double w = (w0 - a) * t + a;
  const double h = (h0 - a) * t + a;
  // Only an aperture larger than the image shrinks the rectangle to nothing;
  // a size that is not a number (a point or a source that is not) lights
  // nothing either, rather than passing the edge tests below.
  if (!(w > 0.0)) return false;
  if (!(h > 0.0)) return false;
  if (std::abs(lx - ox) > w * 0.5 || std::abs(ly - oy) > h * 0.5) return false;

  if (source.lumens > 0.0) lux = source.lumens / (w * h);
  const double dx = point.x - frame.lens[0];
  const double dy = point.y - frame.lens[1];
  const double dz = point.z - frame.lens[2];
  distance = std::sqrt((dx * dx + dy * dy) + dz * dz);
  return true;
}

struct Hit {
  std::size_t index;
  double lux;
  double distance;
};

}  // namespace

bool IlluminanceAtPoint(const ProjectorLightSource& source, const Vector3D& point, double& lux,
                        double& distance) {
  if (Degenerate(source)) {
    lux = 0.0;
    distance = 0.0;
    return false;
  }
  return Evaluate(Cache().Get(source), source, point, lux, distance);
}

LuxMeasurement MeasureIlluminance(const std::vector<ProjectorLightSource>& sources,
                                  const Vector3D& point, const LuxSkipPredicate& skip) {
  LuxMeasurement result;
  PreparedSourceCache& cache = Cache();
  // Hits are gathered without their names, ordered, and only then copied out
  // with them, so a reading allocates once.
  constexpr std::size_t kInline = 16;
  std::array<Hit, kInline> inlineHits;
  std::vector<Hit> spilled;
  std::size_t count = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const ProjectorLightSource& source = sources[i];
    if (Degenerate(source)) continue;
    double lux = 0.0;
    double distance = 0.0;
    if (!Evaluate(cache.Get(source), source, point, lux, distance)) continue;
    if (skip && skip(i, source, point)) continue;
    result.totalLux += lux;
    if (count < kInline) {
      inlineHits[count] = {i, lux, distance};
    } else {
      if (count == kInline) spilled.assign(inlineHits.begin(), inlineHits.end());
      spilled.push_back({i, lux, distance});
    }
    ++count;
  }
  Hit* hits = count <= kInline ? inlineHits.data() : spilled.data();
  // Stable, so rows of equal lux come in list order every time. A reading
  // holds a handful of rows: an insertion sort needs no buffer.
  const auto brighter = [](const Hit& a, const Hit& b) { return a.lux > b.lux; };
  if (count <= kInline) {
    for (std::size_t k = 1; k < count; ++k) {
      const Hit hit = hits[k];
      std::size_t j = k;
      for (; j > 0 && brighter(hit, hits[j - 1]); --j) hits[j] = hits[j - 1];
      hits[j] = hit;
    }
  } else {
    std::stable_sort(hits, hits + count, brighter);
  }
  result.contributions.reserve(count);
  for (std::size_t k = 0; k < count; ++k)
    result.contributions.push_back({hits[k].index, sources[hits[k].index].name, hits[k].lux,
                                    hits[k].distance});
  return result;
}

}  // namespace kestrune
