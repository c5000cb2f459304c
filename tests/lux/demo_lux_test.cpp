// The demo hall's light: its Sondes read what the illuminance model gives for their
// points, with and without a panel in a beam; the Lux Meter over the same point lists the
// same projectors and total; and the host program shows the tool's panel, drops a Sonde
// and draws the heat map from its command line.
#include "plugin_fixture.h"

#include "host_run.h"
#include "host_testing_view.h"
#include "lux/luma_map.h"
#include "lux/lux_measure.h"
#include "lux/lux_survey.h"
#include "lux/sonde_generator.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_settings.h"
#include "test_meshes.h"

#include <cinema/basedraw.h>
#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/polygon.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;

[[maybe_unused]] const bool g_updateServerOffline = setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1) == 0;

class DemoLuxTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    ASSERT_TRUE(RegisterLuxMeterTool());
    ASSERT_TRUE(RegisterLumaMapVideoPost());
    String error;
    doc.reset(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    SetActiveDocument(doc.get());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    bd = doc->GetActiveBaseDraw();
    hosttest::SetViewSize(bd, 640, 360);
  }
  void TearDown() override {
    SetActiveDocument(nullptr);
    doc.reset();
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
    hosttest::PumpMainThread();
  }
  // What the illuminance model gives the point for the scene's emitting projectors, those
  // named in `blocked` left out.
  kestrune::LuxMeasurement Model(const Vector& cm, const std::vector<std::string>& blocked = {}) {
    LuxSceneSources lights;
    LuxCollectSources(doc->GetFirstObject(), lights);
    return kestrune::MeasureIlluminance(lights.sources, {cm.x * 0.01, cm.y * 0.01, cm.z * 0.01},
                                        [&](std::uint64_t i, const auto&, const auto&) {
                                          const std::string n = lights.objects[size_t(i)]->GetName().ToStdString();
                                          return std::find(blocked.begin(), blocked.end(), n) != blocked.end();
                                        });
  }
  void ExpectSame(const std::vector<LuxMeasureRow>& rows, double total, const kestrune::LuxMeasurement& m) {
    LuxSceneSources lights;
    LuxCollectSources(doc->GetFirstObject(), lights);
    ASSERT_EQ(rows.size(), m.contributions.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].name, lights.objects[size_t(m.contributions[i].index)]->GetName().ToStdString());
      EXPECT_DOUBLE_EQ(rows[i].lux, m.contributions[i].lux);
    }
    EXPECT_DOUBLE_EQ(total, m.totalLux);
  }
  // The front blend's Sonde without its body, so that a view ray meets the wall at the
  // probe's own point, the view looking at it; its node.
  void LookAtTheBlendSonde(const SondeGenerator*& node) {
    BaseObject* blend = doc->SearchObject(String("Sonde Front Blend"));
    ASSERT_TRUE(blend);
    blend->SetParameter(DescID(SONDE_BODY), GeData(false), DESCFLAGS_SET::NONE);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    hosttest::LookAt(bd, Vector(-220, 240, 1100), blend->GetMg().off);
    ASSERT_TRUE(hosttest::DrawView(bd));
    node = blend->GetNodeData<SondeGenerator>();
  }
  // The Lux Meter's lines with the pointer at the view's middle pixel.
  void HoverLuxMeterAtTheMiddle(std::vector<std::string>& lines) {
    doc->SetAction(ID_LUX_METER_TOOL);
    hosttest::InputSample move;
    move.x = 320;
    move.y = 180;
    hosttest::ScriptInput({move});
    hosttest::PlayInput();
    ASSERT_TRUE(hosttest::DrawView(bd));
    lines = ToolLines();
  }
  std::vector<std::string> ToolLines() {
    std::vector<std::string> out;
    for (const auto& item : hosttest::DisplayItemsOf(bd, nullptr))
      if (item.kind == hosttest::DisplayItem::TEXT) out.push_back(item.text);
    return out;
  }

  bwtest::ScratchFolder folder{"demo_lux"};
  bwtest::DocPtr doc;
  BaseDraw* bd = nullptr;
};

TEST_F(DemoLuxTest, SondesReadTheModelsLuxOccludedAndNot) {
  BaseObject* blend = doc->SearchObject(String("Sonde Front Blend"));
  BaseObject* side = doc->SearchObject(String("Sonde Side Wall"));
  ASSERT_TRUE(blend && side);
  const Vector at = blend->GetMg().off;
  // The blend of the left and centre pictures: both light it.
  const kestrune::LuxMeasurement model = Model(at);
  ASSERT_EQ(model.contributions.size(), 2u);
  // The planning run's survey reads the same.
  const auto survey = LuxSurveySondes(doc.get());
  ASSERT_EQ(survey.size(), 2u);
  EXPECT_EQ(survey[0].name, "Sonde Front Blend");
  ExpectSame(survey[0].rows, survey[0].totalLux, model);
  hosttest::LookAt(bd, Vector(-220, 240, 1100), at);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto* node = blend->GetNodeData<SondeGenerator>();
  ExpectSame(node->Measure().Rows(), node->Measure().TotalLux(), model);
  ASSERT_TRUE(hosttest::SaveViewPng(bd, std::string(BW_TEST_OUTPUT_DIR) + "/demo_sonde_front_blend.png"));

  // The side wall's probe: the stack alone.
  doc->SetActiveObject(side);
  hosttest::LookAt(bd, Vector(-300, 200, 400), side->GetMg().off);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto* sideNode = side->GetNodeData<SondeGenerator>();
  ExpectSame(sideNode->Measure().Rows(), sideNode->Measure().TotalLux(), Model(side->GetMg().off));
  ASSERT_EQ(sideNode->Measure().Rows().size(), 1u);
  EXPECT_EQ(sideNode->Measure().Rows()[0].name, "Side Stack");

  // A banner hung in the centre projector's beam, clear of the left one's light to the probe.
  PolygonObject* banner = PolygonObject::Alloc(4, 1);
  Vector* p = banner->GetPointW();
  p[0] = Vector(-160, 200, 1200), p[1] = Vector(-160, 280, 1200), p[2] = Vector(-60, 280, 1200),
  p[3] = Vector(-60, 200, 1200);
  banner->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  banner->SetName(String("Banner"));
  doc->InsertObject(banner, nullptr, nullptr);
  doc->SetActiveObject(nullptr);
  hosttest::LookAt(bd, Vector(-220, 240, 1100), at);
  ASSERT_TRUE(hosttest::DrawView(bd));
  ExpectSame(node->Measure().Rows(), node->Measure().TotalLux(), Model(at, {"Front Centre"}));
  blend->SetParameter(DescID(SONDE_OCCLUSION), GeData(false), DESCFLAGS_SET::NONE);
  ASSERT_TRUE(hosttest::DrawView(bd));
  ExpectSame(node->Measure().Rows(), node->Measure().TotalLux(), model);
}

