// "OpenBox": the volume of a projector's beam, an open box or frustum from the projector
// to the image, optionally closed by the slide face (polygon selection "diapo"). Built in
// the library's frame (x along the beam, y across, z up) and handed to the host as
// (-y, z, -x), so the beam runs along the host's -z.
#pragma once

#include <cinema/cinema.h>

#include <vector>

namespace cinema {

// The polygon selection holding the slide face.
inline constexpr const char* OPENBOX_SLIDE_SELECTION = "diapo";

// Holds no state: everything lives in the object's container.
class OpenBox : public ObjectData {
public:
  enum : Int32 {
    OPENBOX_WIDTH = 2000,
    OPENBOX_HEIGHT = 2001,
    OPENBOX_LENGTH = 2002,
    OPENBOX_OFFSET_Y = 2003,
    OPENBOX_OFFSET_Z = 2004,
    OPENBOX_SLIDE = 2005,
    OPENBOX_CORNER1 = 2010,
    OPENBOX_CORNER2 = 2011,
    OPENBOX_CORNER3 = 2012,
    OPENBOX_CORNER4 = 2013,
    OPENBOX_COLLAR_SCALE = 2014,
  };

  static NodeData* Alloc();

  Bool Init(GeListNode* node, Bool isCloneInit) override;
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override;

  // Points 0-3 are the far rectangle, 4-7 the near corners (library frame). Appends the
  // eight triangles joining them, or nothing and false when the corners do not all face
  // one way.
  static Bool TriangulateCollar(const std::vector<Vector>& points, std::vector<std::vector<Int32>>& faces);
};

Bool RegisterOpenBox();

} // namespace cinema
