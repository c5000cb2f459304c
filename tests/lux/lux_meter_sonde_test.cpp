// The Lux Meter tool driven by the pointer, and the Sonde it drops: their panels list the
// lux the illuminance model gives, in the view and as pictures.
#include "lux_fixture.h"
#include "ground/plugin_ids.h"

#include "host_testing_render.h"
#include "lux/lux_meter_tool.h"
#include "lux/sonde_generator.h"

#include <cinema/documentio.h>

namespace luxtest {
namespace {

class LuxMeterSondeTest : public LuxTest {
protected:
  void SetUp() override {
    LuxTest::SetUp();
    LitWall();
    hosttest::LookAt(bd, Vector(150, 60, 150), Vector(0, 0, 600));
    doc->SetAction(ID_LUX_METER_TOOL);
  }
  void Hover(double x, double y) {
    hosttest::InputSample at;
    at.x = x;
    at.y = y;
    hosttest::ScriptInput({at});
    hosttest::PlayInput();
    hosttest::PumpMainThread();
  }
  void Click(double x, double y) {
    hosttest::InputSample at, down, up;
    at.x = down.x = up.x = x;
    at.y = down.y = up.y = y;
    down.time = 10;
    down.left = true;
    up.time = 20;
    hosttest::ScriptInput({at, down, up});
    hosttest::PlayInput();
    hosttest::PumpMainThread();
  }
  // The heads-up lines drawn by owner (null: the tool).
  std::vector<std::string> Lines(const BaseList2D* owner) {
    std::vector<std::string> out;
    for (const auto& item : hosttest::DisplayItemsOf(bd, owner))
      if (item.kind == hosttest::DisplayItem::TEXT) out.push_back(item.text);
    return out;
  }
  static std::vector<std::string> ExpectedLines(const kestrune::LuxMeasurement& m, bool pitch = true) {
    std::vector<std::string> out;
    for (const auto& c : m.contributions) {
      std::string line = FormatText("%.1f lux", c.lux) + " | " + FormatText("%.2f m", c.distance);
      if (pitch) line += " | " + FormatText("%.2f mm/px", 3000.0 / 1920.0);
      out.push_back(line);
    }
    return out;
  }
  std::vector<BaseObject*> Sondes() {
    std::vector<BaseObject*> out;
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      if (op->GetType() == ID_SONDE) out.push_back(op);
    return out;
  }
};

TEST_F(LuxMeterSondeTest, HoverListsTheModelsLuxAndClickDropsOneSondeInOneUndoStep) {
  Hover(320, 180);
  EXPECT_EQ(hosttest::LastCursor(), MOUSE_CROSS);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const kestrune::LuxMeasurement model = ModelLux(doc.get(), Vector(0, 0, 600));
  ASSERT_EQ(model.contributions.size(), 1u);
  const std::vector<std::string> lines = Lines(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  // The pitch is rounded: the picture is 3 m wide at the wall within a few millimetres.
  EXPECT_EQ(lines[0].substr(0, lines[0].rfind(" | ")), ExpectedLines(model)[0].substr(0, lines[0].rfind(" | ")));
  EXPECT_NE(lines[0].find("1.56 mm/px"), std::string::npos) << lines[0];
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("lux_meter_panel.png")));
  // The cross at the point, yellow; the panel's backdrop darkens the wall below and left.
  const hosttest::Pixel cross = hosttest::ViewPixel(bd, 320 + 6, 180);
  EXPECT_GT(cross.r, 200);
  EXPECT_GT(cross.g, 200);
  EXPECT_LT(cross.b, 80);
  const hosttest::Pixel panel = hosttest::ViewPixel(bd, 320 - 40, 180 + 34);
  const hosttest::Pixel beside = hosttest::ViewPixel(bd, 320 + 40, 180 + 34);
  EXPECT_LT(panel.r + panel.g + panel.b, (beside.r + beside.g + beside.b) / 2) << "the backdrop covers the wall";

