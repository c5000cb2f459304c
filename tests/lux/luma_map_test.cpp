// The luma map: its settings and colour lookup, the viewport heat map (grid, refinement,
// budgets, legend) and the render pass, as pictures with pixels at known lux.
#include "lux_fixture.h"
#include "ground/plugin_ids.h"

#include "lux/luma_map_overlay.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/gradient.h>

#include <cmath>
#include <limits>

namespace luxtest {
namespace {

// Drives the luma map from its stored settings through to finished pixels. The fixture appends a
// luma map video post to the document's active render data, and the tests edit that post and then
// observe the result in one of three ways: as settings read back, as overlay cells and pixels
// after a view draw, or as a rendered bitmap in the derived fixture. Scene, view and wall come
// from the shared base fixture, and most tests set up the lit wall before measuring it. The
// overlay shows an edit after the next draw, so DrawView has to stand between a Set and a look at
// the cells.
class LumaMapTest : public LuxTest {
protected:
  BaseVideoPost* AddLumaMap() {
    BaseVideoPost* vp = BaseVideoPost::Alloc(ID_LUMA_MAP_VIDEOPOST);
    EXPECT_TRUE(vp);
    doc->GetActiveRenderData()->InsertVideoPostLast(vp);
    return vp;
  }
  static void Set(BaseVideoPost* vp, Int32 id, const GeData& value) {
    vp->SetParameter(DescID(id), value, DESCFLAGS_SET::NONE);
  }
  // Looked up from the document at each call. What it returns describes the last draw, so a
  // reference kept across a DrawView shows the newer cells.
  LumaMapOverlay& Overlay() {
    LumaMapOverlay* o = ProjectorSceneHookLumaMap(doc.get());
    EXPECT_TRUE(o);
    return *o;
  }
  // The lux on the wall in front of the projector (flat across its picture).
  double WallLux() { return ModelLux(doc.get(), Vector(0, 0, 600)).totalLux; }
};

TEST_F(LumaMapTest, SettingsAreReadClampedAndTheTableFollowsTheGradient) {
  BaseVideoPost* vp = AddLumaMap();
  LumaMapSettings s;
  ASSERT_TRUE(LumaMapGetSettings(doc.get(), s));
  EXPECT_EQ(s.opacity, 0.8);
  EXPECT_FALSE(s.showUnlit);
  EXPECT_TRUE(s.showLegend && s.autoRange);
  EXPECT_EQ(s.minLux, 0.0);
  EXPECT_EQ(s.maxLux, 1000.0);
  EXPECT_EQ(s.cellSize, 10.0);
  EXPECT_EQ(s.edgeRefinement, 2);
  EXPECT_FALSE(s.occlusion);
  ASSERT_EQ(s.colourTable.size(), 256u);
  // The knots' colours at their places; in between, a blend of the neighbours.
  const struct { double t; Vector c; } knots[] = {{0.0, Vector(0.02, 0.02, 0.25)}, {0.25, Vector(0, 0.55, 0.95)},
                                                  {0.5, Vector(0.1, 0.85, 0.2)},   {0.75, Vector(1, 0.85, 0)},
                                                  {1.0, Vector(1, 0.1, 0.05)}};
  // The table has 256 entries, so a knot may fall between two of them: 0.25 x 255 = 63.75. Hence
  // the tolerance of 0.01 here, while the ends just below must match to 1e-9.
  for (const auto& k : knots) EXPECT_TRUE(Near(s.Sample(k.t), k.c, 0.01)) << k.t;
  EXPECT_TRUE(Near(s.Sample(-3), knots[0].c, 1e-9));
  EXPECT_TRUE(Near(s.Sample(7), knots[4].c, 1e-9));
  EXPECT_TRUE(Near(s.Sample(std::nan("")), knots[0].c, 1e-9)) << "no number counts as the low end";
  // Default-built settings have had no gradient read into them, and the lookup answers mid grey
  // instead of indexing a table.
  EXPECT_TRUE(Near(LumaMapSettings{}.Sample(0.7), Vector(0.5, 0.5, 0.5)));

  struct Case {
    Int32 id;
    GeData value;
    std::function<bool(const LumaMapSettings&)> holds;
  } cases[] = {
      {LUMAMAP_EDGE_REFINEMENT, GeData(Int32(7)), [](auto& r) { return r.edgeRefinement == 4; }},
      {LUMAMAP_EDGE_REFINEMENT, GeData(Int32(-2)), [](auto& r) { return r.edgeRefinement == 0; }},
      {LUMAMAP_CELL_SIZE, GeData(0.05), [](auto& r) { return r.cellSize == 0.2; }},
      {LUMAMAP_OPACITY, GeData(1.5), [](auto& r) { return r.opacity == 1.0; }},
      {LUMAMAP_OPACITY, GeData(std::nan("")), [](auto& r) { return r.opacity == 0.8; }},
      {LUMAMAP_MIN_LUX, GeData(-5.0), [](auto& r) { return r.minLux == 0.0; }},
      {LUMAMAP_MAX_LUX, GeData(-5.0), [](auto& r) { return r.maxLux == 0.0; }},
  };
  // The edits pile up on one video post. That gives the NaN case its meaning: the case before it
  // left the opacity reading 1.0, so 0.8 shows that a value that is no number falls back to the
  // default, neither clamped nor kept from the last reading.
  for (const Case& c : cases) {
    const UInt32 before = s.revision;
    Set(vp, c.id, c.value);
    ASSERT_TRUE(LumaMapGetSettings(doc.get(), s));
    EXPECT_TRUE(c.holds(s)) << c.id;
    EXPECT_NE(s.revision, before) << "every edit is a new revision";
  }

  // 2012 is editable only while the range is not automatic.
  const auto* data = vp->GetNodeData<LumaMapVideoPost>();
  // The range is still automatic at this point, as none of the cases above touched that switch.
  EXPECT_FALSE(data->GetDEnabling(vp, DescID(LUMAMAP_MAX_LUX), GeData(), DESCFLAGS_ENABLE::NONE, nullptr));
  Set(vp, LUMAMAP_AUTO_RANGE, GeData(false));
  EXPECT_TRUE(data->GetDEnabling(vp, DescID(LUMAMAP_MAX_LUX), GeData(), DESCFLAGS_ENABLE::NONE, nullptr));
  // These methods are not const while the node data was fetched as const, hence the casts. The
  // flag expected from GetRenderInfo asks the host to keep fragments for the pass.
  EXPECT_FALSE(const_cast<LumaMapVideoPost*>(data)->RenderEngineCheck(vp, 300001061));
  EXPECT_TRUE(const_cast<LumaMapVideoPost*>(data)->RenderEngineCheck(vp, 0));
  EXPECT_EQ(const_cast<LumaMapVideoPost*>(data)->GetRenderInfo(vp), VIDEOPOSTINFO_STOREFRAGMENTS);

  // Without a gradient the table stays grey and the settings are refused; switched off, too.
  vp->GetDataInstance()->RemoveData(LUMAMAP_GRADIENT);
  // The refused reading still writes to s: its table held the gradient's colours before this call
  // and answers grey afterwards. A caller that ignores the return value therefore gets grey, not
  // stale colours.
  EXPECT_FALSE(LumaMapGetSettings(doc.get(), s));
  EXPECT_TRUE(Near(s.Sample(0.3), Vector(0.5, 0.5, 0.5)));
  Set(vp, LUMAMAP_GRADIENT, LumaMapDefaultGradient());
  // Reading succeeds again here, so the refusal after the next step can come from the disabled bit
  // alone.
  EXPECT_TRUE(LumaMapGetSettings(doc.get(), s));
  vp->SetBit(BIT_VPDISABLED);
  EXPECT_FALSE(LumaMapGetSettings(doc.get(), s));
}

// Stored settings outside what the video post describes stay as their user stored them:
// the console notes them, the reading clamps them where they are used, and the scene saved
// again still holds them. Only a value that is no number at all is replaced.
TEST_F(LumaMapTest, StoredSettingsOutsideTheirRangeAreKeptAndReadClamped) {
  using Settings = std::function<bool(const LumaMapSettings&)>;
  // One scene to save and load. A null note is a check too: it means that no line of that kind may
  // appear in the console.
  struct Case {
    const char* what;
    std::vector<std::pair<Int32, GeData>> stored;
    Settings read;
    const char* kept;      // the note of the values kept, or null
    const char* replaced;  // the note of the values replaced, or null
  };
  // Reading clamps single values but does not sort the range: 500 / 20 is noted as out of order
  // and still read as 500 and 20, because the widening to one lux happens later, where colours are
  // worked out. A maximum equal to its minimum is not worth a note. Infinity cannot be clamped to
  // anything useful, so the default of 10 takes its place.
  const Case cases[] = {
      {"a cell of 1e-300", {{LUMAMAP_CELL_SIZE, GeData(1e-300)}}, [](auto& r) { return r.cellSize == 0.2; },
       "\"Luma Map\" Detail (cell size) (out of range)", nullptr},
      {"a refinement of 7", {{LUMAMAP_EDGE_REFINEMENT, GeData(Int32(7))}}, [](auto& r) { return r.edgeRefinement == 4; },
       "\"Luma Map\" Edge Refinement (out of range)", nullptr},
      {"a refinement of -5", {{LUMAMAP_EDGE_REFINEMENT, GeData(Int32(-5))}},
       [](auto& r) { return r.edgeRefinement == 0; }, "\"Luma Map\" Edge Refinement (out of range)", nullptr},
      {"an opacity of 1.5", {{LUMAMAP_OPACITY, GeData(1.5)}}, [](auto& r) { return r.opacity == 1.0; },
       "\"Luma Map\" Opacity (out of range)", nullptr},
      {"a minimum of -5", {{LUMAMAP_MIN_LUX, GeData(-5.0)}}, [](auto& r) { return r.minLux == 0.0; },
       "\"Luma Map\" Range minimum (out of range)", nullptr},
      {"a range 500 / 20", {{LUMAMAP_MIN_LUX, GeData(500.0)}, {LUMAMAP_MAX_LUX, GeData(20.0)}},
       [](auto& r) { return r.minLux == 500.0 && r.maxLux == 20.0; }, "\"Luma Map\" Range maximum (below Range minimum)", nullptr},
      {"a maximum equal to its minimum", {{LUMAMAP_MIN_LUX, GeData(300.0)}, {LUMAMAP_MAX_LUX, GeData(300.0)}},
       [](auto& r) { return r.minLux == 300.0 && r.maxLux == 300.0; }, nullptr, nullptr},
      {"a cell of infinity", {{LUMAMAP_CELL_SIZE, GeData(HUGE_VAL)}}, [](auto& r) { return r.cellSize == 10.0; },
       nullptr, "\"Luma Map\" Detail (cell size) (not a finite number)"},
  };
  bwtest::ScratchFolder scratch("luma_map_stored");
  const std::string file = (scratch.path() / "luma.bws").string();
  const std::string again = (scratch.path() / "luma_again.bws").string();
  const Int32 ids[] = {LUMAMAP_OPACITY, LUMAMAP_MIN_LUX, LUMAMAP_MAX_LUX, LUMAMAP_CELL_SIZE, LUMAMAP_EDGE_REFINEMENT};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (BaseVideoPost* old = doc->GetActiveRenderData()->GetFirstVideoPost()) BaseVideoPost::Free(old);
    // The loop above has emptied the render data, so this post is the first one there, and the
    // first one is what gets read back after loading.
    BaseVideoPost* vp = AddLumaMap();
    // The console notes quote the post's name, so the expected texts depend on it.
    vp->SetName(String("Luma Map"));
    // Written straight into the container, the way a scene file would carry the values, and not
    // through SetParameter.
    for (const auto& [id, value] : c.stored) vp->GetDataInstance()->SetData(id, value);
    ASSERT_TRUE(SaveDocument(doc.get(), Filename(file.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    // Cleared after saving and right before loading, so the notes found below belong to this load
    // and not to an earlier case.
    hosttest::ClearConsole();
    String error;
    bwtest::DocPtr loaded(LoadDocument(Filename(file.c_str()), SCENEFILTER::NONE, nullptr, &error));
    ASSERT_TRUE(loaded) << error.ToStdString();
    const BaseVideoPost* read = loaded->GetActiveRenderData()->GetFirstVideoPost();
    ASSERT_TRUE(read);
    // A replaced value no longer equals what was stored, so the comparison applies to the kept
    // ones.
    if (!c.replaced) {
      for (const auto& [id, value] : c.stored) EXPECT_EQ(*read->GetDataInstance()->GetDataPointer(id), value) << id;
    }
    LumaMapSettings s;
    ASSERT_TRUE(LumaMapGetSettings(loaded.get(), s));
    EXPECT_TRUE(c.read(s));
    std::string kept, replaced;
    // rfind with position 0 tests for a prefix. The prefix includes the file name and the count,
    // so the 500 / 20 case also proves that the pair counts as one value out of range, the
    // maximum, and not two.
    for (const std::string& line : hosttest::ConsoleTexts()) {
      if (line.rfind("Scene \"luma.bws\": kept 1 stored value out of range as stored: ", 0) == 0) kept = line;
      if (line.rfind("Scene \"luma.bws\": replaced ", 0) == 0) replaced = line;
    }
    // Compares presence in both directions: an expected note must be there and an unexpected one
    // must not.
    EXPECT_EQ(kept.empty(), !c.kept) << kept;
    if (c.kept) {
      EXPECT_NE(kept.find(c.kept), std::string::npos) << c.kept << " in " << kept;
    }
    EXPECT_EQ(replaced.empty(), !c.replaced) << replaced;
    if (c.replaced) {
      EXPECT_NE(replaced.find(c.replaced), std::string::npos) << c.replaced << " in " << replaced;
    }

    // Saved again and loaded: the same values.
    ASSERT_TRUE(SaveDocument(loaded.get(), Filename(again.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    bwtest::DocPtr reloaded(LoadDocument(Filename(again.c_str()), SCENEFILTER::NONE, nullptr, &error));
    ASSERT_TRUE(reloaded) << error.ToStdString();
    const BaseContainer* first = read->GetDataInstance();
    const BaseContainer* second = reloaded->GetActiveRenderData()->GetFirstVideoPost()->GetDataInstance();
    // Compared with the first load and not with the case's stored values, so the infinite cell
    // size is checked through its replacement. All five ids are compared, including those the case
    // did not set.
    for (Int32 id : ids) EXPECT_EQ(*second->GetDataPointer(id), *first->GetDataPointer(id)) << id;
  }
}

TEST_F(LumaMapTest, SampleBeamIsTheModelsBeamTest) {
  kestrune::ProjectorLightSource s;
  s.imageWidth = 3.0;
  s.aspect = 0.5625;
  s.throwDistance = 6.0;
  s.lumens = 1000.0;
  s.apertureSize = 0.1;
  // Picture size at the sampled distance: the part beyond the aperture grows with distance over
  // throw, here 6 / 6 = 1.0, and the aperture is added back. That gives w = 3.0 and h = 1.6875, so
  // 1000 lumens spread to about 197.5 lux. The half sizes are 1.5 and 0.84375, which puts (1.49,
  // 0.8) just inside and x = 1.6 outside.
  const double w = (3.0 - 0.1) * 1.0 + 0.1, h = (3.0 * 0.5625 - 0.1) * 1.0 + 0.1;
  struct Case {
    kestrune::Vector3D p;
    bool lit;
    double lux;
  } cases[] = {
      {{0, 0, -6}, true, 1000.0 / (w * h)},
      {{1.49, 0.8, -6}, true, 1000.0 / (w * h)},
      {{1.6, 0, -6}, false, 0.0},
      {{0, 0, 6}, false, 0.0},  // behind the lens
      {{0, 0, std::nan("")}, false, 0.0},
  };
  // Prepared once and asked about every point. The checks after the loop build a new one each
  // time, because the source has changed by then.
  const kestrune::PreparedBeam beam(s);
  for (const Case& c : cases) {
    const auto [lit, lux] = LumaMapSampleBeam(s, c.p);
    EXPECT_EQ(lit, c.lit);
    EXPECT_NEAR(lux, c.lux, 1e-9);
    // The beam made ready for a pass answers as the source does, to the bit.
    const auto [beamLit, beamLux] = LumaMapSampleBeam(beam, c.p);
    EXPECT_EQ(beamLit, lit);
    EXPECT_EQ(beamLux, lux);
  }
  s.throwDistance = 0;
  EXPECT_FALSE(LumaMapSampleBeam(s, {0, 0, -6}).first) << "a degenerate source lights nothing";
  EXPECT_FALSE(LumaMapSampleBeam(kestrune::PreparedBeam(s), {0, 0, -6}).first);
  // The throw is made valid again so that the infinite lumens are the sole reason for the next
  // refusal.
  s.throwDistance = 6.0;
  s.lumens = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(LumaMapSampleBeam(s, {0, 0, -6}).first) << "a figure that is no finite number";
  EXPECT_FALSE(LumaMapSampleBeam(kestrune::PreparedBeam(s), {0, 0, -6}).first);
}

TEST_F(LumaMapTest, OverlayGridFollowsCellSizeAndBudget) {
  LitWall();
  BaseVideoPost* vp = AddLumaMap();
  // A 400-unit square inside the picture's width, every cell kept, no refinement.
  wall->GetPointW()[0] = Vector(-200, -200, 600);
  wall->GetPointW()[1] = Vector(-200, 200, 600);
  wall->GetPointW()[2] = Vector(200, 200, 600);
  wall->GetPointW()[3] = Vector(200, -200, 600);
  // The points were written through a raw pointer, so the change is announced by hand for whatever
  // depends on the wall's geometry.
  wall->SetDirty(DIRTYFLAGS::DATA);
  Set(vp, LUMAMAP_SHOW_UNLIT, GeData(true));
  Set(vp, LUMAMAP_EDGE_REFINEMENT, GeData(Int32(0)));
  struct Case {
    double cellSize;
    bool occlusion;
    size_t cells;
  } cases[] = {{10, false, 40 * 40}, {10, true, 40 * 40}, {1, false, 64 * 64}, {1, true, 32 * 32}};
  // 400 / 10 gives 40 cells a side, with or without occlusion. 400 / 1 would give 400 a side, but
  // the grid stops at 64, or at 32 with occlusion. A coarser grid still covers the whole wall, so
  // the map must not count as partial.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cellSize << (c.occlusion ? " with occlusion" : ""));
    Set(vp, LUMAMAP_CELL_SIZE, GeData(c.cellSize));
    Set(vp, LUMAMAP_OCCLUSION, GeData(c.occlusion));
    ASSERT_TRUE(hosttest::DrawView(bd));
    EXPECT_EQ(Overlay().Cells().size(), c.cells);
    EXPECT_FALSE(Overlay().Partial());
  }
  // A draw with nothing changed rebuilds nothing.
  const UInt64 rebuilds = Overlay().Rebuilds();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(Overlay().Rebuilds(), rebuilds);
  // Moving the camera rebuilds nothing either; moving the wall does.
  hosttest::LookAt(bd, Vector(10, 10, 0), Vector(0, 0, 600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(Overlay().Rebuilds(), rebuilds);
  wall->SetRelPos(Vector(0, 0, 10));
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(Overlay().Rebuilds(), rebuilds + 1);
  // Switched off in the view: nothing kept.
  bd->SetParameter(DescID(VIEW_LUMA_MAP), GeData(false), DESCFLAGS_SET::NONE);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(Overlay().Cells().empty());
}

TEST_F(LumaMapTest, RefinementFollowsTheBeamEdgeAndShadowsStayDark) {
  LitWall();
  BaseVideoPost* vp = AddLumaMap();
  const double lux = WallLux();
  Set(vp, LUMAMAP_CELL_SIZE, GeData(50.0));
  // The lambda returns the cells by value. A reference would not do, since the second draw
  // replaces the cells and both results are compared afterwards.
  const auto cellsWith = [&](Int32 depth) {
    Set(vp, LUMAMAP_EDGE_REFINEMENT, GeData(depth));
    EXPECT_TRUE(hosttest::DrawView(bd));
    return Overlay().Cells();
  };
  // The 1000-unit wall in 50-unit cells: only lit cells are kept; the edge cells split.
  const auto plain = cellsWith(0);
  const auto refined = cellsWith(3);
  EXPECT_GT(plain.size(), 0u);
  // 1000 / 50 makes 20 cells a side, so 400 would mean that the whole wall was kept.
  EXPECT_LT(plain.size(), 20u * 20u) << "dark cells are not kept";
  EXPECT_GT(refined.size(), plain.size());
  double smallest = 1e9;
  // The distance between the first two corners is one side of the cell. Halving 50 three times
  // gives 50 / 8 = 6.25.
  for (const auto& c : refined) smallest = std::min(smallest, (c.corners[1].position - c.corners[0].position).GetLength());
  EXPECT_NEAR(smallest, 50.0 / 8.0, 1e-6) << "three halvings at the edge";
  // The light is read on the wall itself, though the cells float in front of it.
  size_t wrong = 0;
  // The light is flat across the picture, so a corner has either none or exactly the wall's lux. A
  // sample taken at the cell's own floating position, nearer the lens, would give a different
  // figure and be counted as wrong.
  for (const auto& c : refined)
    for (const auto& s : c.corners) wrong += !(s.lux == 0.0 || std::abs(s.lux - lux) < 1e-9 * lux);
  EXPECT_EQ(wrong, 0u);
  // Cells float just off the wall on the side that faces the projector.
  EXPECT_NEAR(refined[0].corners[0].position.z, 600.0 - 2.0, 1e-6);

  // A panel in the beam: with occlusion its shadow on the wall gets no light.
  AddQuad(doc.get(), "Panel", Vector(-50, -50, 300), Vector(-50, 50, 300), Vector(50, 50, 300), Vector(50, -50, 300));
  Set(vp, LUMAMAP_OCCLUSION, GeData(true));
  Set(vp, LUMAMAP_EDGE_REFINEMENT, GeData(Int32(0)));
  Set(vp, LUMAMAP_CELL_SIZE, GeData(20.0));
  ASSERT_TRUE(hosttest::DrawView(bd));
  // The panel stands at z = 300, half of the wall's 600, so its half width of 50 throws a shadow
  // of about 100 onto the wall. Looking within 90 stays clear of the shadow's edge, and z above
  // 590 leaves out cells on the panel itself.
  for (const auto& c : Overlay().Cells())
    for (const auto& s : c.corners)
      EXPECT_FALSE(std::abs(s.position.x) < 90 && std::abs(s.position.y) < 90 && s.position.z > 590)
          << "no cell in the shadow";
  // Shown unlit, the shadow's cells are there, dark.
  Set(vp, LUMAMAP_SHOW_UNLIT, GeData(true));
  ASSERT_TRUE(hosttest::DrawView(bd));
  // Without this flag the loop would also pass if no cell lay in the shadow at all.
  bool shadowSampled = false;
  for (const auto& c : Overlay().Cells())
    for (const auto& s : c.corners)
      if (std::abs(s.position.x) < 90 && std::abs(s.position.y) < 90 && s.position.z > 590) {
        shadowSampled = true;
        EXPECT_EQ(s.lux, 0.0) << s.position.x << ", " << s.position.y;
      }
  EXPECT_TRUE(shadowSampled);
}

// Polygons no beam reaches cost no samples; the lit cells are the same either way.
TEST_F(LumaMapTest, UnlitPolygonsAreSkippedWithoutChangingTheLitCells) {
  LitWall();
  BaseVideoPost* vp = AddLumaMap();
  // The wall as a 20 x 20 grid of 50-unit quads, partly inside the picture.
  PolygonObject* grid = PolygonObject::Alloc(21 * 21, 400);
  // 21 points a side enclose 20 quads, spanning -500 to 500. The grid stands one unit in front of
  // the old wall.
  for (Int32 j = 0; j <= 20; ++j)
    for (Int32 i = 0; i <= 20; ++i) grid->GetPointW()[j * 21 + i] = Vector(-500 + 50.0 * i, -500 + 50.0 * j, 599);
  for (Int32 j = 0; j < 20; ++j)
    for (Int32 i = 0; i < 20; ++i)
      grid->GetPolygonW()[j * 20 + i] = CPolygon(j * 21 + i, (j + 1) * 21 + i, (j + 1) * 21 + i + 1, j * 21 + i + 1);
  doc->InsertObject(grid, nullptr, nullptr);
  // Hidden in the editor so that its cells do not mix with those of the grid.
  wall->SetEditorMode(MODE_OFF);
  // Keeps cells with light on at least one corner and returns their first corners in drawing
  // order, so the comparison below demands the same cells in the same order.
  const auto lit = [](const std::vector<LumaMapOverlay::Cell>& cells) {
    std::vector<Vector> out;
    for (const auto& c : cells)
      if (c.corners[0].lux > 0 || c.corners[1].lux > 0 || c.corners[2].lux > 0 || c.corners[3].lux > 0)
        out.push_back(c.corners[0].position);
    return out;
  };
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto culled = lit(Overlay().Cells());
  Set(vp, LUMAMAP_SHOW_UNLIT, GeData(true));
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_GT(Overlay().Cells().size(), culled.size());
  EXPECT_EQ(lit(Overlay().Cells()), culled);
  // Two empty lists would also be equal, so the lit list must hold something.
  EXPECT_GT(culled.size(), 0u);
}

TEST_F(LumaMapTest, BudgetCutsTheMapShortAndSaysSoOnce) {
  LitWall();
  BaseVideoPost* vp = AddLumaMap();
  Set(vp, LUMAMAP_OCCLUSION, GeData(true));
  Set(vp, LUMAMAP_SHOW_UNLIT, GeData(true));
  // A ceiling of 4000 tiles, 10 units each: four samples a tile overrun the 12000 budget.
  PolygonObject* tiles = PolygonObject::Alloc(4 * 4000, 4000);
  // Rows of 80 tiles, 50 rows deep; i / 80 is a whole-number division. Tile 85 is column 5 of row
  // 1, at x = -350 and z = 110. No points are shared between tiles, and 4 x 4000 = 16000 samples
  // exceed the budget.
  for (Int32 i = 0; i < 4000; ++i) {
    const double x = -400 + 10.0 * (i % 80), z = 100 + 10.0 * (i / 80);
    Vector* p = tiles->GetPointW() + 4 * i;
    p[0] = Vector(x, 300, z), p[1] = Vector(x + 10, 300, z), p[2] = Vector(x + 10, 300, z + 10),
    p[3] = Vector(x, 300, z + 10);
    tiles->GetPolygonW()[i] = CPolygon(4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3);
  }
  doc->InsertObject(tiles, nullptr, nullptr);
  // A damaged polygon naming points the mesh lacks gets no cells and breaks nothing.
  PolygonObject* damaged = AddQuad(doc.get(), "Damaged", Vector(0, 0, 650), Vector(0, 10, 650), Vector(10, 10, 650),
                                   Vector(10, 0, 650));
  // The quad has four points, so 99 lies past the end and -4 before the start.
  damaged->GetPolygonW()[0] = CPolygon(0, 1, 99, -4);
  hosttest::ClearConsole();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(Overlay().Partial());
  const std::string line =
      "[LumaMap] overlay budget reached: the map is partial. Raise \"Detail (cell size)\", lower \"Edge Refinement\", or "
      "hide geometry. (The rendered map is per-pixel and unaffected.)";
  EXPECT_EQ(bwtest::CountConsole(line), 1);
  // Any edit makes a new settings revision. The map stays partial after it, yet the console line
  // must not be repeated.
  Set(vp, LUMAMAP_OPACITY, GeData(0.5));
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(Overlay().Partial());
  EXPECT_EQ(bwtest::CountConsole(line), 1) << "written once";
  bool titled = false;
  for (const auto& item : hosttest::DisplayList(bd))
    if (item.kind == hosttest::DisplayItem::TEXT && item.text == "Luma Map (partial)") titled = true;
  EXPECT_TRUE(titled);
}

// A range maximum at or below its minimum reads as the range minimum ... minimum + 1: the
// wall's lux half a lux above the minimum takes the middle of the scale, green.
TEST_F(LumaMapTest, HeatMapRangeWithItsMaximumAtOrBelowItsMinimumSpansOneLux) {
  LitWall();
  BaseVideoPost* vp = AddLumaMap();
  const double lux = WallLux();
  Set(vp, LUMAMAP_AUTO_RANGE, GeData(false));
  Set(vp, LUMAMAP_OPACITY, GeData(1.0));
  Set(vp, LUMAMAP_MIN_LUX, GeData(lux - 0.5));
  hosttest::LookAt(bd, Vector(0, 0, 0), Vector(0, 0, 600));
  for (double max : {20.0, lux - 0.5}) {
    SCOPED_TRACE(max);
    Set(vp, LUMAMAP_MAX_LUX, GeData(max));
    ASSERT_TRUE(hosttest::DrawView(bd));
    EXPECT_EQ(Overlay().RangeMin(), lux - 0.5);
    EXPECT_EQ(Overlay().RangeMax(), lux + 0.5);
    // The middle of the 640 x 360 view, looking straight at the wall. At opacity 1 the pixel is
    // the scale's colour with nothing of the wall showing through. The lux sits at 0.5 of the
    // one-lux span, which is the green knot.
    const hosttest::Pixel p = hosttest::ViewPixel(bd, 320, 180);
    EXPECT_TRUE(bwtest::Near(UInt32((p.r << 16) | (p.g << 8) | p.b), Vector(0.1, 0.85, 0.2)));
  }
}

TEST_F(LumaMapTest, HeatMapPictureShowsKnownLuxAndTheLegend) {
  LitWall();
  BaseVideoPost* vp = AddLumaMap();
  const double lux = WallLux();
  // The wall's lux sits in the middle of the range: the gradient's green knot.
  Set(vp, LUMAMAP_AUTO_RANGE, GeData(false));
  Set(vp, LUMAMAP_MAX_LUX, GeData(2.0 * lux));
  Set(vp, LUMAMAP_OPACITY, GeData(1.0));
  hosttest::LookAt(bd, Vector(0, 0, 0), Vector(0, 0, 600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("luma_map_heat_map.png")));
  const auto hex = [&](int x, int y) {
    const hosttest::Pixel p = hosttest::ViewPixel(bd, x, y);
    return UInt32((p.r << 16) | (p.g << 8) | p.b);
  };
  EXPECT_TRUE(bwtest::Near(hex(320, 180), Vector(0.1, 0.85, 0.2))) << "the picture's middle";
  EXPECT_TRUE(bwtest::Near(hex(400, 200), Vector(0.1, 0.85, 0.2)));
  EXPECT_EQ(Overlay().RangeMax(), 2.0 * lux);

  // The legend: bar top red, bottom deep blue, labels of the range, grip picked.
  const OverlayPlaceRange r = LumaMapOverlay::LegendRange(bd, ProjectorLumaLegendPlacementPref());
  ASSERT_TRUE(r.valid);
  // The bar begins 24 below the legend's top. Its height follows the view: 0.35 x 360 = 126,
  // inside the limits of 60 and 160.
  const double barTop = r.y + 24, barH = std::clamp(0.35 * 360, 60.0, 160.0);
  const auto colourAt = [&](int x, int y) {
    const hosttest::Pixel p = hosttest::ViewPixel(bd, x, y);
    return Vector(p.r, p.g, p.b) / 255.0;
  };
  // The bar's ends: within one of its 32 steps of the scale's ends.
  EXPECT_TRUE(Near(colourAt(int(r.x + 7), int(barTop + 1)), Vector(1, 0.1, 0.05), 0.08));
  // The scale changes fastest down here: blue climbs by 0.7 over the first quarter, so half of one
  // bar step, 1/64, shifts it by about 0.04, within the tolerance of 0.08.
  EXPECT_TRUE(Near(colourAt(int(r.x + 7), int(barTop + barH - 1)), Vector(0.02, 0.02, 0.25), 0.08));
  std::vector<std::string> texts;
  for (const auto& item : hosttest::DisplayList(bd))
    if (item.kind == hosttest::DisplayItem::TEXT) texts.push_back(item.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), LumaMapFormatLux(2.0 * lux)), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0.0 lux"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Luma Map"), texts.end());
  const LumaMapOverlay& o = Overlay();
  // The legend's lower right corner. The grip reaches from inside the frame to slightly beyond it,
  // so a point 2 outside still picks the grip, while 5 outside the opposite corner picks nothing.
  const int fx = int(r.x + r.width), fy = int(r.y + r.height);
  EXPECT_EQ(o.PickLegend(bd, fx - 10, fy - 10), LegendPick::Grip);
  EXPECT_EQ(o.PickLegend(bd, fx + 2, fy + 2), LegendPick::Grip);
  EXPECT_EQ(o.PickLegend(bd, int(r.x + 1), int(r.y + 1)), LegendPick::Body);
  EXPECT_EQ(o.PickLegend(bd, int(r.x - 5), int(r.y - 5)), LegendPick::None);

  // Below 100 there is one decimal, from 100 on whole lux. 9999 is still written in lux, and 12500
  // becomes 12.5 klux.
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {99.9, "99.9 lux"}, {100, "100 lux"}, {12500, "12.5 klux"}, {9999, "9999 lux"}})
    EXPECT_EQ(LumaMapFormatLux(value), text);
}

// ---- the render pass ----

Float SrgbToLinear(Float c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// Inverse of the function above. Both change from the straight part to the power curve at the same
// place, as 0.04045 / 12.92 is about 0.0031308.
Float LinearToSrgb(Float c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

class LumaMapRenderTest : public LumaMapTest {
protected:
  using BitmapPtr = HostPtr<BaseBitmap>;
  // Renders the document into a 24-bit bitmap. The container passed in carries just size and
  // antialiasing; the luma map comes from the document's own render data. 160 x 90 has the view's
  // proportions, which lets view positions be scaled down to bitmap pixels.
  BitmapPtr Shoot(Int32 w = 160, Int32 h = 90) {
    BitmapPtr bmp(BaseBitmap::Alloc());
    EXPECT_EQ(bmp->Init(w, h, 24), IMAGERESULT::OK);
    BaseContainer rd;
    rd.SetInt32(RDATA_XRES, w);
    rd.SetInt32(RDATA_YRES, h);
    rd.SetInt32(RDATA_ANTIALIASING, 1);
    EXPECT_EQ(RenderDocument(doc.get(), rd, nullptr, nullptr, bmp.get(), RENDERFLAGS::EXTERNAL, nullptr),
              RENDERRESULT::OK);
    return bmp;
  }
  static Vector Px(const BaseBitmap* bmp, Int32 x, Int32 y) {
    UInt16 r, g, b;
    bmp->GetPixel(x, y, &r, &g, &b);
    return Vector(r, g, b) / 255.0;
  }
};

TEST_F(LumaMapRenderTest, RenderColoursKnownLuxBlendedAtTheOpacityAndLeavesShadowsAlone) {
  LitWall();
  // A panel whose shadow falls on the wall; the camera sees the shadow beside it.
  AddQuad(doc.get(), "Panel", Vector(-50, -50, 300), Vector(-50, 50, 300), Vector(50, 50, 300), Vector(50, -50, 300));
  Evaluate();
  hosttest::LookAt(bd, Vector(400, 0, 300), Vector(60, 0, 600));
  BaseVideoPost* vp = AddLumaMap();
  const double lux = ModelLux(doc.get(), Vector(150, 0, 600)).totalLux;
  ASSERT_GT(lux, 0.0);
  Set(vp, LUMAMAP_AUTO_RANGE, GeData(false));
  Set(vp, LUMAMAP_MAX_LUX, GeData(2.0 * lux));
  vp->SetBit(BIT_VPDISABLED);
  // The same picture with the map switched off. It supplies the colours underneath for every blend
  // worked out below.
  const BitmapPtr plain = Shoot();
  vp->DelBit(BIT_VPDISABLED);

  // A wall point in the light (x = 150) and one in the panel's shadow (x = 60).
  const auto pixelOf = [&](const Vector& p) {
    // Drawn first so that the projection matches the current camera. The view is 640 x 360 and the
    // bitmap a quarter of that, so (320, 180) becomes (80, 45).
    hosttest::DrawView(bd);
    const Vector s = bd->WS(p);
    return std::pair<Int32, Int32>(Int32(s.x * 160 / 640), Int32(s.y * 90 / 360));
  };
  const auto [lx, ly] = pixelOf(Vector(150, 0, 600));
  // Followed back towards the lens, x = 60 on the wall crosses the panel's plane at about 30,
  // inside its half width of 50. x = 150 crosses at about 75 and passes beside it.
  const auto [sx, sy] = pixelOf(Vector(60, 0, 600));
  const Vector green(0.1, 0.85, 0.2);
  struct Case {
    double opacity;
    bool occlusion;
  } cases[] = {{0.5, true}, {1.0, true}, {0.0, true}, {0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << (c.occlusion ? " with occlusion" : ""));
    Set(vp, LUMAMAP_OPACITY, GeData(c.opacity));
    Set(vp, LUMAMAP_OCCLUSION, GeData(c.occlusion));
    const BitmapPtr shot = Shoot();
    // Opacity 0.5 occurs twice, and the suffix keeps the second picture from overwriting the
    // first.
    ASSERT_TRUE(shot->Save(Filename(String(OutputPath(FormatText("luma_map_render_%.0f%s.png", c.opacity * 100,
                                                                                c.occlusion ? "_occlusion" : "")))),
                           FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK);
    // In linear light: the render's colour times (1 - opacity) plus the scale's colour.
    const auto blend = [&](const Vector& under, const Vector& colour) {
      // Blends one channel in linear light and converts back. With opacity 0.5, u = 0.5 and k =
      // 0.85 this is 0.5 x 0.214 + 0.5 x 0.699 = 0.457, or about 0.71 as a pixel value; averaging
      // the pixel values directly would give 0.675.
      const auto one = [&](Float u, Float k) {
        return LinearToSrgb((1 - c.opacity) * SrgbToLinear(u) + c.opacity * std::pow(k, 2.2));
      };
      return Vector(one(under.x, colour.x), one(under.y, colour.y), one(under.z, colour.z));
    };
    const Vector lit = Px(shot.get(), lx, ly), want = blend(Px(plain.get(), lx, ly), green);
    // Both pictures are rounded to 8 bits a channel before the comparison, so a difference of up
    // to 2.5 levels is allowed.
    EXPECT_TRUE(Near(lit, want, 2.5 / 255)) << lit.x << " " << lit.y << " " << lit.z << " wanted " << want.x << " "
                                            << want.y << " " << want.z;
    const Vector shade = Px(shot.get(), sx, sy);
    if (c.occlusion) {
      EXPECT_TRUE(Near(shade, Px(plain.get(), sx, sy), 1e-9)) << "the shadow keeps its colour";
    } else {
      const Vector coloured = blend(Px(plain.get(), sx, sy), green);
      EXPECT_TRUE(Near(shade, coloured, 2.5 / 255)) << "without the test the shadow is coloured as lit";
    }
  }
}

} // namespace
} // namespace luxtest
