// "Lens Generator": a projector lens barrel (straight, bent once by 90 degrees or folded
// back by 180 degrees) ending in a stepped rim with a recessed, slightly domed glass.
// Built in the object's own frame: the barrel leaves the origin along +z, the first bend
// turns it towards +x, the folded shape returns along -z. Lengths in centimetres.
#pragma once

#include <cinema/cinema.h>

#include <vector>

namespace cinema {

// The polygon selection that marks the glass.
inline constexpr const char* LENS_GLASS_SELECTION = "Glass";

// One face under construction; a triangle uses a, b and c.
struct Face {
  Int32 a = 0;
  Int32 b = 0;
  Int32 c = 0;
  Int32 d = 0;
  Bool triangle = false;
};

DescID LensDescId(Int32 id);

// Holds no state: everything lives in the object's container. Called by the host on
// evaluation threads (GetVirtualObjects) and on the main thread (Init, Message).
class LensGenerator : public ObjectData {
public:
  enum : Int32 {
    LENS_SHAPE = 1000,
    LENS_DIAMETER = 1001,
    LENS_LENGTH1 = 1002,
    LENS_LENGTH2 = 1003,
    LENS_LENGTH3 = 1004,
    LENS_SEGMENTS = 1005,
    LENS_BEND_STEPS = 1006,
  };
  enum : Int32 { SHAPE_STRAIGHT = 0, SHAPE_BENT_90 = 1, SHAPE_BENT_180 = 2 };
  // The upper bounds only keep a typed-in absurdity from exhausting memory; every
  // resolution a lens can use is built as asked.
  static constexpr Int32 kMinSegments = 3;
  static constexpr Int32 kMaxSegments = 1024;
  static constexpr Int32 kMinBendSteps = 1;
  static constexpr Int32 kMaxBendSteps = 256;

  static NodeData* Alloc();

  Bool Init(GeListNode* node, Bool isCloneInit) override;
  Bool Message(GeListNode* node, Int32 type, void* data) override;
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override;

  // Appends the mesh; false (nothing appended) for a shape other than 0, 1 and 2.
  static Bool BuildMesh(Int32 shape, Float diameter, Float l1, Float l2, Float l3, Int32 segments, Int32 bendSteps,
                        std::vector<Vector>& points, std::vector<Face>& faces, Int32& glassStart);
  static std::vector<Vector> ComputeRing(const Vector& centre, const Vector& axis, Float radius, Int32 count);
  static std::vector<std::vector<Vector>> BuildArcRings(const Vector& centre, Float arcRadius, Float ringRadius,
                                                        Int32 count, Float startAngle, Float endAngle, Int32 steps);
};

Bool RegisterLensGenerator();

} // namespace cinema