  // The pitch switched off in the tool's settings leaves the pitch out.
  const auto rows = hosttest::ToolSettingRows(doc.get(), ID_LUX_METER_TOOL);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].label, "Show pixel pitch");
  ASSERT_TRUE(hosttest::EditToolSetting(doc.get(), ID_LUX_METER_TOOL, 1004, GeData(false)));
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(Lines(nullptr), ExpectedLines(model, false));

  // Off every surface (the view now looks past the wall's edge): the cross and panel go.
  hosttest::LookAt(bd, Vector(600, 0, 300), Vector(600, 0, 600));
  Hover(600, 180);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(hosttest::DisplayItemsOf(bd, nullptr).empty());

  // A click in empty space inserts nothing and records no step.
  const Int32 steps = doc->GetUndoStepCount();
  Click(600, 180);
  EXPECT_TRUE(Sondes().empty());
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
  hosttest::LookAt(bd, Vector(150, 60, 150), Vector(0, 0, 600));
  // A click on the wall drops one Sonde at the point, selected, in one step.
  Click(320, 180);
  ASSERT_EQ(Sondes().size(), 1u);
  BaseObject* sonde = Sondes()[0];
  EXPECT_NEAR((sonde->GetMg().off - Vector(0, 0, 600)).GetLength(), 0.0, 0.5);
  EXPECT_EQ(doc->GetActiveObjects(), std::vector<BaseObject*>{sonde});
  EXPECT_EQ(sonde->GetName().ToStdString(), "Sonde") << "named after its type, as a new object is";
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_TRUE(Sondes().empty());
}

TEST_F(LuxMeterSondeTest, SondeReadsTheModelAtItsPositionWithAndWithoutOcclusion) {
  doc->SetAction(ID_MODELING_MOVE);
  BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
  ASSERT_TRUE(sonde);
  doc->InsertObject(sonde, nullptr, nullptr);
  sonde->SetRelPos(Vector(40, 20, 600));  // on the wall: neither it nor its body blocks
  Evaluate();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(Lines(sonde).empty()) << "not selected, not shown";
  doc->SetActiveObject(sonde);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const kestrune::LuxMeasurement model = ModelLux(doc.get(), Vector(40, 20, 600));
  ASSERT_EQ(model.contributions.size(), 1u);
  const auto* node = sonde->GetNodeData<SondeGenerator>();
  ASSERT_EQ(node->Measure().Rows().size(), 1u);
  EXPECT_DOUBLE_EQ(node->Measure().Rows()[0].lux, model.contributions[0].lux);
  ASSERT_EQ(Lines(sonde).size(), 1u);
  EXPECT_EQ(Lines(sonde)[0].substr(0, Lines(sonde)[0].find(" | ")), FormatText("%.1f lux", model.totalLux));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("sonde_panel.png")));

  // Its body: the coarse probe mesh of 15 units with its tags.
  BaseObject* body = sonde->GetCache();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->GetType(), Opolygon);
  EXPECT_NEAR(body->GetRad().GetLength(), 15.0 * 0.5 * std::sqrt(3.0), 6.0);
  EXPECT_TRUE(body->GetTag(Tphong) && body->GetTag(Tcompositing) && body->GetTag(Tdisplay));

  // A panel between the projector and the probe: left out with the test, counted without.
  AddQuad(doc.get(), "Panel", Vector(-100, -100, 300), Vector(-100, 100, 300), Vector(100, 100, 300),
          Vector(100, -100, 300));
  Evaluate();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(Lines(sonde), std::vector<std::string>{"No projector lights this point"});
  sonde->SetParameter(DescID(SONDE_OCCLUSION), GeData(false), DESCFLAGS_SET::NONE);
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_EQ(node->Measure().Rows().size(), 1u);
  EXPECT_DOUBLE_EQ(node->Measure().TotalLux(), model.totalLux);

  // Switches: no body gives an empty Null and the readout stays; always-show works unselected.
  sonde->SetParameter(DescID(SONDE_BODY), GeData(false), DESCFLAGS_SET::NONE);
  sonde->SetParameter(DescID(SONDE_ALWAYS_SHOW), GeData(true), DESCFLAGS_SET::NONE);
  doc->SetActiveObject(nullptr);
  Evaluate();
  ASSERT_TRUE(sonde->GetCache());
  EXPECT_EQ(sonde->GetCache()->GetType(), Onull);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(Lines(sonde).size(), 1u);
  // In a view that is not the active one, nothing is drawn.
  BaseDraw* second = hosttest::AddView(doc.get());
  hosttest::SetViewSize(second, 320, 180);
  hosttest::LookAt(second, Vector(150, 60, 150), Vector(0, 0, 600));
  ASSERT_TRUE(hosttest::DrawView(second));
  std::vector<std::string> other;
  for (const auto& item : hosttest::DisplayItemsOf(second, sonde))
    if (item.kind == hosttest::DisplayItem::TEXT) other.push_back(item.text);
  EXPECT_TRUE(other.empty());
}

