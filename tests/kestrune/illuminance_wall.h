#pragma once

// Eight projectors in a row 6 m from a 12 m by 4 m wall, each tilted a little
// so that their frames are not trivial, and a million points of that wall: the
// scene the illuminance figures are timed on, and checked bit for bit.

#include <string>
#include <vector>

#include "Illuminance.h"

namespace illuminance_wall {

inline std::vector<kestrune::ProjectorLightSource> Projectors() {
  using kestrune::Matrix4x4;
  std::vector<kestrune::ProjectorLightSource> sources;
  for (int i = 0; i < 8; ++i) {
    kestrune::ProjectorLightSource s;
    s.name = "Projector " + std::to_string(i + 1);
    s.transform = Matrix4x4::Translation(-5.25 + 1.5 * i, 0.2, 0.0)
                      .Multiply(Matrix4x4::RotationY(2.0 * (i - 3.5)))
                      .Multiply(Matrix4x4::RotationX(1.5));
    s.imageWidth = 3.2;
    s.aspect = 9.0 / 16.0;
    s.throwDistance = 6.0;
    s.shiftThrow = 6.0;
    s.shiftY = 0.1;
    s.lumens = 12000.0;
    s.apertureSize = 0.08;
    sources.push_back(s);
  }
  return sources;
}

inline std::vector<kestrune::Vector3D> Points() {
  std::vector<kestrune::Vector3D> points;
  points.reserve(1000 * 1000);
  for (int j = 0; j < 1000; ++j)
    for (int i = 0; i < 1000; ++i) points.emplace_back(-6.0 + 0.012 * i, -2.0 + 0.004 * j, -6.0);
  return points;
}

}  // namespace illuminance_wall