// The survey's lit area is the union of the images on a surface: on the front wall three
// 5.20 x 2.925 m pictures with two 0.80 m blends (14.00 x 2.925 m), on the side wall the
// stack's 4.80 x 3.00 m picture. Its lux adds the images, so lit area times average is the
// light the images bring: each image's lux times its area, summed.
TEST_F(DemoLuxTest, SurveyLitAreasAreTheImagesAndKeepTheirLight) {
  const auto figures = LuxSurveySurfaces(doc.get());
  const auto find = [&](const std::string& name) {
    for (const LuxSurfaceFigures& f : figures)
      if (f.name == name) return f;
    ADD_FAILURE() << "no surface " << name;
    return LuxSurfaceFigures{};
  };
  const double height = 5.20 * 9 / 16;
  struct Case {
    const char* surface;
    double lit, overlap;  // m2
    std::vector<std::string> projectors;
  };
  for (const Case& c : {Case{"Front Wall", 14.00 * height, 2 * 0.80 * height, {"Front Left", "Front Centre", "Front Right"}},
                        Case{"Side Wall", 4.80 * 3.00, 0.0, {"Side Stack"}}}) {
    SCOPED_TRACE(c.surface);
    const LuxSurfaceFigures f = find(c.surface);
    EXPECT_NEAR(f.litArea, c.lit, c.lit * 0.005);
    EXPECT_NEAR(f.overlapArea, c.overlap, 0.02);
    double flux = 0.0;  // lm
    for (const std::string& name : c.projectors) {
      BaseObject* op = doc->SearchObject(String(name.c_str()));
      ASSERT_TRUE(op && op->GetDataInstance()) << name;
      const ProjectorSettings s = ReadSettings(*op->GetDataInstance());
      flux += s.illuminance * s.imageWidth * s.imageHeight * 1e-4;
    }
    EXPECT_NEAR(f.meanLux * f.litArea, flux, flux * 0.01);
    if (c.overlap > 0.0) {
      // Under one image the lux is about one image's; in a blend about two images' added.
      EXPECT_GT(f.overlapMinLux, 1.8 * f.singleMinLux);
      EXPECT_LT(f.singleMaxLux, 1.2 * f.singleMinLux);
    }
  }
}

// A planning run's surveys share one scene: a survey in it finds no mesh's faces that an
// earlier one found, and reads the figures a survey with a scene of its own reads.
TEST_F(DemoLuxTest, SurveysInOneSceneFindEachMeshsFacesOnce) {
  const std::vector<LuxSurfaceFigures> alone = LuxSurveySurfaces(doc.get());
  LuxSurveyScene scene;
  const UInt64 before = LuxMeshFaces::Found();
  const std::vector<LuxSurfaceFigures> first = LuxSurveySurfaces(doc.get(), scene);
  const UInt64 found = LuxMeshFaces::Found() - before;
  EXPECT_GE(found, 3u) << "the front wall, the side wall and the floor";
  const std::vector<LuxSurfaceFigures> again = LuxSurveySurfaces(doc.get(), scene);
  EXPECT_EQ(LuxMeshFaces::Found() - before, found) << "a mesh's faces were found again";
  for (const std::vector<LuxSurfaceFigures>* figures : {&first, &again}) {
    ASSERT_EQ(figures->size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
      SCOPED_TRACE(alone[i].name);
      EXPECT_EQ((*figures)[i].name, alone[i].name);
      EXPECT_EQ((*figures)[i].litArea, alone[i].litArea);
      EXPECT_EQ((*figures)[i].meanLux, alone[i].meanLux);
    }
  }
}

// A 40 x 300 x 40 cm column standing on the floor half way between the Side Stack's lens
// (x = -2.44 m, 2.098 m up, z = 4.00 m) and the side wall's face (x = -7.00 m), centred
// on the beam's axis. Its face towards the lens, 2.08 m from it, casts the shadow's sides
// from the lens's centre, as the picture's checks and the render cast them: 20 cm is
// 0.20 x 4.56 / 2.08 m on the wall each side, over the picture's whole 3.00 m height
// (the column reaches past the beam at both ends): 2.631 m2, to the sampling's
// resolution. That is what the side wall's lit area loses.
TEST_F(DemoLuxTest, AColumnsShadowIsWhatTheSideWallLoses) {
  const auto sideWall = [](const std::vector<LuxSurfaceFigures>& figures) {
    for (const LuxSurfaceFigures& f : figures)
      if (f.name == "Side Wall") return f;
    ADD_FAILURE() << "no side wall";
    return LuxSurfaceFigures{};
  };
  const LuxSurfaceFigures bare = sideWall(LuxSurveySurfaces(doc.get()));
  BaseObject* column = BaseObject::Alloc(Ocube);
  ASSERT_NE(column, nullptr);
  column->SetName(String("Column"));
  column->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(40, 300, 40));
  column->SetRelPos(Vector(-472, 150, 400));
  doc->InsertObject(column, nullptr, nullptr);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  const LuxSurfaceFigures shaded = sideWall(LuxSurveySurfaces(doc.get()));
  const double shadow = bare.litArea - shaded.litArea;
  EXPECT_NEAR(shadow, 2 * 0.20 * 4.56 / 2.08 * 3.00, 2 * 3.00 * 0.003125);
  std::printf("column's shadow on the side wall: %.4f m2; lit %.4f m2 without it, %.4f m2 with it\n", shadow,
              bare.litArea, shaded.litArea);
}