// Many probes showing their readouts: all of them test their rays in one scene of the
// document, and colliders are made only for the few bodies a ray passes near, not for
// every body by every probe.
TEST_F(LuxMeterSondeTest, ManySondesShareOneSceneAndMakeFewColliders) {
  doc->SetAction(ID_MODELING_MOVE);
  constexpr int kProbes = 100;
  std::vector<BaseObject*> probes;
  for (int i = 0; i < kProbes; ++i) {
    BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
    ASSERT_TRUE(sonde);
    doc->InsertObject(sonde, nullptr, nullptr);
    sonde->SetRelPos(Vector(-135.0 + 30.0 * (i % 10), -75.0 + 15.0 * (i / 10), 600));
    sonde->SetParameter(DescID(SONDE_ALWAYS_SHOW), GeData(true), DESCFLAGS_SET::NONE);
    probes.push_back(sonde);
  }
  Evaluate();
  const UInt64 scenes = LuxSceneMeasure::SceneBuilds();
  const Int64 colliders = hosttest::RayColliderBuilds();
  ASSERT_TRUE(hosttest::DrawView(bd));
  const lux::OccluderScene* shared = probes[0]->GetNodeData<SondeGenerator>()->Measure().Scene();
  ASSERT_TRUE(shared);
  for (BaseObject* sonde : probes) {
    const LuxSceneMeasure& m = sonde->GetNodeData<SondeGenerator>()->Measure();
    EXPECT_EQ(m.Scene(), shared);
    ASSERT_EQ(m.Rows().size(), 1u) << "each probe is lit, neither its own body nor the others' blocking it";
  }
  // The bodies, the wall and the projector's own meshes.
  EXPECT_GT(probes[0]->GetNodeData<SondeGenerator>()->Measure().OccluderCount(), size_t(kProbes));
  EXPECT_LE(LuxSceneMeasure::SceneBuilds() - scenes, 1u);
  EXPECT_LT(hosttest::RayColliderBuilds() - colliders, 50) << "not one per body and probe";
  // Drawn again with nothing changed: nothing is built.
  const UInt64 scenesAfter = LuxSceneMeasure::SceneBuilds();
  const Int64 collidersAfter = hosttest::RayColliderBuilds();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(LuxSceneMeasure::SceneBuilds(), scenesAfter);
  EXPECT_EQ(hosttest::RayColliderBuilds(), collidersAfter);
}

