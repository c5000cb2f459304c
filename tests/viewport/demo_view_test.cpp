// The demo hall in the viewport: from the editor camera and from the top, with the
// selected projector's overlay, gauge and handle icons drawn over the scene.
#include "plugin_fixture.h"

#include "host_testing_view.h"
#include "projector/projector_generator.h"
#include "optics/projector_optics.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "viewport/viewport_overlays.h"

#include <cinema/basedraw.h>
#include <cinema/documentio.h>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;
using hosttest::DisplayItem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;

std::string OutputPath(const std::string& name) {
  fs::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
}

class DemoViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    String error;
    doc.reset(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    SetActiveDocument(doc.get());
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      if (op->GetName().ToStdString() == "Front Left") selected = op;
    ASSERT_TRUE(selected);
    // The selected projector may change its lens: it shows its lenses on the gauge, its
    // reach overlay with decoration, and every handle icon.
    BaseContainer* bc = selected->GetDataInstance();
    bc->SetBool(PROJ_LENS_FIXED, false);
    for (Int32 id : {PROJ_SHOW_BEAM, PROJ_SHOW_THROW_RANGE, PROJ_IMAGE_CIRCLE, PROJ_OVERLAY_DECORATION,
                     PROJ_SHOW_HANDLE_ICONS, PROJ_SHOW_BANKING_RING, PROJ_SHOW_IMAGE_PLANE})
      bc->SetBool(id, true);
    doc->SetActiveObject(selected);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::SetViewSize(bd, 1280, 720);
  }
  void TearDown() override {
    SetActiveDocument(nullptr);
    doc.reset();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
    hosttest::PumpMainThread();
  }
  ProjectorGenerator* Node() const { return selected->GetNodeData<ProjectorGenerator>(); }
  // The colour of the pixel, as 0..255 per channel.
  Vector PixelAt(double x, double y) const {
    const auto px = hosttest::ViewPixel(bd, Int32(x), Int32(y));
    return Vector(px.r, px.g, px.b);
  }

  bwtest::ScratchFolder folder{"demo-view"};
  bwtest::DocPtr doc;
  BaseDraw* bd = nullptr;
  BaseObject* selected = nullptr;
};

TEST_F(DemoViewTest, EditorCameraShowsTheHallWithTheSelectedProjectorsGadgets) {
  hosttest::LookAt(bd, Vector(700, 900, -900), Vector(-150, 100, 900));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("demo-hall-editor.png")));
  const auto items = hosttest::DisplayItemsOf(bd, selected);

  // The gauge: the current lens's bar in its spectral colour at full strength on screen.
  const TrGaugeLayout& g = Node()->Gauge().Layout();
  ASSERT_TRUE(g.valid);
  ASSERT_GE(g.slots.size(), 2u);
  const Int32 lens = selected->GetDataInstance()->GetInt32(PROJ_LENS_ID);
  int current = 0;
  for (const TrGaugeSlot& s : g.slots) {
    if (s.lensId != lens) continue;
    ++current;
    const Vector colour = ThrowRatioSpectralColor(RepresentativeThrowRatio(s.minRatio, s.maxRatio)) * 255.0;
    const Vector px = PixelAt((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
    EXPECT_NEAR(px.x, colour.x, 2);
    EXPECT_NEAR(px.y, colour.y, 2);
    EXPECT_NEAR(px.z, colour.z, 2);
  }
  EXPECT_EQ(current, 1);
  // The marker is white across the track at the projector's throw ratio.
  const double tr = selected->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  const Vector marker = PixelAt(g.trackX1 + 3, g.MapTr(tr));
  EXPECT_GT(marker.x, 240);
  EXPECT_GT(marker.z, 240);

  // The overlay's slot lies in the bottom-left corner: its backdrop darkens the scene's
  // background there, and its icon row is drawn in the handles pass.
  const IcScreenTransform t = Node()->ComputeIcScreenTransform(selected, bd);
  ASSERT_TRUE(t.valid);
  const IcSlotPlacement slot = Node()->ComputeIcSlotPlacement(selected, bd);
  EXPECT_LT(slot.centreX, 640);
  EXPECT_GT(slot.centreY, 360);
  int rowIcons = 0, handleIcons = 0;
  for (const DisplayItem& it : items) {
    if (it.pass != DRAWPASS::HANDLES || it.kind != DisplayItem::TEXTURE) continue;
    const double mid = (it.screen[0].y + it.screen[2].y) / 2;
    if (it.alpha == DRAW_ALPHA::NORMAL && mid < slot.centreY && mid > slot.centreY - 2 * 76) ++rowIcons;
    else if (it.alpha == DRAW_ALPHA::NORMAL) ++handleIcons;
  }
  EXPECT_EQ(rowIcons, 5);
  EXPECT_GE(handleIcons, 3);  // target, screen width, banking (and the rig once aimed)

  // The other projectors are not selected: they draw their beams (the demo shows every
  // beam) but none of the gadgets, handles or icons of the selected one.
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext()) {
    if (op == selected || op->GetType() != ID_PROJECTOR_GENERATOR) continue;
    SCOPED_TRACE(op->GetName().ToStdString());
    const auto theirs = hosttest::DisplayItemsOf(bd, op);
    EXPECT_FALSE(theirs.empty());
    for (const DisplayItem& it : theirs) {
      EXPECT_EQ(it.pass, DRAWPASS::OBJECT);
      EXPECT_FALSE(it.screenSpace);
    }
  }
}

TEST_F(DemoViewTest, TopViewShowsTheBeamOnTheFrontWall) {
  hosttest::SetViewProjection(bd, VIEWPROJECTION::TOP, 0.4, Vector(0, 0, 800));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("demo-hall-top.png")));
  // The lens of the selected projector (at x -440, z 768) and the wall (z 1600 to 1610):
  // the beam's edges run from the lens toward the wall, drawn in world space.
  const auto items = hosttest::DisplayItemsOf(bd, selected);
  int edgesToWall = 0;
  for (const DisplayItem& it : items)
    if (it.kind == DisplayItem::LINE && it.pass == DRAWPASS::OBJECT && !it.screenSpace && it.world.size() == 2 &&
        it.world[1].z > 1500)
      ++edgesToWall;
  EXPECT_GE(edgesToWall, 4);
  // The wall seen from above is the host's flat-shaded geometry: lighter than the empty
  // background beside it.
  const Vector wall = bd->WS(Vector(-500, 400, 1605));
  const Vector empty = bd->WS(Vector(-500, 400, 1700));
  const Vector onWall = PixelAt(wall.x, wall.y), off = PixelAt(empty.x, empty.y);
  EXPECT_GT(onWall.x + onWall.y + onWall.z, off.x + off.y + off.z + 30);
  // The gauge hangs at the right edge in this view too (it is the active view).
  EXPECT_TRUE(Node()->Gauge().Layout().valid);
  EXPECT_GT(Node()->Gauge().Layout().boxX0, 1280 / 2);
}

} // namespace
