// A beam's five sides (its image's four edges, then the lens's plane) as planes, and a
// conservative test of a convex shape against them: it never misses a shape that meets
// the beam. Made from a projector's beam (Illuminance.h) or from a camera's view.
#pragma once

#include "Vector3D.h"

namespace kestrune {

class PreparedBeam;

// How far a point (world metres) lies beyond each side, positive outside, in the units of
// the beam's frame. Each is a plane, so a convex shape whose corners all lie beyond one
// side lies outside the beam whole. A dark beam, or one whose sides are not numbers, has
// none.
class BeamSides {
 public:
  static constexpr int kCount = 5;
  BeamSides() = default;  // dark
  explicit BeamSides(const PreparedBeam& beam);  // in Illuminance.cpp, which knows the beam
  // A camera's view: at position, looking along axisZ; the extents are slopes per unit of
  // depth along axisZ: left and right bound the X coordinate, bottom and top the Y
  // coordinate. margin widens each pair by that fraction of its span on both sides. The
  // axes are expected to be of unit length.
  static BeamSides OfCamera(const Vector3D& position, const Vector3D& axisX, const Vector3D& axisY,
                            const Vector3D& axisZ, double left, double right, double bottom, double top,
                            double margin);
  bool dark() const { return dark_; }
  void Beyond(const Vector3D& point, double (&beyond)[kCount]) const;
  // How fast a side's value grows per metre a point moves away from it.
  double Slope(int side) const { return slope_[side]; }

 private:
  // The sides of a beam along -Z of a frame (inverse: world to frame) that leaves the lens
  // half wide across and moves (kx, ky) and grows (gw, gh) each side per unit of depth.
  void Set(const double (&inverse)[3][4], double kx, double ky, double gw, double gh, double half);

  double inverse_[3][4] = {};  // the frame's, copied: the sides outlive a moved beam
  double kx_ = 0.0, ky_ = 0.0, gw_ = 0.0, gh_ = 0.0, half_ = 0.0;
  double slope_[kCount] = {};
  bool dark_ = true;
};

// False only when all the corners (world metres) lie beyond one side by more than reach
// (metres): nothing within reach of their hull is lit. A corner that is not a number
// counts as beyond every side; a dark beam reaches nothing.
bool BeamMayReach(const BeamSides& sides, const Vector3D* corners, int count, double reach = 0.0);

}  // namespace kestrune
