// Where a Custom Projector's handles stand and what lies under a pixel: the handle
// positions, the banking ring, the rig axis, the body's screen boxes and the move gizmo's
// arrows. Each works on the values passed in (the object, its pose, settings and optics);
// none keeps state.
#pragma once

#include <cinema/cinema.h>

#include "optics/optics_result.h"
#include "settings/projector_settings.h"
#include "viewport/viewport_overlays.h"

#include <vector>

namespace cinema {

// The projector's placement as its drawing and handles see it: the beam's axes in object
// space (the beam travels along the frame's -Z), the saved aim point and lens pin (world cm)
// and the pivot offset (object space cm) from the origin to the pin.
struct ProjectorPose {
  Matrix beamFrame;
  Vector aimPoint;
  bool aimValid = false;
  Vector lensPin;
  bool lensPinValid = false;
  Vector pivotOffset;

  // The rotation that turns the object's axes into the beam's.
  Matrix AimRotation() const { return Matrix(Vector(), beamFrame.v1, beamFrame.v2, beamFrame.v3); }
};

// The global matrix computed now from the parent's and the local one (valid mid-drag).
Matrix LiveMg(const BaseObject* op);
// The object-space point about which the projector is drawn: the pinned lens, else the
// pivot offset.
Vector DrawPivot(const BaseObject* op, const ProjectorPose& pose);
// The middle of the lens-to-target axis and the lens, in world space; false without a
// followed target or with the target on the lens.
bool RigAxisWorld(const BaseObject* op, const ProjectorPose& pose, bool freeTarget, Vector& middle, Vector& lens);
// The banking ring in object space: centre, unit axes (x, y span the ring) and radius.
bool BankingRingFrame(const BaseObject* op, const ProjectorPose& pose, const ProjectorSettings& s,
                      const OpticsResult& optics, Vector& centre, Vector& x, Vector& y, Vector& z, double& radius);
// The horizontal direction across the beam, in object axes.
Vector ScreenWidthDragDir(const BaseObject* op, const ProjectorPose& pose);
// Handle i (a ProjectorHandle) in object space: its position, direction and constraint;
// INVALID for a handle that is not offered now.
void ProjectorHandleInfo(const BaseObject* op, Int32 i, const ProjectorPose& pose, const ProjectorSettings& s,
                         const OpticsResult& optics, HandleInfo& info);

// Appends the objects named with "Body" from first on, without looking inside them.
void CollectBodyNodesInCache(BaseObject* first, std::vector<BaseObject*>& list);
// Whether the pixel lies on the screen box of one of the built body objects.
bool PointOnProjectorBody(BaseObject* op, BaseDraw* bd, double x, double y);
// The arrow of the move gizmo (the object's axes, then the world's) under the pixel,
// as a unit world axis.
bool PickGizmoAxis(const BaseObject* op, BaseDraw* bd, double x, double y, Vector& axis);
// Whether (x, y) lies on the lens-shift tile of the overlay T: the image rectangle of
// aspect (height over width, 0 unknown) shifted by (shiftX, shiftY) image widths.
bool PointOnShiftTile(const IcScreenTransform& T, double aspect, double shiftX, double shiftY, double x, double y);
// The handle of the overlay's icon row under (x, y), else -1.
Int32 IcIconRowHandleAt(const IcDecoLayout& row, double x, double y);

} // namespace cinema
