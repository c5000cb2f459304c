// A small catalogue of projector models and lenses whose ranges the optics cases need,
// and a document holding Custom Projectors whose containers the cases set as a user would.
#pragma once

#include "plugin_fixture.h"

#include "host_testing_view.h"

#include "optics/gadget_data.h"
#include "settings/projector_manager_state.h"
#include "optics/projector_optics.h"
#include "settings/projector_params.h"

#include "ProjectorDatabase.h"
#include "ProjectorDatabaseWriter.h"

#include <cstdio>
#include <map>

namespace opticstest {

using namespace cinema;
namespace fs = std::filesystem;

struct Lens {
  const char* name;
  double min, max;
};

// Model ids and lens ids as the catalogue numbered them.
struct Catalogue {
  int brand = 0;
  int twoZooms = 0;     // lenses 1.2-2.0 (default) and 2.5-4.0
  int zoomAndFixed = 0; // lenses 1.5-3.0 (default) and a fixed 0.8
  int gapModel = 0;     // lenses 1.0-1.5 (default) and 2.0-3.0
  int single = 0;       // one lens 1.0-1.2
  int formulas = 0;     // one lens 1.0-2.0 with throw formulas by distance and width
  int reach = 0;        // one lens 1.2-2.0 with an octagon reach, losses 10 % and 20 %
  int noLens = 0;       // no relations at all
  int offsetZooms = 0;  // lenses 1.2-2.0 (default, centred) and 2.5-4.0 (off centre, 25 % loss)
  std::map<std::string, int> lens;
  int frame = 0;        // a half frame accessory of the reach model
  int gaps = 0;         // no lens; ANSI lumens, eco lumens, eco power and chip length not given
};

inline std::string OctagonJson(double rx, double ry, double cut) {
  // Symmetric about the centre: half width rx, half height ry, corners cut by cut.
  const double pts[8][2] = {{-rx + cut, -ry}, {rx - cut, -ry}, {rx, -ry + cut}, {rx, ry - cut},
                            {rx - cut, ry},   {-rx + cut, ry}, {-rx, ry - cut}, {-rx, -ry + cut}};
  std::string s = "[";
  for (int i = 0; i < 8; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s{\"x\":%.9f,\"y\":%.9f}", i ? "," : "", pts[i][0], pts[i][1]);
    s += buf;
  }
  return s + "]";
}

inline Catalogue MakeCatalogue(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(fs::path(BW_DEV_DB_DIR) / "projectors.db", path, fs::copy_options::overwrite_existing);
  kestrune::ProjectorDatabaseWriter writer(path);
  std::string error;
  EXPECT_TRUE(writer.Open(&error)) << error;
  Catalogue c;
  c.brand = writer.AddBrand("Acme", &error);
  EXPECT_TRUE(writer.UpsertLookup("ChipTechnology", 412, "DLP", &error)) << error;
  EXPECT_TRUE(writer.UpsertLookup("LampType", 413, "Laser", &error)) << error;
  const int zoomType = writer.GetOrCreateLookup("LensType", "Zoom", &error);
  EXPECT_GT(zoomType, 0) << error;
  EXPECT_TRUE(writer.UpsertLookup("FrameType", 2, "Half frame", &error)) << error;

  auto projector = [&](const char* label, int w, int h) {
    kestrune::ProjectorRecord r;
    r.Label = label;
    r.Ref = std::string(label) + "-R";
    r.IdBrand = c.brand;
    r.MatrixH = w;
    r.MatrixV = h;
    r.LumensNormalISO = 6000;
    r.LumensNormalANSI = 5500;
    const int id = writer.AddProjector(r, &error);
    EXPECT_GT(id, 0) << error;
    return id;
  };
  auto lens = [&](const char* label) {
    kestrune::LensRecord r;
    r.Label = label;
    r.Ref = std::string(label) + "-R";
    r.IdLensType = zoomType;
    r.MinFValue = 1.8;
    r.MaxFValue = 2.4;
    const int id = writer.AddLens(r, &error);
    EXPECT_GT(id, 0) << error;
    c.lens[label] = id;
    return id;
  };
  auto relate = [&](int model, int lensId, double min, double max, bool isDefault, int priority = 0,
                    kestrune::RelationRecord extra = {}) {
    kestrune::RelationRecord r = std::move(extra);
    r.IdProjector = model;
    r.IdLens = lensId;
    r.CommercialRatioMin = min;
    r.CommercialRatioMax = max;
    r.IsDefault = isDefault;
    r.PriorityLensesRange = priority;
    EXPECT_TRUE(writer.AddOrReplaceRelation(r, &error)) << error;
  };

  c.twoZooms = projector("TwoZooms", 1920, 1080);
  relate(c.twoZooms, lens("Z12"), 1.2, 2.0, true);
  relate(c.twoZooms, lens("Z25"), 2.5, 4.0, false);

  c.zoomAndFixed = projector("ZoomAndFixed", 1920, 1080);
  relate(c.zoomAndFixed, lens("Z15"), 1.5, 3.0, true);
  relate(c.zoomAndFixed, lens("F08"), 0.8, 0.8, false);

  c.gapModel = projector("Gap", 1920, 1080);
  relate(c.gapModel, lens("Z10"), 1.0, 1.5, true);
  relate(c.gapModel, lens("Z20"), 2.0, 3.0, false);

  c.single = projector("Single", 1920, 1080);
  relate(c.single, lens("Z1012"), 1.0, 1.2, true);

  c.formulas = projector("Formulas", 1920, 1080);
  {
    kestrune::RelationRecord r;
    r.FormulaRatioLWL = "L/4";     // 1.5 at 6 m
    r.FormulaRatioLTL = "L/3";     // 2.0 at 6 m
    r.FormulaRatioLWSW = "SW/2";
    r.FormulaRatioLTSW = "2,5*SW";
    relate(c.formulas, lens("FZ"), 1.0, 2.0, true, 0, r);
  }

  {
    kestrune::ProjectorRecord r;
    r.Label = "Reach";
    r.Ref = "RCH-1";
    r.IdBrand = c.brand;
    r.MatrixH = 1920;
    r.MatrixV = 1080;
    r.LumensNormalISO = 6000;
    r.LumensNormalANSI = 5500;
    r.LumensEcoISO = 4500;
    r.LumensEcoANSI = 4200;
    r.HasQuadPixelDrive = true;
    r.StackMaxWNF = 2;
    r.StackHeightWNF = 0.42;
    r.Weight = 25;
    r.PowerNormal220 = 600;
    r.PowerEco220 = 450;
    r.PowerStrike220 = 900;
    r.Width = 0.5;
    r.Height = 0.2;
    r.Depth = 0.6;
    r.IdChipTechnology = "x412y";
    r.IdLampType = "no digits";
    r.ChipSizeD = 0.67;
    r.ChipSizeL = 0.47;
    r.RefreshRate = 60;
    r.ContrastRatio = 10000;
    r.VInclination = 0;
    r.HInclination = 360;
    c.reach = writer.AddProjector(r, &error);
    EXPECT_GT(c.reach, 0) << error;
    // Catalogues hand some ids out as text with more than the digits.
    EXPECT_TRUE(writer.ExecuteRaw(("UPDATE Projectors SET IdChipTechnology = 'x412y', IdLampType = 'none' "
                                   "WHERE IdProjector = " + std::to_string(c.reach) + ";").c_str(), &error))
        << error;
    kestrune::RelationRecord rel;
    // Reaches half an image width and a third of an image height beyond the picture.
    rel.ImageCirclePolygon = OctagonJson(1.0, 0.5625 / 2 + 0.3, 0.05);
    rel.LuminosityLossW = 10;
    rel.LuminosityLossT = 20;
    rel.CenterLensX = 0.02;
    rel.CenterLensY = -0.05;
    relate(c.reach, lens("RZ"), 1.2, 2.0, true, 0, rel);
    kestrune::AccessoryRecord a;
    a.Label = "Rig frame";
    a.Weight = 12;
    c.frame = writer.AddAccessory(a, &error);
    EXPECT_GT(c.frame, 0) << error;
    EXPECT_TRUE(writer.AddOrReplaceProjectorAccessory({c.reach, c.frame}, &error)) << error;
    kestrune::AccessoryFrameRecord f;
    f.IdAccessory = c.frame;
    f.IdFrameType = 2;
    f.StackMaxTableMount = 3;
    f.StackMaxCeilingMount = 2;
    f.StackHeight = 0.45;
    EXPECT_TRUE(writer.UpsertAccessoryFrame(f, &error)) << error;
  }

  c.noLens = projector("NoLens", 1920, 1200);

  c.offsetZooms = projector("OffsetZooms", 1920, 1080);
  relate(c.offsetZooms, lens("OZ12"), 1.2, 2.0, true);
  {
    kestrune::RelationRecord r;
    r.CenterLensX = 0.04;
    r.CenterLensY = -0.03;
    r.LuminosityLossW = 25;
    r.LuminosityLossT = 25;
    relate(c.offsetZooms, lens("OZ25"), 2.5, 4.0, false, 0, r);
  }
  {
    kestrune::ProjectorRecord r;
    r.Label = "Gaps";
    r.IdBrand = c.brand;
    r.MatrixH = 1920;
    r.MatrixV = 1080;
    r.LumensNormalISO = 7000;
    r.PowerNormal220 = 1320;
    r.PowerStrike220 = 920;
    r.ChipSizeD = 0.67;
    c.gaps = writer.AddProjector(r, &error);
    EXPECT_GT(c.gaps, 0) << error;
  }
  writer.Close();
  return c;
}

// A host with the projector object, the gadget records and the catalogue above.
class OpticsTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::PumpMainThread();
    hosttest::ResetWorldPreferences();
    bwtest::RegisterDocumentPlugins();
    ASSERT_TRUE(RegisterGadgetDataTypes());
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath(folder.path());
    cat = MakeCatalogue(folder.path() / kDbRelPath);
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  void TearDown() override {
    doc.reset();
    hosttest::ResetWorldPreferences();
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }

public:
  BaseObject* Custom() { return bwtest::AddProjector(doc.get()); }
  BaseObject* Database(int model, int lens) {
    BaseObject* op = bwtest::AddProjector(doc.get());
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, model);
    bc->SetInt32(PROJ_LENS_ID, lens);
    return op;
  }
  static ProjectorGenerator* Node(BaseObject* op) { return op->GetNodeData<ProjectorGenerator>(); }
  static BaseContainer* Bc(BaseObject* op) { return op->GetDataInstance(); }
  static std::string Text(BaseObject* op, Int32 id) { return Bc(op)->GetString(id).GetUtf8(); }
  void Recompute(BaseObject* op, bool holdWidth = false) { Node(op)->RecalculateBasicOptics(op, nullptr, holdWidth); }
  // An aim point placed as the target handle leaves it, read as a scene file gives it.
  static void PlaceAimPoint(BaseObject* op, const Vector& point) {
    ProjectorPlacement p = Node(op)->GetPlacement();
    p.aimPoint = point;
    p.aimValid = true;
    ASSERT_TRUE(bwtest::LoadPlacement(op, p));
  }

  bwtest::ScratchFolder folder{"optics"};
  Catalogue cat;
  bwtest::DocPtr doc;
};

// The document active in a 640 x 360 view whose pointer a test scripts, with preferences
// saved to a file of the test's own.
class PointerTest : public OpticsTest {
protected:
  explicit PointerTest(const char* prefsName)
      : prefsFile(fs::path(BW_TEST_OUTPUT_DIR) / (std::string(prefsName) + "_" + std::to_string(::getpid()) + ".bwp")) {}
  void SetUp() override {
    OpticsTest::SetUp();
    fs::create_directories(prefsFile.parent_path());
    std::error_code ec;
    fs::remove(prefsFile, ec);
    hosttest::SetPreferencesFile(prefsFile.string());
    SetActiveDocument(doc.get());
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::SetViewSize(bd, 640, 360);
    hosttest::ScriptInput({});
  }
  void TearDown() override {
    hosttest::ScriptInput({});
    hosttest::SetDrawMilliseconds(0);
    SetActiveDocument(nullptr);
    OpticsTest::TearDown();
    hosttest::PumpMainThread();
    std::error_code ec;
    fs::remove(prefsFile, ec);
  }

  const fs::path prefsFile;
  BaseDraw* bd = nullptr;
};

} // namespace opticstest