// The figures of one surface of a survey; a failure where it has none.
LuxSurfaceFigures SurfaceNamed(const std::vector<LuxSurfaceFigures>& figures, const std::string& name) {
  for (const LuxSurfaceFigures& f : figures)
    if (f.name == name) return f;
  ADD_FAILURE() << "no surface " << name;
  return LuxSurfaceFigures{};
}

// The lit figures of two surveys of one surface agree, to a square centimetre and a
// hundredth of a lux.
void ExpectSameLight(const LuxSurfaceFigures& got, const LuxSurfaceFigures& want) {
  EXPECT_NEAR(got.litArea, want.litArea, 1e-4);
  EXPECT_NEAR(got.overlapArea, want.overlapArea, 1e-4);
  EXPECT_NEAR(got.meanLux, want.meanLux, 0.01);
  EXPECT_NEAR(got.singleMinLux, want.singleMinLux, 0.01);
  EXPECT_NEAR(got.singleMaxLux, want.singleMaxLux, 0.01);
  EXPECT_NEAR(got.overlapMinLux, want.overlapMinLux, 0.01);
  EXPECT_NEAR(got.overlapMaxLux, want.overlapMaxLux, 0.01);
  EXPECT_EQ(got.litBy, want.litBy);
}

// The front wall stretched to 100 km and to 20,000 km each way, its pictures where they
// were: the survey reads them as it reads them on the 14 x 4 m wall, cell for cell. The
// side stack's beam, which the side wall stops, meets the stretched wall's plane metres
// past the hall's corner and on out to the wall's end; sampled on the grid of the front
// pictures, that reach made the cells half a metre and more across, so that the blend
// read 7.33 m2 and, at 20,000 km, no picture was met at all.
TEST_F(DemoLuxTest, AWallKilometresWideIsReadWhereItsPicturesAre) {
  auto* wall = static_cast<PolygonObject*>(doc->SearchObject(String("Front Wall")));
  ASSERT_TRUE(wall && wall->GetType() == Opolygon);
  const std::vector<Vector> flat(wall->GetPointR(), wall->GetPointR() + wall->GetPointCount());
  const std::vector<LuxSurfaceFigures> before = LuxSurveySurfaces(doc.get());
  const LuxSurfaceFigures front = SurfaceNamed(before, "Front Wall");
  ASSERT_NEAR(front.litArea, 40.95, 0.01);
  ASSERT_NEAR(front.overlapArea, 4.68, 0.01);
  for (const double metres : {1e5, 2e7}) {
    SCOPED_TRACE(metres);
    Vector* p = wall->GetPointW();
    for (size_t i = 0; i < flat.size(); ++i)
      p[i] = Vector(flat[i].x / 700.0 * metres * 50.0, flat[i].y / 200.0 * metres * 50.0, flat[i].z);
    wall->Message(MSG_UPDATE);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const std::vector<LuxSurfaceFigures> after = LuxSurveySurfaces(doc.get());
    const LuxSurfaceFigures wide = SurfaceNamed(after, "Front Wall");
    // Its two faces and the four 10 cm sides round them.
    EXPECT_NEAR(wide.area, 2.0 * metres * metres + 4.0 * metres * 0.1, metres * metres * 1e-9);
    ExpectSameLight(wide, front);
    ExpectSameLight(SurfaceNamed(after, "Side Wall"), SurfaceNamed(before, "Side Wall"));
  }
}

// The front wall moved half a kilometre back and made a kilometre across: the three front
// pictures land on it 60 times their throw away, each some 300 m wide at a quarter of a
// lux. Dim as it is, that light lands, and the wall is lit by all three.
TEST_F(DemoLuxTest, AWallFarPastThePicturesIsLitByTheirFaintLight) {
  auto* wall = static_cast<PolygonObject*>(doc->SearchObject(String("Front Wall")));
  ASSERT_TRUE(wall && wall->GetType() == Opolygon);
  Vector* p = wall->GetPointW();
  for (Int32 i = 0; i < wall->GetPointCount(); ++i)
    p[i] = Vector(p[i].x / 700.0 * 5e4, p[i].y / 200.0 * 5e4, p[i].z + 5e4);
  wall->Message(MSG_UPDATE);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  const LuxSurfaceFigures far = SurfaceNamed(LuxSurveySurfaces(doc.get()), "Front Wall");
  EXPECT_GT(far.litArea, 5e4);
  EXPECT_GT(far.singleMinLux, 0.1);
  EXPECT_LT(far.singleMaxLux, 0.5);
  std::vector<std::string> by;
  for (const BaseObject* op : far.litBy) by.push_back(op->GetName().ToStdString());
  std::sort(by.begin(), by.end());
  EXPECT_EQ(by, (std::vector<std::string>{"Front Centre", "Front Left", "Front Right"}));
}

// A parametric box before the front lenses, its face 4.32 m from Front Centre's lens
// plane (z 12.00 m), 20 m across and then 10 km to 10 million km: its points stand as far
// from its own centre as it is large. Each size reads as the 20 m box does: every
// projector's lens stands free of it, a ray from Front Centre's lens along its axis meets
// it as far off, and its lit figures are the same. A float collider placed the far
// boxes' face, and the lenses with it, hundreds of metres off: no light left any lens
// from 10^10 m on, and at 10^8 m the face read 5.12 m away.
TEST_F(DemoLuxTest, ABoxKilometresAcrossIsMetWhereItsFaceIs) {
  BaseObject* centre = doc->SearchObject(String("Front Centre"));
  ASSERT_TRUE(centre);
  ProjectorConeData cone;
  ASSERT_TRUE(ProjectorGetConeData(centre, cone));
  BaseObject* box = BaseObject::Alloc(Ocube);
  ASSERT_NE(box, nullptr);
  box->SetName(String("Big box"));
  doc->InsertObject(box, nullptr, nullptr);
  struct Reading {
    LuxSurfaceFigures lit;
    double distance = -1.0;
  };
  const auto read = [&](double size) {
    box->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(size, size, size));
    box->SetDirty(DIRTYFLAGS::DATA);
    box->SetRelPos(Vector(0.0, 240.0, 1200.0 + size / 2.0));
    Reading r;
    if (!doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) {
      ADD_FAILURE() << "not evaluated";
      return r;
    }
    LuxSceneSources lights;
    LuxCollectSources(doc->GetFirstObject(), lights);
    EXPECT_EQ(lights.objects.size(), 4u);
    LuxSceneMeasure measure;
    for (size_t i = 0; i < lights.objects.size(); ++i) {
      const LuxSceneRayHit on =
          measure.LensSurface(doc.get(), Centimetres(lights.sources[i].transform.GetPosition()), lights.objects[i]);
      EXPECT_FALSE(on.hit) << lights.objects[i]->GetName().ToStdString() << "'s lens lies on "
                           << (on.named ? on.named->GetName().ToStdString() : std::string("?"));
    }
    const LuxSceneRayHit ahead = measure.CastLightRay(doc.get(), cone.position, -cone.axisZ, centre);
    EXPECT_TRUE(ahead.hit && ahead.named == box);
    if (ahead.hit) r.distance = ahead.distance;
    r.lit = SurfaceNamed(LuxSurveySurfaces(doc.get()), "Big box");
    return r;
  };
  const Reading near = read(2000.0);
  ASSERT_GT(near.distance, 400.0);
  ASSERT_GT(near.lit.litArea, 10.0);
  for (const double size : {1e6, 1e8, 1e10, 1e12}) {
    SCOPED_TRACE(size);
    const Reading far = read(size);
    EXPECT_NEAR(far.distance, near.distance, 0.01);
    ExpectSameLight(far.lit, near.lit);
  }
}

