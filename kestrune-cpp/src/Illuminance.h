#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BeamSides.h"
#include "Matrix4x4.h"
#include "Vector3D.h"

namespace kestrune {

// One projector seen as a light, in metres: its image is a rectangle that
// grows linearly with the distance from the lens, and the flux is spread
// evenly over it.
struct ProjectorLightSource {
  std::string name;
  // The lens sits at the position; the beam leaves along local -Z, local X
  // runs along the image width and local Y along its height.
  Matrix4x4 transform;
  double imageWidth = 0.0;  // at throwDistance
  double aspect = 1.0;      // image height over width
  double shiftThrow = 0.0;  // where the shift is measured; none at or below 1e-6
  double throwDistance = 0.0;
  double shiftX = 0.0;  // image widths times shiftDivisor
  double shiftY = 0.0;  // image widths (or heights) times shiftDivisor
  double shiftDivisor = 1.0;
  double lumens = 0.0;
  double apertureSize = 0.0;           // beam width and height at the lens; negative counts as 0
  bool verticalShiftOfHeight = false;  // shiftY in image heights instead of widths
};

// Sources in a list that takes a new stamp with every change, so a
// measurement of the same list point after point knows it unchanged without
// looking at every source again. Copies hold the same sources and share the
// stamp; a source is never changed in place, only through the list.
class LightSourceList {
 public:
  LightSourceList();
  explicit LightSourceList(std::vector<ProjectorLightSource> sources);
  LightSourceList(const LightSourceList&) = default;
  LightSourceList& operator=(const LightSourceList&) = default;
  // What is moved from is left empty, under a stamp of its own.
  LightSourceList(LightSourceList&& other) noexcept;
  LightSourceList& operator=(LightSourceList&& other) noexcept;

  void push_back(ProjectorLightSource source);
  void set(std::size_t index, ProjectorLightSource source);
  void clear();

  const std::vector<ProjectorLightSource>& sources() const { return sources_; }
  std::size_t size() const { return sources_.size(); }
  bool empty() const { return sources_.empty(); }
  const ProjectorLightSource& operator[](std::size_t index) const { return sources_[index]; }
  const ProjectorLightSource& back() const { return sources_.back(); }
  std::vector<ProjectorLightSource>::const_iterator begin() const { return sources_.begin(); }
  std::vector<ProjectorLightSource>::const_iterator end() const { return sources_.end(); }
  std::uint64_t stamp() const { return stamp_; }

 private:
  std::vector<ProjectorLightSource> sources_;
  std::uint64_t stamp_;
};

struct LuxContribution {
  std::uint64_t index = 0;  // position of the source in the measured list
  std::string name;
  double lux = 0.0;
  double distance = 0.0;  // metres, point to lens
};

struct LuxMeasurement {
  double totalLux = 0.0;
  std::vector<LuxContribution> contributions;  // largest lux first
};

// Answers true when the point (world metres) lies in the source's beam, and
// always writes lux and distance (both 0 when it answers false). A source
// whose frame cannot be inverted lights nothing: these run on render
// threads, where nothing may throw.
bool IlluminanceAtPoint(const ProjectorLightSource& source, const Vector3D& point, double& lux,
                        double& distance);

namespace detail {
// What a source gives every point: the rows of its frame's inverse (inverting
// costs more than all the rest of the beam test), its lens, and its image's
// growth and shift.
enum class BeamKind : std::uint8_t {
  kDark,          // degenerate, or a frame that cannot be inverted
  kUnshifted,     // no lens shift
  kShiftAtThrow,  // the shift measured at the throw distance
  kShiftAtOwn,    // the shift measured at a distance of its own
};

struct BeamNumbers {
  double inverse[3][4];
  double lens[3];
  double throwDistance;
  double shiftThrow;
  double shiftX;  // image offset per unit of depth over the shift's distance
  double shiftY;
  double aperture;      // never below 0
  double widthGrowth;   // image width less the aperture
  double heightGrowth;  // image height less the aperture
  double lumens;
  BeamKind kind;
};
}  // namespace detail

// A source's beam made ready for many points: a copy of what the beam test
// needs, taken when it is made, so a caller that holds its sources still for
// a pass (a render's pixels, a heat map's samples) pays for the frame's
// inverse once instead of having each point's call make sure the source is
// unchanged. A source changed later needs a beam made again. A beam never
// changes once made, so any number of threads may test points against it.
class PreparedBeam {
 public:
  PreparedBeam();  // lights nothing
  explicit PreparedBeam(const ProjectorLightSource& source);
  const detail::BeamNumbers& numbers() const { return numbers_; }

 private:
  detail::BeamNumbers numbers_;
};

// The same test and the same figures, bit for bit, as for the source the
// beam was made from.
bool IlluminanceAtPoint(const PreparedBeam& beam, const Vector3D& point, double& lux,
                        double& distance);

// The lux a face receives where it meets the beam. IlluminanceAtPoint gives
// the lux on a plane square to the beam's axis; a face through the point
// meets the ray there at an angle of its own and receives that lux times
// cos(ray to the face's normal) / cos(ray to the axis), so that the lumens
// crossing a face that takes the whole image are the source's, however the
// face is turned. The normal (world, any length) points to the side the face
// is seen from; a face turned away from the ray, or edge on, receives 0. The
// frame's axes are taken as square and of unit length, as a projector's are.
// Answers as IlluminanceAtPoint does whether the point lies in the beam.
bool IlluminanceOnFace(const PreparedBeam& beam, const Vector3D& point, const Vector3D& normal,
                       double& lux, double& distance);

// The lens's centre (world metres).
Vector3D LensOf(const PreparedBeam& beam);

// Where the beam's ray through a point (world metres) leaves the lens. The beam grows
// from the whole lens, each ray keeping its place in the picture at every depth, so the
// ray through a point near the picture's edge leaves near the lens's rim. The lens's
// centre where the point lies behind the lens, or the beam has no lens to speak of.
Vector3D RayLeavesLens(const PreparedBeam& beam, const Vector3D& point);

// A beam's five sides and the test of a shape against them: BeamSides.h.

// True drops that source from the measurement; asked only about sources
// whose beam holds the point.
using LuxSkipPredicate = std::function<bool(std::uint64_t index, const ProjectorLightSource& source,
                                            const Vector3D& point)>;

// Sums the sources lighting the point, in list order; rows of equal lux keep
// the list order.
LuxMeasurement MeasureIlluminance(const std::vector<ProjectorLightSource>& sources,
                                  const Vector3D& point, const LuxSkipPredicate& skip = {});
// The same; a list measured again under the same stamp is not looked at
// source by source.
LuxMeasurement MeasureStampedIlluminance(const LightSourceList& sources, const Vector3D& point,
                                         const LuxSkipPredicate& skip = {});
// A template, so that a braced list still means a plain vector.
template <typename List>
  requires std::same_as<List, LightSourceList>
LuxMeasurement MeasureIlluminance(const List& sources, const Vector3D& point,
                                  const LuxSkipPredicate& skip = {}) {
  return MeasureStampedIlluminance(sources, point, skip);
}

}  // namespace kestrune
