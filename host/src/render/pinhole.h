// The renderer's pinhole camera: a camera object's frame and picture, and which world
// points it sees.
#pragma once

#include <cinema/objects.h>

#include <algorithm>
#include <cmath>

namespace hostrender {

using namespace cinema;

// A camera's frame: image point (sx, sy) in 0..1 from the top-left maps to the direction
// ((sx - 0.5 + offX) 2 tx, (0.5 - sy - offY) 2 ty, 1) of the camera's space.
struct Pinhole {
  Matrix mg, inv;
  Float tx = 0.5, ty = 0.5, offX = 0, offY = 0;
  Float nearClip = 0;  // depth along the view axis before which nothing is seen (0: none)

  // A camera's focal length and film width when it has none: 36 mm each.
  static constexpr Float kDefaultLength = 36;

  static Pinhole Of(const BaseObject* cam, const Matrix& mg, Float heightOverWidth) {
    Pinhole p;
    p.mg = mg;
    p.inv = ~mg;
    const BaseContainer* bc = cam ? cam->GetDataInstance() : nullptr;
    // A length the camera leaves out, or gives as nothing usable, takes the default.
    const auto length = [bc](Int32 id) {
      const Float v = bc ? bc->GetFloat(id, kDefaultLength) : kDefaultLength;
      return v > 1e-6 && std::isfinite(v) ? v : kDefaultLength;
    };
    p.tx = length(CAMERA_APERTURE) / (2 * length(CAMERA_FOCAL_LENGTH));
    p.ty = p.tx * (heightOverWidth > 0 && std::isfinite(heightOverWidth) ? heightOverWidth : 1);
    p.offX = bc ? bc->GetFloat(CAMERA_FILM_OFFSET_X, 0) : 0;
    p.offY = bc ? bc->GetFloat(CAMERA_FILM_OFFSET_Y, 0) : 0;
    if (!std::isfinite(p.offX)) p.offX = 0;
    if (!std::isfinite(p.offY)) p.offY = 0;
    if (bc && bc->GetInt32(CAMERA_NEAR_CLIP_ENABLE, 0)) {
      const Float near = bc->GetFloat(CAMERA_NEAR_CLIP, 0);
      p.nearClip = near > 0 && std::isfinite(near) ? near : 0;
    }
    return p;
  }
  Vector Direction(Float sx, Float sy) const {
    return mg.TransformVector(Vector((sx - 0.5 + offX) * 2 * tx, (0.5 - sy - offY) * 2 * ty, 1)).GetNormalized();
  }
  // The image point of a world point; false behind the camera.
  bool Project(const Vector& world, Float& sx, Float& sy) const {
    const Vector c = inv * world;
    if (!(c.z > 1e-9)) return false;
    sx = c.x / (c.z * 2 * tx) + 0.5 - offX;
    sy = 0.5 - offY - c.y / (c.z * 2 * ty);
    return std::isfinite(sx) && std::isfinite(sy);
  }
  // Whether some point among the corners' hull may project into the picture: false only
  // where every corner lies behind the camera or beyond one side of the picture, each a
  // plane in space, so that no point between them projects into it either.
  bool MaySee(const Vector* corners, int n) const {
    bool beyond[5] = {true, true, true, true, true};
    for (int i = 0; i < n; ++i) {
      const Vector c = inv * corners[i];
      // sx and sy times the depth, as Project finds them where the depth is positive.
      const Float x = c.x / (2 * tx) + (0.5 - offX) * c.z, y = (0.5 - offY) * c.z - c.y / (2 * ty);
      beyond[0] = beyond[0] && !(c.z > 1e-9);
      beyond[1] = beyond[1] && x < 0;
      beyond[2] = beyond[2] && x > c.z;
      beyond[3] = beyond[3] && y < 0;
      beyond[4] = beyond[4] && y > c.z;
    }
    return std::none_of(beyond, beyond + 5, [](bool b) { return b; });
  }
};

}  // namespace hostrender