// A triangle over the front pictures, its near side 14 m across at y = 4 m on the wall's
// face (z = 16 m) and its third corner (F, F) reaching 10^7 to 10^17 cm off: lying on the
// wall, or leaning out from it by a millimetre a metre (lying on it, the sheet, first in
// the document, takes the light that lands on both). However far that corner reaches,
// the wall and the sheet read the lit areas and the light they read with it 10^9 cm off,
// where its sides cross the pictures within microns of a farther one's (nearer, they cross
// them millimetres aside): to the sampling's resolution, as a grid laid over a face that
// large lies where its plane's numbers put it, to centimetres, and the sheet's long side
// falls on its rows another way (0.02 m2, 15 lm).
// Met from the far corner, the sheet lying on the wall lay centimetres off its plane and
// shaded it (10^15: the wall lit 25.44 m2 of 40.95); sampled from its centre, 3 x 10^16 cm
// away, and weighed by its sides' sums, it read 29.16 m2 lit of 7.03 x 10^15 m2 (10^17).
TEST_F(DemoLuxTest, ASheetOverThePicturesReachingFarAwayReadsAsANearOneDoes) {
  PolygonObject* sheet = PolygonObject::Alloc(3, 1);
  ASSERT_NE(sheet, nullptr);
  sheet->SetName(String("Sheet"));
  sheet->GetPolygonW()[0] = CPolygon(0, 1, 2, 2);
  doc->InsertObject(sheet, nullptr, nullptr);
  struct Reading {
    LuxSurfaceFigures wall, sheet;
  };
  const auto read = [&](double reach, double lean) {
    Vector* p = sheet->GetPointW();
    p[0] = Vector(-reach, -reach, 1600.0 - lean * (400.0 + reach));
    p[1] = Vector(700.0, 400.0, 1600.0);
    p[2] = Vector(-700.0, 400.0, 1600.0);
    sheet->Message(MSG_UPDATE);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    return Reading{SurfaceNamed(figures, "Front Wall"), SurfaceNamed(figures, "Sheet")};
  };
  struct Case {
    const char* name;
    double lean;            // cm out from the wall per cm down
    double wallLit, sheetLit;  // m2, with the corner 10^9 cm off
  };
  for (const Case& c : {Case{"lying on the wall", 0.0, 4.69, 36.27}, Case{"leaning out", 0.001, 4.67, 36.26}}) {
    SCOPED_TRACE(c.name);
    const Reading near = read(1e9, c.lean);
    ASSERT_NEAR(near.wall.litArea, c.wallLit, 0.01);
    ASSERT_NEAR(near.sheet.litArea, c.sheetLit, 0.01);
    for (const double reach : {1e7, 1e11, 1e13, 1e15, 1e16, 1e17}) {
      SCOPED_TRACE(reach);
      const Reading far = read(reach, c.lean);
      // Its face's area: 14 m times the height to the far corner, halved, on its plane.
      const double area = 700.0 * (400.0 + reach) * std::sqrt(1.0 + c.lean * c.lean) * 1e-4;
      EXPECT_NEAR(far.sheet.area, area, area * 1e-12);
      for (const auto& [got, want] : {std::pair{far.wall, near.wall}, std::pair{far.sheet, near.sheet}}) {
        SCOPED_TRACE(got.name);
        EXPECT_NEAR(got.litArea, want.litArea, 0.02);
        EXPECT_NEAR(got.overlapArea, want.overlapArea, 0.02);
        EXPECT_NEAR(got.meanLux * got.litArea, want.meanLux * want.litArea, 15.0);
      }
    }
  }
}

// A quad crossing itself over the front pictures, 10 cm before the wall: its sides from
// the far corner (-F, -F) to (7 m, 4 m) and from (-7 m, 4 m) to the far corner (F, -F)
// cross below the pictures, F from 10^7 to 10^17 cm. Rays meet it as two triangles, which
// overlap past its waist; whatever it does not catch lands on the wall behind it: the two
// receive all the front projectors' light, however far its corners reach. Read by its
// outline, the quad counted none of the light its triangles' overlap stopped.
TEST_F(DemoLuxTest, AQuadCrossingItselfOverThePicturesLetsNoLightGo) {
  PolygonObject* sheet = PolygonObject::Alloc(4, 1);
  ASSERT_NE(sheet, nullptr);
  sheet->SetName(String("Crossed"));
  sheet->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  doc->InsertObject(sheet, nullptr, nullptr);
  double sent = 0.0;  // lm
  for (const char* name : {"Front Left", "Front Centre", "Front Right"}) {
    const ProjectorSettings s = ReadSettings(*doc->SearchObject(String(name))->GetDataInstance());
    sent += s.illuminance * s.imageWidth * s.imageHeight * 1e-4;
  }
  for (const double reach : {1e7, 1e9, 1e13, 1e16, 1e17}) {
    SCOPED_TRACE(reach);
    Vector* p = sheet->GetPointW();
    p[0] = Vector(-reach, -reach, 1590.0);
    p[1] = Vector(700.0, 400.0, 1590.0);
    p[2] = Vector(-700.0, 400.0, 1590.0);
    p[3] = Vector(reach, -reach, 1590.0);
    sheet->Message(MSG_UPDATE);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    const LuxSurfaceFigures crossed = SurfaceNamed(figures, "Crossed"), wall = SurfaceNamed(figures, "Front Wall");
    EXPECT_GT(crossed.litArea, 30.0);
    EXPECT_NEAR(crossed.meanLux * crossed.litArea + wall.meanLux * wall.litArea, sent, 0.01 * sent);
  }
}

