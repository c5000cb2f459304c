// What the host counts of its last render; the test controls hand it out as it is.
#pragma once

#include <cinema/types.h>

namespace hostdetail {

struct RenderCounters {
  cinema::Int64 rows = 0;           // rows rendered whole
  cinema::Int64 breakPolls = 0;
  cinema::Int64 cameraRays = 0;     // rays from the camera, and on through transparent surfaces
  cinema::Int64 shadowRays = 0;     // rays towards lights, each step through a transparent surface counted
  cinema::Int64 triangles = 0;      // in the render's scene (a quad counts two)
  cinema::Int64 videoPostCalls = 0;
};

// Where a render made to run out of memory fails: the image, its copy of the document,
// the evaluation of that copy, the ray scene, a mesh's geometry, a row's trace, or inside
// Embree as it builds the ray scene.
enum class RenderMemorySite : int { Image = 0, Copy, Evaluation, Scene, Geometry, Row, Embree };

} // namespace hostdetail
