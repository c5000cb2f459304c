// Test controls of the scene draw: drawing one view, the clock per draw, the highlighted
// object, and framing a view around what it shows.
#include <cinema/basedraw.h>
#include <cinema/general.h>

#include "draw/view_state.h"
#include "host_testing_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hosttest {

bool DrawView(cinema::BaseDraw* bd) {
  if (!cinema::GeIsMainThread() || !hostdraw::MayDraw()) return false;
  return hostdraw::DrawOne(bd);
}

void SetDrawMilliseconds(Int64 ms) { hostdraw::SetDrawMilliseconds(ms); }
void AllowWideVectors(bool allowed) { hostdraw::AllowWideVectors(allowed); }

const cinema::BaseObject* HighlightedObject(const cinema::BaseDocument* doc) { return hostdraw::HighlightedObject(doc); }

bool FrameAll(cinema::BaseDraw* bd) {
  using namespace cinema;
  if (!bd || !bd->GetDocument()) return false;
  ViewState& s = ViewAccess::State(bd);
  // A view through a scene camera shows what that camera sees; only the editor camera moves.
  if (s.hasSceneCamera && s.sceneCamera.ForceGetLink()) return false;
  std::vector<Vector> corners;
  hostdraw::CollectDrawnCorners(s.doc->GetFirstObject(), Matrix(), 0, corners);
  // Far-off points (a runaway value in a scene) would frame nothing useful.
  corners.erase(std::remove_if(corners.begin(), corners.end(),
                               [](const Vector& p) {
                                 return !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) ||
                                        std::fabs(p.x) > 1e12 || std::fabs(p.y) > 1e12 || std::fabs(p.z) > 1e12;
                               }),
                corners.end());
  if (corners.empty()) return false;
  Vector low = corners.front(), high = corners.front();
  for (const Vector& p : corners) {
    low = Vector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  const Vector centre = (low + high) * 0.5;
  constexpr Float kFill = 0.9;  // the share of the frame the scene may take
  const Float w = std::max(s.width, 1), h = std::max(s.height, 1);
  // The view keeps its direction; the camera moves (or the parallel zoom changes) so that
  // every corner lies inside the frame.
  const ViewCamera cam = ResolveCamera(s);
  const Vector x = cam.mg.v1.GetNormalized(), y = cam.mg.v2.GetNormalized(), z = cam.mg.v3.GetNormalized();
  if (s.projection == VIEWPROJECTION::PERSPECTIVE) {
    const Float tx = kFill * (w * 0.5) / cam.scale, ty = kFill * (h * 0.5) / cam.scale;
    Float distance = 0;
    for (const Vector& p : corners) {
      const Vector d = p - centre;
      distance = std::max(distance, std::max(std::fabs(maxon::Dot(d, x)) / tx, std::fabs(maxon::Dot(d, y)) / ty) -
                                        maxon::Dot(d, z));
    }
    distance = std::max(distance, 1.0);
    s.editorCamera->SetMg(Matrix(centre - z * distance, x, y, z));
    return true;
  }
  Float reachX = 0, reachY = 0;
  for (const Vector& p : corners) {
    reachX = std::max(reachX, std::fabs(maxon::Dot(p - centre, x)));
    reachY = std::max(reachY, std::fabs(maxon::Dot(p - centre, y)));
  }
  s.parallelZoom = kFill * std::min(w * 0.5 / std::max(reachX, 1e-6), h * 0.5 / std::max(reachY, 1e-6));
  s.parallelCentre = centre;
  if (s.projection == VIEWPROJECTION::PARALLEL) s.editorCamera->SetMg(Matrix(centre - z * (reachX + reachY + 1), x, y, z));
  return true;
}

} // namespace hosttest