// Front Centre pitched 30 degrees down, aiming by its own rotation: its whole picture lands
// on the floor, some 3.7 to 6.9 m from the lens, met at 20 to 40 degrees. The floor
// receives the projector's 15,000 lm (to the sampling's 0.5 %), no more, though the lux
// square to the beam there runs to twice what the floor gets; and the projector's own beam
// gate, a frustum drawn from the lens's centre and narrower than the beam growing from the
// 16 cm lens short of the throw, keeps none of it off.
TEST_F(DemoLuxTest, APicturePitchedOntoTheFloorBringsItAllItsLightAndNoMore) {
  BaseObject* centre = doc->SearchObject(String("Front Centre"));
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetInt32(PROJ_FREE_TARGET, 1);
  const double a = 30.0 * M_PI / 180.0;
  Matrix m = centre->GetMg();
  m.v2 = Vector(0, std::cos(a), std::sin(a));
  m.v3 = Vector(0, -std::sin(a), std::cos(a));
  centre->SetMg(m);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  LuxSceneSources lights;
  LuxCollectSources(doc->GetFirstObject(), lights);
  double lumens = 0.0;
  for (size_t i = 0; i < lights.objects.size(); ++i)
    if (lights.objects[i] == centre) lumens = lights.sources[i].lumens;
  EXPECT_NEAR(lumens, 15000.0, 1.0);
  for (const LuxSurfaceFigures& f : LuxSurveySurfaces(doc.get())) {
    SCOPED_TRACE(f.name);
    if (f.name == "Floor") {
      EXPECT_NEAR(f.meanLux * f.litArea, lumens, 0.005 * lumens);
      EXPECT_GT(f.maxLux, 2.0 * f.minLux);
    }
    if (f.name == "Front Wall") {
      EXPECT_NEAR(f.litArea, 2 * 5.20 * 5.20 * 9 / 16, 0.01);
    }
  }
}

// What a projector's picture brings the front wall with the hall's other projectors
// switched off (their casings still stand where they are): the wall's light in the lux lines, and, from a reference apart from the
// survey, the projector's lumens times the share of its beam across the wall's plane (z =
// 16 m, square to the beam, where its lux is even) whose rays from the lens's centre land
// on the wall first: a grid of rays every 2 cm, first hit per ray, as the picture's checks
// cast them.
struct WallLight {
  double received = 0.0;  // lm, the lux lines'
  double sent = 0.0;      // lm
  double share = 0.0;     // of the beam, the reference's
};

WallLight FrontWallLightOf(BaseDocument* doc, const std::string& name) {
  WallLight out;
  for (const char* other : {"Front Left", "Front Centre", "Front Right", "Side Stack"})
    if (other != name) doc->SearchObject(String(other))->GetDataInstance()->SetBool(BW_SWITCH_ACTIVE, false);
  EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  for (const LuxSurfaceFigures& f : LuxSurveySurfaces(doc))
    if (f.name == "Front Wall") out.received = f.meanLux * f.litArea;
  LuxSceneSources lights;
  LuxCollectSources(doc->GetFirstObject(), lights);
  EXPECT_EQ(lights.objects.size(), 1u);
  if (lights.objects.size() != 1u) return out;
  const kestrune::PreparedBeam beam(lights.sources[0]);
  out.sent = beam.numbers().lumens;
  const kestrune::Vector3D l = kestrune::LensOf(beam);
  const Vector lens(l.x * 100.0, l.y * 100.0, l.z * 100.0);
  const BaseObject* wall = doc->SearchObject(String("Front Wall"));
  LuxSceneMeasure measure;
  const LuxSceneMeasure::SceneHold hold(measure);
  int in = 0, landed = 0;
  for (double x = -699.0; x < 700.0; x += 2.0)
    for (double y = -199.0; y < 700.0; y += 2.0) {
      const Vector p(x, y, 1600.0);
      double lux = 0.0, distance = 0.0;
      if (!kestrune::IlluminanceAtPoint(beam, {p.x * 0.01, p.y * 0.01, p.z * 0.01}, lux, distance)) continue;
      ++in;
      const LuxSceneRayHit hit = measure.CastLightRay(doc, lens, (p - lens).GetNormalized(), lights.objects[0]);
      if (hit.hit && hit.named == wall && (hit.point - p).GetLength() < 1.0) ++landed;
    }
  out.share = in > 0 ? double(landed) / in : 0.0;
  return out;
}

