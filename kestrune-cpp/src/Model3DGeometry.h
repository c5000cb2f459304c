#pragma once

// A body model in metres: a triangle and quad mesh with optional UVs and
// material slots, two optional anchor points, or a procedural description.
// Made by the catalogue reader and by the procedural casing builder.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ProceduralModel3D.h"
#include "Vector3D.h"

namespace kestrune {

// Vertex indices into Model3DGeometry::vertices; d == -1 marks a triangle.
struct Model3DFace {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = -1;
};

struct Model3DGeometry {
  std::vector<Vector3D> vertices;
  // Empty, or exactly one (u, v) per vertex.
  std::vector<std::pair<double, double>> uvs;
  std::vector<Model3DFace> faces;
  // Empty, or exactly one per face; -1 names no material.
  std::vector<int32_t> faceMaterials;
  // Indexed by material index; an index never named holds "".
  std::vector<std::string> materialNames;

  bool hasBoxOrigin = false;
  double boxOrigin[3] = {0.0, 0.0, 0.0};
  double boxOriginRotationY = 0.0;  // as stored in the document

  bool hasDirection = false;
  double direction[3] = {0.0, 0.0, 0.0};

  // When set the mesh fields are empty and `procedural` holds the model.
  bool isProcedural = false;
  ProceduralModel3D procedural;
};

// Reads a model document (a mesh document, or a procedural one when its
// "format" is the procedural tag) into a fresh geometry. False when the text
// is not a JSON object, the procedural document is invalid, or the mesh
// document has neither a vertex nor an anchor node. Bounded: at most
// 2,000,000 vertices and 4,000,000 faces are kept.
bool ParseModel3DDocument(std::string_view text, Model3DGeometry& out);

// Parsed models of one database object, keyed by model name. Entries are
// added, never replaced or removed, so a pointer taken from the map stays
// valid without the lock for as long as the cache lives. A null entry records
// a model that is absent or unusable.
struct Model3DGeometryCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<Model3DGeometry>> models;
};

}  // namespace kestrune
