// Test controls of views: size, camera and projection, tool settings, further views, and
// what the last draw recorded and rasterised.
#include <cinema/basedraw.h>
#include <cinema/bitmap.h>
#include <cinema/description.h>
#include <cinema/general.h>

#include "draw/view_state.h"
#include "host_testing.h"
#include "host_testing_view.h"
#include "plugin/registry.h"

#include <algorithm>
#include <vector>

namespace hosttest {

using namespace cinema;

// Sets up a document view for a test and reads back what drawing left in it. Size, camera and
// projection are written into the view's ViewState, and the readers take the display list, picture
// and depth from that same state without drawing. Tool settings are listed and edited through the
// tool's description, and a successful edit redraws the views. The setters of size, camera and
// projection ignore a null view; the readers answer it with an empty or zero result.
void SetViewSize(BaseDraw* bd, Int32 width, Int32 height) {
  if (!bd) return;
  ViewState& s = ViewAccess::State(bd);
  // Each side is held to 1 to 16384, so 0 becomes 1 and 20000 becomes 16384. The pixel readers go
  // by the scene's own width and height, not by these fields.
  s.width = std::clamp(width, 1, 16384);
  s.height = std::clamp(height, 1, 16384);
}

// Builds the camera axes from z towards the target, x across world up and z, and y from z and x.
// An eye at the origin with target (0, 0, 10) gives z (0, 0, 1), x (1, 0, 0) and y (0, 1, 0).
void LookAt(BaseDraw* bd, const Vector& eye, const Vector& target) {
  if (!bd) return;
  const Vector z = (target - eye).GetNormalized();
  // An eye on its target gives no direction, so the camera keeps the matrix it had.
  if (z.GetSquaredLength() == 0) return;
  Vector x = maxon::Cross(Vector(0, 1, 0), z);
  // Looking straight up or down makes z parallel to world up and the cross product vanish. World x
  // stands in, so the matrix keeps three usable axes.
  if (x.GetSquaredLength() < 1e-18) x = Vector(1, 0, 0);
  x = x.GetNormalized();
  const Vector y = maxon::Cross(z, x).GetNormalized();
  ViewAccess::State(bd).editorCamera->SetMg(Matrix(eye, x, y, z));
}

void SetViewProjection(BaseDraw* bd, VIEWPROJECTION projection, Float zoom, const Vector& centre) {
  if (!bd) return;
  ViewState& s = ViewAccess::State(bd);
  s.projection = projection;
  // A zoom of zero or less is stored as 1.
  s.parallelZoom = zoom > 0 ? zoom : 1;
  s.parallelCentre = centre;
}

BaseContainer& ToolSettingsOf(BaseDocument* doc, Int32 toolId) { return cinema::ToolSettings(doc, toolId); }

std::vector<ToolSettingRow> ToolSettingRows(BaseDocument* doc, Int32 toolId) {
  std::vector<ToolSettingRow> rows;
  Description d;
  if (!doc || !hostreg::FindTool(toolId) || !d.LoadDescription(toolId)) return rows;
  const BaseContainer& bc = cinema::ToolSettings(doc, toolId);
  for (const DescriptionParameter& p : d.GetParameters()) {
    ToolSettingRow row;
    row.id = p.id;
    row.dtype = p.dtype;
    row.label = p.label.GetUtf8();
    // A parameter the tool's container does not hold still gets its row, with the value of a fresh
    // row.
    if (const GeData* v = bc.GetDataPointer(p.id)) row.value = *v;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool EditToolSetting(BaseDocument* doc, Int32 toolId, Int32 id, const GeData& value) {
  Description d;
  if (!doc || !hostreg::FindTool(toolId) || !d.LoadDescription(toolId)) return false;
  const DescriptionParameter* p = d.Find(id);
  // The value's type has to equal the declared one, as nothing is converted: a string for an
  // integer parameter is refused. A refusal leaves the settings alone and draws nothing.
  if (!p || p->dtype == DTYPE_GROUP || p->dtype == DA_NIL || value.GetType() != p->dtype) return false;
  cinema::ToolSettings(doc, toolId).SetData(id, value);
  DrawViews(DRAWFLAGS::NONE);
  return true;
}

BaseDraw* AddView(BaseDocument* doc) { return AddDocumentView(doc); }

void SetActiveView(BaseDocument* doc, BaseDraw* bd) { SetActiveDocumentView(doc, bd); }

const hostdetail::DisplayList& DisplayList(const BaseDraw* bd) {
  // The function returns a reference, so a null view needs an empty list that outlives the call.
  static const hostdetail::DisplayList none;
  return bd ? ViewAccess::State(bd).list : none;
}

std::vector<DisplayItem> DisplayItemsOf(const BaseDraw* bd, const BaseList2D* owner) {
  std::vector<DisplayItem> out;
  const hostdetail::DisplayList& list = DisplayList(bd);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list.OwnerAt(i) == owner) out.push_back(list[i]);
  return out;
}

Pixel ViewPixel(const BaseDraw* bd, Int32 x, Int32 y) {
  if (!bd) return {};
  const ViewState& s = ViewAccess::State(bd);
  const int w = s.scene.Width(), h = s.scene.Height();
  if (x < 0 || y < 0 || x >= w || y >= h || s.picture.size() != size_t(w) * size_t(h) * 4) return {};
  // Rows lie one after another with four bytes per pixel. In a scene 320 wide, pixel (2, 1) starts
  // at byte (320 + 2) * 4 = 1288.
  const std::uint8_t* p = &s.picture[(size_t(y) * size_t(w) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

float ViewDepth(const BaseDraw* bd, Int32 x, Int32 y) {
  if (!bd) return 0;
  const ViewState& s = ViewAccess::State(bd);
  // A point outside the scene reads as 0, which the caller can't tell from a stored depth of 0.
  if (x < 0 || y < 0 || x >= s.scene.Width() || y >= s.scene.Height()) return 0;
  return s.scene.Depth()[size_t(y) * size_t(s.scene.Width()) + size_t(x)];
}

bool SaveViewPng(const BaseDraw* bd, const std::string& path, std::string* why) {
  // This text must hold the reason for the next possible failure before that step runs, because
  // done copies it to the caller as it stands. On success the caller's string is not touched.
  std::string problem = "the view has no picture";
  const auto done = [&](bool ok) {
    if (!ok && why) *why = problem;
    return ok;
  };
  if (!bd) return done(false);
  const ViewState& s = ViewAccess::State(bd);
  const int w = s.scene.Width(), h = s.scene.Height();
  if (w <= 0 || h <= 0 || s.picture.size() != size_t(w) * size_t(h) * 4) return done(false);
  problem = "no memory for the picture";
  BaseBitmap* bmp = BaseBitmap::Alloc();
  bool ok = bmp && bmp->Init(w, h, 24) == IMAGERESULT::OK;
  if (ok) {
    // The bitmap has 24 bits per pixel, so the fourth byte of each picture pixel is dropped on the
    // way.
    std::vector<UChar> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = s.picture[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
      bmp->SetPixelCnt(0, y, w, row.data());
    }
    problem = SavePng(*bmp, path);
    ok = problem.empty();
  }
  BaseBitmap::Free(bmp);
  return done(ok);
}

} // namespace hosttest