// A copy of Front Centre ("Backup") 2 m behind it on its axis, aiming by its own rotation,
// Front Centre switched off: Front Centre's casing stands close before Backup's lens and
// shades 58.8 % of its picture; 35.6 % lands on the wall and the rest passes over it. The
// lux lines give the wall Backup's lumens times the share the rays from its lens's centre
// land there, as the checks and the render shade it, to 1 % of what it sends: a shadow
// cast along rays that leave the whole lens is narrower close to it (the wall took 54.5 %).
// Front Centre in a custom frame 3 m deep, its bars 3 cm thick: the frame's front stands
// ahead of the lens and shades two bands of its picture, about 20 %; the lux lines lose
// them as the checks and the render do.
TEST_F(DemoLuxTest, TheLuxLinesShadeAsTheChecksDoNearTheLens) {
  struct Case {
    const char* name;
    std::function<void(BaseDocument*)> change;
    const char* projector;
    double lo, hi;  // the share on the wall, by hand
  };
  const Case cases[] = {
      {"a machine 2 m before the lens",
       [](BaseDocument* d) {
         BaseObject* centre = d->SearchObject(String("Front Centre"));
         BaseObject* backup = static_cast<BaseObject*>(centre->GetClone(COPYFLAGS::NONE, nullptr));
         backup->SetName(String("Backup"));
         backup->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
         d->InsertObject(backup, nullptr, centre);
         Matrix m = centre->GetMg();
         m.off = Vector(0, 240, 568);
         backup->SetMg(m);
       },
       "Backup", 0.34, 0.38},
      {"its own frame 3 m deep",
       [](BaseDocument* d) {
         BaseContainer* bc = d->SearchObject(String("Front Centre"))->GetDataInstance();
         bc->SetInt32(PROJ_FRAME_CHOICE, FRAME_CHOICE_CUSTOM);
         bc->SetFloat(PROJ_FRAME_WIDTH, 74.4);
         bc->SetFloat(PROJ_FRAME_HEIGHT, 29.4);
         bc->SetFloat(PROJ_FRAME_DEPTH, 300.0);
         bc->SetFloat(PROJ_FRAME_BAR, 3.0);
       },
       "Front Centre", 0.75, 0.85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String error;
    doc.reset(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    SetActiveDocument(doc.get());
    c.change(doc.get());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const WallLight w = FrontWallLightOf(doc.get(), c.projector);
    EXPECT_NEAR(w.sent, 15000.0, 1.0);
    EXPECT_GT(w.share, c.lo);
    EXPECT_LT(w.share, c.hi);
    EXPECT_NEAR(w.received, w.sent * w.share, 0.01 * w.sent);
    std::printf("%s: the wall receives %.0f lm of %.0f, the rays land %.2f %% there\n", c.name, w.received, w.sent,
                100.0 * w.share);
  }
}

TEST_F(DemoLuxTest, LuxMeterListsTheSameProjectorsAndTotalAsTheSonde) {
  const SondeGenerator* node = nullptr;
  ASSERT_NO_FATAL_FAILURE(LookAtTheBlendSonde(node));
  const std::vector<LuxMeasureRow> sondeRows = node->Measure().Rows();
  ASSERT_EQ(sondeRows.size(), 2u);

  std::vector<std::string> lines;
  ASSERT_NO_FATAL_FAILURE(HoverLuxMeterAtTheMiddle(lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], FormatText("Total: %.1f lux (2 projectors)", node->Measure().TotalLux()));
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find(" | ")), FormatText("%.1f lux", sondeRows[i].lux));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, std::string(BW_TEST_OUTPUT_DIR) + "/demo_lux_meter.png"));
}

TEST_F(DemoLuxTest, HeatMapOfTheHallShowsTheBlendBrighter) {
  BaseVideoPost* vp = BaseVideoPost::Alloc(ID_LUMA_MAP_VIDEOPOST);
  doc->GetActiveRenderData()->InsertVideoPostLast(vp);
  vp->SetParameter(DescID(LUMAMAP_OCCLUSION), GeData(true), DESCFLAGS_SET::NONE);
  vp->SetParameter(DescID(LUMAMAP_OPACITY), GeData(1.0), DESCFLAGS_SET::NONE);
  vp->SetParameter(DescID(LUMAMAP_AUTO_RANGE), GeData(false), DESCFLAGS_SET::NONE);
  // One picture's lux is the range's middle: green; the blends, twice as bright, red.
  const double single = Model(Vector(0, 240, 1600)).totalLux;
  vp->SetParameter(DescID(LUMAMAP_MAX_LUX), GeData(2.0 * single), DESCFLAGS_SET::NONE);
  hosttest::LookAt(bd, Vector(-220, 240, 400), Vector(-220, 240, 1600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, std::string(BW_TEST_OUTPUT_DIR) + "/demo_heat_map.png"));
  const auto at = [&](const Vector& p) {
    const Vector s = bd->WS(p);
    const hosttest::Pixel px = hosttest::ViewPixel(bd, Int32(s.x), Int32(s.y));
    return Vector(px.r, px.g, px.b) / 255.0;
  };
  const auto near = [](const Vector& a, const Vector& b) { return (a - b).GetLength() < 0.03; };
  EXPECT_TRUE(near(at(Vector(-60, 240, 1600)), Vector(0.1, 0.85, 0.2))) << "one picture";
  EXPECT_TRUE(near(at(Vector(-200, 340, 1600)), Vector(1, 0.1, 0.05))) << "the blend, two pictures";
}