// Probes drawn in one view draw check the document once between them, not once each
// (which grows with the square of their number), and still read what a probe measuring
// on its own reads, also after a change made between two draws without an evaluation.
TEST_F(LuxMeterSondeTest, SondesOfOneDrawWalkTheDocumentOnceAndReadAsAloneAfterChanges) {
  doc->SetAction(ID_MODELING_MOVE);
  constexpr int kProbes = 60;
  std::vector<BaseObject*> probes;
  for (int i = 0; i < kProbes; ++i) {
    BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
    ASSERT_TRUE(sonde);
    doc->InsertObject(sonde, nullptr, nullptr);
    sonde->SetRelPos(Vector(-135.0 + 30.0 * (i % 10), -75.0 + 25.0 * (i / 10), 600));
    sonde->SetParameter(DescID(SONDE_ALWAYS_SHOW), GeData(true), DESCFLAGS_SET::NONE);
    probes.push_back(sonde);
  }
  PolygonObject* panel = AddQuad(doc.get(), "Panel", Vector(-100, -100, 300), Vector(-100, 100, 300),
                                 Vector(0, 100, 300), Vector(0, -100, 300));
  Evaluate();
  // What each probe reads measuring alone, every time walking the document.
  const auto alone = [&](BaseObject* sonde) {
    LuxSceneMeasure m;
    m.MeasureAt(doc.get(), sonde->GetMg().off, true, sonde);
    return m.Rows();
  };
  const auto expectAsAlone = [&](const char* when, size_t wantLit) {
    size_t lit = 0;
    for (BaseObject* sonde : probes) {
      const std::vector<LuxMeasureRow>& rows = sonde->GetNodeData<SondeGenerator>()->Measure().Rows();
      EXPECT_EQ(rows, alone(sonde)) << when << ": " << sonde->GetName().ToStdString();
      lit += !rows.empty();
    }
    EXPECT_EQ(lit, wantLit) << when;
  };

  const UInt64 walks = LuxSceneMeasure::DocumentWalks();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_LE(LuxSceneMeasure::DocumentWalks() - walks, 4u) << "not one walk or two per probe";
  expectAsAlone("panel in front of the left half", size_t(kProbes) / 2);

  // Moved out of the light and drawn again with no evaluation between.
  panel->SetRelPos(Vector(0, 5000, 0));
  const UInt64 walksAgain = LuxSceneMeasure::DocumentWalks();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_LE(LuxSceneMeasure::DocumentWalks() - walksAgain, 4u);
  expectAsAlone("panel moved away", size_t(kProbes));

  // The projector switched off between draws: no probe is lit.
  BaseObject* projector = nullptr;
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
    if (op->GetType() == ID_PROJECTOR_GENERATOR) projector = op;
  ASSERT_TRUE(projector);
  projector->SetDeformMode(false);
  ASSERT_TRUE(hosttest::DrawView(bd));
  expectAsAlone("projector off", 0);
}

// A probe's body is built once and kept over passes while the probe's data is as it was;
// a change of its switches builds it anew.
TEST_F(LuxMeterSondeTest, SondeKeepsItsBodyWhileItsDataIsUnchanged) {
  BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
  ASSERT_TRUE(sonde);
  doc->InsertObject(sonde, nullptr, nullptr);
  Evaluate();
  BaseObject* body = sonde->GetCache();
  ASSERT_TRUE(body);
  ASSERT_EQ(body->GetType(), Opolygon);
  const Int32 polygons = static_cast<PolygonObject*>(body)->GetPolygonCount();
  EXPECT_GT(polygons, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(sonde->GetCache(), body) << "an unchanged probe was built again";
  // Moving it changes no data: the body stays.
  sonde->SetRelPos(Vector(10, 20, 30));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(sonde->GetCache(), body);
  sonde->SetParameter(DescID(SONDE_BODY), GeData(false), DESCFLAGS_SET::NONE);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(sonde->GetCache());
  EXPECT_EQ(sonde->GetCache()->GetType(), Onull);
  sonde->SetParameter(DescID(SONDE_BODY), GeData(true), DESCFLAGS_SET::NONE);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(sonde->GetCache());
  EXPECT_EQ(sonde->GetCache()->GetType(), Opolygon);
  EXPECT_EQ(static_cast<PolygonObject*>(sonde->GetCache())->GetPolygonCount(), polygons);
}

TEST_F(LuxMeterSondeTest, SondeSavedWithoutItsReadoutSwitchesShowsThemAllWhenLoaded) {
  BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
  doc->InsertObject(sonde, nullptr, nullptr);
  sonde->SetName(String("Probe"));
  for (Int32 id : {SONDE_SHOW_LUX, SONDE_SHOW_DISTANCE, SONDE_SHOW_PITCH}) sonde->GetDataInstance()->RemoveData(id);
  const auto file = folder.path() / "probe.bws";
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(file.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  String error;
  bwtest::DocPtr loaded(LoadDocument(Filename(file.string().c_str()), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_TRUE(loaded) << error.ToStdString();
  BaseObject* probe = loaded->SearchObject(String("Probe"));
  ASSERT_TRUE(probe);
  for (Int32 id : {SONDE_SHOW_LUX, SONDE_SHOW_DISTANCE, SONDE_SHOW_PITCH})
    EXPECT_TRUE(probe->GetDataInstance()->GetBool(id, false)) << id;
  EXPECT_TRUE(probe->GetDataInstance()->GetBool(SONDE_OCCLUSION)) << "kept as saved";
}

} // namespace
} // namespace luxtest
