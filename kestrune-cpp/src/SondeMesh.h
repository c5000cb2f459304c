#pragma once

// The light-probe model as constant tables, in units of the fine model's
// height: a round sensor head facing +X on a flat body. Both tables describe
// one closed surface, mirror-symmetric about y = 0, faces turned outwards;
// the coarse table writes its triangles with the third index repeated.

#include "Vector3D.h"

#include <array>
#include <cstdint>

namespace kestrune::sonde_mesh {

extern const std::array<Vector3D, 522> kHighVertices;
extern const std::array<std::array<std::int32_t, 4>, 520> kHighQuads;

extern const std::array<Vector3D, 257> kLowVertices;
extern const std::array<std::array<std::int32_t, 4>, 264> kLowQuads;

}  // namespace kestrune::sonde_mesh