// Front Left with its generator off sends no light: the Sonde at the front blend, the
// planning run's reading of it and the Lux Meter over it list Front Centre alone, at what
// it gave with Front Left on; the survey's front wall is lit from Front Centre's left
// edge (x -2.60 m) to the wall's end (7.00 m), 9.60 x 2.925 m; and the heat map leaves
// Front Left's own part of the wall (x -6.00 m) the colour it has without the map, and
// shows the blend (x -2.00 m) as one picture.
TEST_F(DemoLuxTest, AProjectorWithItsGeneratorOffLightsNothing) {
  BaseObject* left = doc->SearchObject(String("Front Left"));
  ASSERT_TRUE(left);
  const SondeGenerator* node = nullptr;
  ASSERT_NO_FATAL_FAILURE(LookAtTheBlendSonde(node));
  const Vector at = doc->SearchObject(String("Sonde Front Blend"))->GetMg().off;
  ASSERT_EQ(node->Measure().Rows().size(), 2u);
  double centreLux = 0.0;
  for (const LuxMeasureRow& row : node->Measure().Rows())
    if (row.name == "Front Centre") centreLux = row.lux;
  ASSERT_GT(centreLux, 0.0);

  left->SetDeformMode(false);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  hosttest::LookAt(bd, Vector(-220, 240, 1100), at);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const std::vector<LuxMeasureRow> rows = node->Measure().Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Front Centre");
  EXPECT_DOUBLE_EQ(rows[0].lux, centreLux);
  EXPECT_DOUBLE_EQ(node->Measure().TotalLux(), centreLux);
  const auto survey = LuxSurveySondes(doc.get());
  ASSERT_EQ(survey.size(), 2u);
  ASSERT_EQ(survey[0].rows.size(), 1u);
  EXPECT_EQ(survey[0].rows[0].name, "Front Centre");
  EXPECT_DOUBLE_EQ(survey[0].totalLux, centreLux);

  std::vector<std::string> lines;
  ASSERT_NO_FATAL_FAILURE(HoverLuxMeterAtTheMiddle(lines));
  // One projector: its line alone, no total.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" | ")), FormatText("%.1f lux", centreLux));
  doc->SetAction(ID_MODELING_MOVE);

  for (const LuxSurfaceFigures& f : LuxSurveySurfaces(doc.get()))
    if (f.name == "Front Wall") {
      EXPECT_NEAR(f.litArea, 9.60 * 2.925, 0.01);
    }

  // The wall's own colour in Front Left's part, without the heat map.
  const Vector own(-600, 240, 1600);
  hosttest::LookAt(bd, Vector(-220, 240, 400), Vector(-220, 240, 1600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto pixel = [&](const Vector& p) {
    const Vector s = bd->WS(p);
    const hosttest::Pixel px = hosttest::ViewPixel(bd, Int32(s.x), Int32(s.y));
    return Vector(px.r, px.g, px.b) / 255.0;
  };
  const Vector bare = pixel(own);
  BaseVideoPost* vp = BaseVideoPost::Alloc(ID_LUMA_MAP_VIDEOPOST);
  doc->GetActiveRenderData()->InsertVideoPostLast(vp);
  vp->SetParameter(DescID(LUMAMAP_OCCLUSION), GeData(true), DESCFLAGS_SET::NONE);
  vp->SetParameter(DescID(LUMAMAP_OPACITY), GeData(1.0), DESCFLAGS_SET::NONE);
  vp->SetParameter(DescID(LUMAMAP_AUTO_RANGE), GeData(false), DESCFLAGS_SET::NONE);
  vp->SetParameter(DescID(LUMAMAP_MAX_LUX), GeData(2.0 * Model(Vector(0, 240, 1600)).totalLux), DESCFLAGS_SET::NONE);
  hosttest::LookAt(bd, Vector(-220, 240, 400), Vector(-220, 240, 1600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, std::string(BW_TEST_OUTPUT_DIR) + "/demo_heat_map_generator_off.png"));
  const auto near = [](const Vector& a, const Vector& b) { return (a - b).GetLength() < 0.03; };
  EXPECT_TRUE(near(pixel(own), bare)) << "Front Left's part, unlit";
  EXPECT_TRUE(near(pixel(Vector(-200, 340, 1600)), Vector(0.1, 0.85, 0.2))) << "the blend, one picture";
}

// ---- the host program ----

using bwtest::HostRun;

HostRun Host(const std::string& args) {
  const std::string prefs = std::string(BW_TEST_OUTPUT_DIR) + "/lux_host_" + std::to_string(::getpid()) + ".bwp";
  HostRun r = bwtest::RunHostProgram(BWHOST_RUN,
                                     "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + prefs +
                                         "\" --time-limit 60 " + args,
                                     std::string(BW_TEST_OUTPUT_DIR) + "/lux_host");
  std::remove(prefs.c_str());
  return r;
}

// Once the demo hall has settled, evaluating and drawing it again asks for nothing more:
// no change event, no redraw, no job, no timer. A pass that changes nothing schedules
// nothing, or the host would never idle.
TEST_F(DemoLuxTest, ASettledHallSchedulesNoEvaluationNorRedraw) {
  ASSERT_TRUE(bd);
  ASSERT_TRUE(hosttest::DrawView(bd));
  // What the load left to do is done within a few rounds.
  bool settled = false;
  for (int round = 0; round < 8 && !settled; ++round) {
    const int events = hosttest::EventAddCount(), redraws = hosttest::DrawViewsCount();
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const int jobs = hosttest::PumpMainThread();
    ASSERT_TRUE(hosttest::DrawView(bd));
    const int drawJobs = hosttest::PumpMainThread();
    settled = jobs == 0 && drawJobs == 0 && hosttest::PendingJobs() == 0 &&
              hosttest::EventAddCount() == events && hosttest::DrawViewsCount() == redraws;
  }
  ASSERT_TRUE(settled) << "the hall never settled";
  const int events = hosttest::EventAddCount(), redraws = hosttest::DrawViewsCount();
  const int timers = hosttest::PendingTimers();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_EQ(hosttest::PendingJobs(), 0) << "a pass over a settled scene queued work, round " << round;
    EXPECT_EQ(hosttest::PumpMainThread(), 0) << round;
    ASSERT_TRUE(hosttest::DrawView(bd));
    EXPECT_EQ(hosttest::PendingJobs(), 0) << "a draw of a settled scene queued work, round " << round;
    EXPECT_EQ(hosttest::PumpMainThread(), 0) << round;
  }
  EXPECT_EQ(hosttest::EventAddCount(), events) << "evaluations asked for";
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws) << "redraws asked for";
  EXPECT_EQ(hosttest::PendingTimers(), timers);
}

