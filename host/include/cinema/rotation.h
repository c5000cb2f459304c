// Rotations as heading, pitch and bank (radians) in the host's left-handed frame
// (x right, y up, z forward). Each positive angle turns by the left-hand rule about its
// axis: heading turns +z towards -x, pitch turns +z towards +y, bank turns +x towards -y.
// The HPB order applies bank first, then pitch, then heading: R = H(heading) P(pitch) B(bank),
// so a pitch of -pi/2 alone makes an object look along -y.
#pragma once

#include <cinema/types.h>

namespace cinema {

enum class ROTATIONORDER : Int32 { HPB = 6, DEFAULT = 6 };

// The rotation matrix of hpb (zero offset).
BWHOST_API Matrix HPBToMatrix(const Vector& hpb, ROTATIONORDER order = ROTATIONORDER::DEFAULT);
// The angles of m's rotation (its axes are normalised first, so scale does not matter):
// heading and bank in (-pi, pi], pitch in [-pi/2, pi/2]. Looking straight up or down,
// the bank is 0 and the heading carries the whole turn about y.
BWHOST_API Vector MatrixToHPB(const Matrix& m, ROTATIONORDER order = ROTATIONORDER::DEFAULT);
BWHOST_API Vector MatrixToHPB(const Mat3& m, ROTATIONORDER order = ROTATIONORDER::DEFAULT);
// The angles equivalent to nrot that lie nearest to orot, each component moved by whole
// turns (so an animation from orot to the result turns the short way).
BWHOST_API Vector GetOptimalAngle(const Vector& orot, const Vector& nrot, ROTATIONORDER order = ROTATIONORDER::DEFAULT);

} // namespace cinema