TEST_F(DemoLuxTest, HostProgramDrivesTheLuxMeterAndDropsASonde) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/demo_lux_meter_host";
  const std::string saved = folder.path().string() + "/with_sonde.bws";
  fs::remove_all(dir);
  const HostRun r = Host("--scene \"" + kDemo.string() + "\" --tool 1069640 --hover \"320,200\" --view-png \"" + dir +
                         "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("hover at 320, 200 (cursor 4)"), std::string::npos) << r.out;
  // The cross at the pointer is yellow in the written view (its arms run along the
  // world's axes, within 8 pixels of the point), and the panel darkens the view below
  // and left of it.
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(Filename(String(dir + "/view-0.png"))), IMAGERESULT::OK);
  int yellow = 0;
  for (Int32 y = 192; y <= 208; ++y)
    for (Int32 x = 312; x <= 328; ++x) {
      UInt16 pr = 0, pg = 0, pb = 0;
      bmp->GetPixel(x, y, &pr, &pg, &pb);
      yellow += pr > 200 && pg > 200 && pb < 80;
    }
  UInt16 pr = 0, pg = 0, pb = 0;
  bmp->GetPixel(300 - 40, 200 + 40, &pr, &pg, &pb);
  BaseBitmap::Free(bmp);
  EXPECT_GE(yellow, 6);
  EXPECT_LT(pr + pg + pb, 3 * 60) << "the panel's backdrop";

  const HostRun c = Host("--scene \"" + kDemo.string() + "\" --tool 1069640 --click \"320,200\" --save-scene \"" + saved +
                         "\"");
  ASSERT_EQ(c.status, 0) << c.err;
  String error;
  bwtest::DocPtr again(LoadDocument(Filename(saved.c_str()), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_TRUE(again) << error.ToStdString();
  int sondes = 0;
  for (BaseObject* op = again->GetFirstObject(); op; op = op->GetNext()) sondes += op->GetType() == ID_SONDE;
  EXPECT_EQ(sondes, 3) << "the two of the hall and the one dropped";
}

// The hall with a Luma Map in its render settings, drawn by the host program: the front
// wall's pictures and blends carry the scale's colours, and the legend stands at the
// view's lower left.
TEST_F(DemoLuxTest, HostProgramDrawsTheHeatMap) {
  BaseVideoPost* vp = BaseVideoPost::Alloc(ID_LUMA_MAP_VIDEOPOST);
  doc->GetActiveRenderData()->InsertVideoPostLast(vp);
  vp->SetParameter(DescID(LUMAMAP_OPACITY), GeData(1.0), DESCFLAGS_SET::NONE);
  const std::string scene = folder.path().string() + "/hall_with_luma_map.bws";
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(scene.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/demo_heat_map_host";
  fs::remove_all(dir);
  const HostRun r = Host("--scene \"" + scene + "\" --view-png \"" + dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(Filename(String(dir + "/view-0.png"))), IMAGERESULT::OK);
  const auto colour = [&](Int32 x, Int32 y) {
    UInt16 pr = 0, pg = 0, pb = 0;
    bmp->GetPixel(x, y, &pr, &pg, &pb);
    return Vector(pr, pg, pb) / 255.0;
  };
  // With the automatic range the blends (twice one picture's lux) are the top: red; one
  // picture alone is the middle: green.
  int red = 0, green = 0;
  for (Int32 y = 0; y < bmp->GetBh(); y += 2)
    for (Int32 x = 0; x < bmp->GetBw(); x += 2) {
      const Vector c = colour(x, y);
      red += (c - Vector(1, 0.1, 0.05)).GetLength() < 0.05;
      green += (c - Vector(0.1, 0.85, 0.2)).GetLength() < 0.05;
    }
  EXPECT_GT(green, 4 * red) << "the pictures are wider than their blends";
  EXPECT_GT(red, 20);
  // The legend's bar: red at its top, deep blue at its bottom (480-high view, scale 1).
  const double barH = std::clamp(0.35 * 480, 60.0, 160.0), height = barH + 32;
  const double y0 = 12 + (480 - 20 - height - 12);
  EXPECT_LT((colour(18 + 7, Int32(y0 + 24 + 1)) - Vector(1, 0.1, 0.05)).GetLength(), 0.1);
  EXPECT_LT((colour(18 + 7, Int32(y0 + 24 + barH - 1)) - Vector(0.02, 0.02, 0.25)).GetLength(), 0.1);
  BaseBitmap::Free(bmp);
}

// Light that finds its way between the triangles of a soup stops on the plane the soup
// stands for, for the Sondes and the heat map as for the lux lines. Behind the mesh,
// before the Front Wall, each point of a grid reads what it reads behind the same mesh
// connected (nothing), and the heat map's test finds every lens hidden from the wall
// there; a Sonde where a crack of either soup let light through names the mesh as what
// keeps the light off. So too where a shelf of the same soup reaches back to the wall, its
// box holding the points behind the sheet: the sheet's bumps are not theirs.
TEST_F(DemoLuxTest, BehindATriangleSoupTheSondesAndTheHeatMapReadAsBehindTheMeshConnected) {
  struct Row {
    const char* name;
    bool soup, eitherWay, shelf;
  };
  const Row rows[] = {{"connected", false, false, false},
                      {"connected either way", false, true, false},
                      {"soup", true, false, false},
                      {"soup either way", true, true, false},
                      {"soup with a shelf", true, false, true},
                      {"soup either way with a shelf", true, true, true}};
  const Vector cracks[] = {Vector(-695.0, 328.9, 1590.0), Vector(-695.0, 123.5, 1590.0)};
  std::vector<double> connected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    String error;
    bwtest::DocPtr hall(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(hall) << error.ToStdString();
    SetActiveDocument(hall.get());
    hall->InsertObject(bwtest::TrianglesBeforeTheFrontWall(row.soup, row.eitherWay, row.shelf), nullptr, nullptr);
    for (size_t k = 0; k < std::size(cracks); ++k) {
      BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
      ASSERT_TRUE(sonde);
      sonde->SetName(String(("Behind " + std::to_string(k + 1)).c_str()));
      sonde->SetRelPos(cracks[k]);
      hall->InsertObject(sonde, nullptr, nullptr);
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(hall->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    LuxSceneSources lights;
    LuxCollectSources(hall->GetFirstObject(), lights);
    LuxSceneMeasure m;
    std::vector<double> read;
    int open = 0;
    for (double x = -695.0; x <= 695.0; x += 3.7)
      for (double y = 5.0; y <= 395.0; y += 7.9) {
        m.MeasureAt(hall.get(), Vector(x, y, 1590.0), true, nullptr);
        read.push_back(m.TotalLux());
        for (size_t i = 0; i < lights.objects.size(); ++i)
          open += !m.IsOccluded(hall.get(), Centimetres(lights.sources[i].transform.GetPosition()),
                                Vector(x, y, 1600.0), nullptr, lights.objects[i]);
      }
    EXPECT_EQ(open, 0);
    if (connected.empty()) {
      connected = read;
      EXPECT_EQ(std::count(read.begin(), read.end(), 0.0), std::ptrdiff_t(read.size()));
    }
    EXPECT_TRUE(read == connected);
    for (const LuxSondeFigures& f : LuxSurveySondes(hall.get())) {
      if (f.name.rfind("Behind ", 0) != 0) continue;
      SCOPED_TRACE(f.name);
      EXPECT_EQ(f.totalLux, 0.0);
      EXPECT_EQ(f.blockers.size(), 1u);
      if (!f.blockers.empty()) {
        EXPECT_EQ(f.blockers[0]->GetName().ToStdString(), "Triangles");
      }
    }
    SetActiveDocument(doc.get());
  }
}

} // namespace
