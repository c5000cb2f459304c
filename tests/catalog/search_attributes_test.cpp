/*
 * Checks how a projector record becomes the texts, units and sort numbers that the search window
 * shows for each attribute id. Two tests pin the attribute table itself: ids equal positions, and
 * an unknown id falls back to the first row. Two more build a nearly blank record, apply one
 * case's edit and read it against the small catalogue, which supplies the brand, series and other
 * lookup labels. The last test reads stored projectors of the development catalogue. Both
 * catalogues are loaded once, on first use, and shared as const, so the tests need no order among
 * themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalog/search_attributes.h"
#include "search_catalogues.h"

namespace cinema {
namespace {

using cinema::testing::DevDb;
using cinema::testing::TinyDb;
using Edit = std::function<void(kestrune::ProjectorRecord&)>;

// A projector of the small catalogue's brand with every figure missing, then edited.
kestrune::ProjectorRecord Record(const Edit& edit) {
  // Fields not set below keep the record's own defaults, which the attribute functions read as
  // missing: an unedited record gives -1 as its lumens sort number and "Power N.C" as its power
  // band. A case therefore needs to set only the fields it is about.
  kestrune::ProjectorRecord p;
  p.IdProjector = 2;  // no lens
  p.IdBrand = 1;
  p.Label = "T2";
  p.Ref = "AC-T2";
  // The tables pass nullptr for "no edit", which makes an empty std::function. Calling an empty
  // one throws std::bad_function_call, so it is tested first.
  if (edit) edit(p);
  return p;
}

// Ids index the table directly, so a row inserted in the middle or moved would shift the meaning
// of every id after it.
TEST(ProjectorAttrs, TableAndUnits) {
  for (size_t i = 0; i < PROJECTOR_ATTRS.size(); ++i) EXPECT_EQ(PROJECTOR_ATTRS[i].id, static_cast<int32_t>(i));
  // The table has 27 rows, so 27 is the first id past its end. That id, -1 and 1000 all give row
  // 0, "Model", instead of reading out of bounds; 0 is there as the row's regular id.
  for (int id : {27, -1, 0, 1000}) EXPECT_EQ(AttrOf(id).label, "Model") << id;
  EXPECT_EQ(AttrOf(25).label, "Brightness band");
  EXPECT_EQ(AttrOf(11).better, -1);
  int listable = 0;
  for (const ProjectorAttr& attr : PROJECTOR_ATTRS) listable += attr.listable ? 1 : 0;
  // 27 rows less the three that are not listable: the model (0) and the two bands (25 and 26).
  EXPECT_EQ(listable, 24);
  EXPECT_FALSE(AttrOf(0).listable || AttrOf(25).listable || AttrOf(26).listable);
  const struct {
    int id;
    const char* unit;
  } units[] = {{3, "ISO"}, {4, "ANSI"}, {5, "ISO"}, {6, ""},  {11, "kg"}, {12, "W"},
               {14, "W"},  {15, "Hz"},  {21, "cm"}, {22, ""}, {2, ""},    {25, ""}};
  for (const auto& u : units) EXPECT_EQ(AttrUnit(u.id), u.unit) << u.id;
}

// Every row as headers, menus and the compare page show it.
TEST(ProjectorAttrs, EveryRow) {
  // The position in this list is the attribute id, so a new attribute needs its row here at the
  // same place as in the table.
  const struct {
    const char* label;
    bool numeric;
    bool listable;
    // The direction in which a figure is better: 1 for higher, as with lumens, -1 for lower, as
    // with weight, and 0 for rows that are not compared by size. In this list it is nonzero
    // exactly where numeric is true.
    int32_t better;
    const char* unit;
  } rows[] = {
      {"Model", false, false, 0, ""},
      {"Brand", false, true, 0, ""},
      {"Series", false, true, 0, ""},
      {"Lumens", true, true, 1, "ISO"},
      {"Lumens ANSI", true, true, 1, "ANSI"},
      {"Lumens eco", true, true, 1, "ISO"},
      {"Resolution", true, true, 1, ""},
      {"Chip", false, true, 0, ""},
      {"Chip size", true, true, 1, ""},
      {"Source", false, true, 0, ""},
      {"Contrast", true, true, 1, ""},
      {"Weight", true, true, -1, "kg"},
      {"Power", true, true, -1, "W"},
      {"Power eco", true, true, -1, "W"},
      {"Power on strike", true, true, -1, "W"},
      {"Refresh", true, true, 1, "Hz"},
      {"Max stack", true, true, 1, ""},
      {"Lens mount", false, true, 0, ""},
      {"Chassis", false, true, 0, ""},
      {"Image ratio", false, true, 0, ""},
      {"Quad Pixel Drive", false, true, 0, ""},
      {"Dimensions", false, true, 0, "cm"},
      {"Max inclination", false, true, 0, ""},
      {"Lenses", true, true, 1, ""},
      {"Throw range", false, true, 0, ""},
      {"Brightness band", false, false, 0, ""},
      {"Power band", false, false, 0, ""},
  };
  // Fatal on purpose: the loop indexes both lists with one counter, so a difference in length
  // would read past the end of the shorter one.
  ASSERT_EQ(std::size(rows), PROJECTOR_ATTRS.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    const ProjectorAttr& attr = PROJECTOR_ATTRS[i];
    EXPECT_EQ(attr.label, rows[i].label) << i;
    EXPECT_EQ(attr.numeric, rows[i].numeric) << i;
    EXPECT_EQ(attr.listable, rows[i].listable) << i;
    EXPECT_EQ(attr.better, rows[i].better) << i;
    EXPECT_EQ(AttrUnit(static_cast<int>(i)), rows[i].unit) << i;
  }
}

// Covers each id with present, missing and borderline values, plus ids outside the table, which
// give an empty text here even though AttrOf falls back to "Model" for them.
TEST(ProjectorAttrs, TextsOfRecordsBuiltHere) {
  const struct {
    Edit edit;
    int id;
    // The bare value without its unit. Figures are rounded and grouped by thousands, so 999.5
    // becomes "1 000" and 59.94 Hz becomes "60". Band limits belong to the upper band: 4999.9 is
    // "Under 5000 lm" and 5000 is already "5000 - 10000 lm".
    const char* text;
    // The text followed by a space and the unit, as in "7 500" and "7 500 ISO". An empty text
    // stays empty and gets no unit, so zero lumens show nothing and not a lone "ISO".
    const char* display;
  } cases[] = {
      {nullptr, 0, "T2", "T2"},
      {[](auto& p) { p.Label = ""; }, 0, "AC-T2", "AC-T2"},
      {[](auto& p) { p.Label = ""; p.Ref = ""; }, 0, "Projector", "Projector"},
      {[](auto& p) { p.IdBrand = 2; }, 1, "acme", "acme"},
      {[](auto& p) { p.IdBrand = 9; }, 1, "", ""},
      {[](auto& p) { p.IdSerie = 1; }, 2, "Acme - Stage", "Acme - Stage"},
      {[](auto& p) { p.IdSerie = 1; p.IdBrand = 9; }, 2, "Stage", "Stage"},
      {[](auto& p) { p.IdSerie = 1; p.IdBrand = 4; }, 2, "Stage", "Stage"},  // empty brand label
      {[](auto& p) { p.IdSerie = 7; }, 2, "", ""},
      {[](auto& p) { p.LumensNormalISO = 7500; }, 3, "7 500", "7 500 ISO"},
      {[](auto& p) { p.LumensNormalISO = 0; }, 3, "", ""},
      {[](auto& p) { p.LumensNormalANSI = 7000; }, 4, "7 000", "7 000 ANSI"},
      {[](auto& p) { p.LumensEcoISO = 999.5; }, 5, "1 000", "1 000 ISO"},
      {[](auto& p) { p.MatrixH = 1920; p.MatrixV = 1080; }, 6, "1920 \u00D7 1080", "1920 \u00D7 1080"},
      {[](auto& p) { p.MatrixH = 1920; p.MatrixV = 0; }, 6, "", ""},
      {[](auto& p) { p.IdChipTechnology = "1"; }, 7, "DLP", "DLP"},
      {[](auto& p) { p.IdChipTechnology = "3a"; }, 7, "", ""},
      {[](auto& p) { p.IdChipTechnology = ""; }, 7, "", ""},
      {[](auto& p) { p.IdChipTechnology = "4294967297"; }, 7, "", ""},  // would wrap to 1
      {[](auto& p) { p.ChipSizeD = 0.67; }, 8, "0.67\"", "0.67\""},
      {[](auto& p) { p.IdLampType = "1"; }, 9, "Laser", "Laser"},
      {[](auto& p) { p.IdLampType = " 1"; }, 9, "", ""},
      {[](auto& p) { p.ContrastRatio = 0; }, 10, "0:1", "0:1"},
      {[](auto& p) { p.ContrastRatio = 2000000; }, 10, "2 000 000:1", "2 000 000:1"},
      {[](auto& p) { p.ContrastRatio = -1; }, 10, "", ""},
      {[](auto& p) { p.Weight = 0; }, 11, "0.0", "0.0 kg"},
      {[](auto& p) { p.Weight = 23.45; }, 11, "23.4", "23.4 kg"},  // the stored double is below .45
      {[](auto& p) { p.PowerNormal220 = 450; }, 12, "450", "450 W"},
      {[](auto& p) { p.PowerNormal220 = 0; }, 12, "", ""},
      {[](auto& p) { p.PowerEco220 = 1500; }, 13, "1 500", "1 500 W"},
      {[](auto& p) { p.PowerStrike220 = 3200; }, 14, "3 200", "3 200 W"},
      {[](auto& p) { p.RefreshRate = 59.94; }, 15, "60", "60 Hz"},
      {[](auto& p) { p.RefreshRate = 0; }, 15, "", ""},
      {[](auto& p) { p.StackMaxWNF = 3; }, 16, "3", "3"},
      {[](auto& p) { p.StackMaxWNF = 0; }, 16, "", ""},
      {[](auto& p) { p.IdLensMounting = 1; }, 17, "Bayonet", "Bayonet"},
      {[](auto& p) { p.IdChassisColor = 1; }, 18, "Black", "Black"},
      {[](auto& p) { p.IdChassisColor = 2; }, 18, "", ""},
      {[](auto& p) { p.ImageRatioH = 16; p.ImageRatioV = 9; }, 19, "16 : 9", "16 : 9"},
      {[](auto& p) { p.ImageRatioH = 16; p.ImageRatioV = 0; }, 19, "", ""},
      {nullptr, 20, "No", "No"},
      {[](auto& p) { p.HasQuadPixelDrive = true; }, 20, "Yes", "Yes"},
      {[](auto& p) { p.Width = 0.5; p.Height = 0.4; p.Depth = 0.2; }, 21,
       "50 \u00D7 40 \u00D7 20", "50 \u00D7 40 \u00D7 20 cm"},
      {[](auto& p) { p.Width = 0.58; }, 21, "58 \u00D7 0 \u00D7 0", "58 \u00D7 0 \u00D7 0 cm"},
      {[](auto& p) { p.HInclination = 15; }, 22, "V N.C / H 15\u00B0", "V N.C / H 15\u00B0"},
      {[](auto& p) { p.VInclination = 0; p.HInclination = 360; }, 22, "V 0\u00B0 / H 360\u00B0",
       "V 0\u00B0 / H 360\u00B0"},
      {nullptr, 22, "", ""},
      {nullptr, 23, "", ""},  // no lens
      {nullptr, 24, "", ""},
      {[](auto& p) { p.LumensNormalISO = 4999.9; }, 25, "Under 5000 lm", "Under 5000 lm"},
      {[](auto& p) { p.LumensNormalISO = 5000; }, 25, "5000 - 10000 lm", "5000 - 10000 lm"},
      {[](auto& p) { p.LumensNormalISO = 10000; }, 25, "10000 - 20000 lm", "10000 - 20000 lm"},
      {[](auto& p) { p.LumensNormalISO = 20000; }, 25, "20000 lm and up", "20000 lm and up"},
      {[](auto& p) { p.LumensNormalISO = 0; }, 25, "Brightness N.C", "Brightness N.C"},
      {[](auto& p) { p.LumensNormalISO = 9999; }, 25, "5000 - 10000 lm", "5000 - 10000 lm"},
      {[](auto& p) { p.LumensNormalISO = 19999; }, 25, "10000 - 20000 lm", "10000 - 20000 lm"},
      {[](auto& p) { p.LumensNormalISO = -1; }, 25, "Brightness N.C", "Brightness N.C"},
      {[](auto& p) { p.PowerNormal220 = 299; }, 26, "Under 300 W", "Under 300 W"},
      {[](auto& p) { p.PowerNormal220 = 599; }, 26, "300 - 600 W", "300 - 600 W"},
      {[](auto& p) { p.PowerNormal220 = 1199; }, 26, "600 - 1200 W", "600 - 1200 W"},
      {[](auto& p) { p.PowerNormal220 = 300; }, 26, "300 - 600 W", "300 - 600 W"},
      {[](auto& p) { p.PowerNormal220 = 600; }, 26, "600 - 1200 W", "600 - 1200 W"},
      {[](auto& p) { p.PowerNormal220 = 1200; }, 26, "1200 W and up", "1200 W and up"},
      {nullptr, 26, "Power N.C", "Power N.C"},
      {nullptr, 27, "", ""},
      {nullptr, -1, "", ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // A fresh record for each case, so no edit leaks into the next one. Only the record is made
    // up; its ids are still looked up in the small catalogue. The series prefix follows the
    // record's own brand: series 1 with brand 9, which has no row, reads "Stage" and not "Acme -
    // Stage".
    const kestrune::ProjectorRecord p = Record(c.edit);
    EXPECT_EQ(AttrText(TinyDb(), p, c.id), c.text) << "case " << i << " id " << c.id;
    EXPECT_EQ(AttrDisplay(TinyDb(), p, c.id), c.display) << "case " << i << " id " << c.id;
  }
}

// The numbers behind sorting, which differ from the texts in places: zero lumens have an empty
// text but sort as 0, apart from the -1 of a missing figure.
TEST(ProjectorAttrs, SortNumbers) {
  const struct {
    Edit edit;
    int id;
    // -1 stands for no figure, and also for text attributes and unknown ids. Bands give their
    // rank, with 99 for an unknown value so that it comes after the real bands in ascending order.
    // Brightness ranks start at 0 and power ranks at 1: 4999.9 lm gives 0, while 1 W gives 1.
    double number;
  } cases[] = {
      {[](auto& p) { p.LumensNormalISO = 0; }, 3, 0},  // present in the order, though its text is empty
      {nullptr, 3, -1},
      {[](auto& p) { p.MatrixH = 1920; p.MatrixV = 1080; }, 6, 1920.0 * 1080.0},
      {[](auto& p) { p.MatrixH = 0; p.MatrixV = 1080; }, 6, -1},
      {[](auto& p) { p.MatrixH = 65535; p.MatrixV = 65535; }, 6, 65535.0 * 65535.0},  // no int overflow
      {[](auto& p) { p.ContrastRatio = 0; }, 10, 0},
      {[](auto& p) { p.ContrastRatio = -5; }, 10, -1},
      {[](auto& p) { p.StackMaxWNF = 0; }, 16, -1},
      {[](auto& p) { p.StackMaxWNF = 2; }, 16, 2},
      {nullptr, 23, -1},
      {[](auto& p) { p.LumensNormalISO = 4999.9; }, 25, 0},
      {[](auto& p) { p.LumensNormalISO = 5000; }, 25, 1},
      {[](auto& p) { p.LumensNormalISO = 19999; }, 25, 2},
      {[](auto& p) { p.LumensNormalISO = 20000; }, 25, 3},
      {nullptr, 25, 99},
      {[](auto& p) { p.PowerNormal220 = 1; }, 26, 1},
      {[](auto& p) { p.PowerNormal220 = 300; }, 26, 2},
      {[](auto& p) { p.PowerNormal220 = 1199; }, 26, 3},
      {[](auto& p) { p.PowerNormal220 = 1200; }, 26, 4},
      {nullptr, 26, 99},
      {[](auto& p) { p.IdBrand = 1; }, 1, -1},
      {nullptr, 0, -1},
      {nullptr, 40, -1},
  };
  for (const auto& c : cases) {
    // Exact comparison of doubles works because every expected number is whole and far below 2^53.
    // The largest, 65535 × 65535 = 4 294 836 225, no longer fits a 32-bit integer, so the product
    // has to be formed in double.
    EXPECT_EQ(AttrNumber(TinyDb(), Record(c.edit), c.id), c.number) << "id " << c.id;
  }
}

// The same display path on stored rows, where lens count (23) and throw range (24) have lenses to
// draw on. Projector 16 covers a sparsely filled row: most of its figures are absent and come out
// empty, yet its brightness band still reads "Brightness N.C".
TEST(ProjectorAttrs, DevelopmentCatalogueProjectors) {
  const struct {
    int32_t projector;
    int id;
    const char* display;
  } cases[] = {
      {1, 0, "Lumora L12"},
      {1, 2, "Aurelon - Lumora"},
      {1, 3, "12 000 ISO"},
      {1, 6, "1920 \u00D7 1200"},
      {1, 7, "DLP"},
      {1, 9, "Laser"},
      {1, 10, "20 000:1"},
      {1, 11, "28.5 kg"},
      {1, 14, ""},
      {1, 19, "16 : 10"},
      {1, 21, "53 \u00D7 20 \u00D7 55 cm"},
      {1, 23, "4"},
      {1, 24, "0.38 - 2.92"},
      {3, 10, "3 000 000:1"},
      {3, 22, "V 30\u00B0 / H 15\u00B0"},
      {13, 0, "KX-510"},
      {13, 24, "0.50 - 0.55"},  // one fixed lens, widened by 0.05
      {16, 3, ""},
      {16, 4, "3 300 ANSI"},
      {16, 7, ""},
      {16, 11, ""},
      {16, 16, ""},
      {16, 25, "Brightness N.C"},
      {16, 23, "1"},
  };
  for (const auto& c : cases) {
    const kestrune::ProjectorRecord* p = DevDb().GetProjectorById(c.projector);
    // Stops the test before the pointer is dereferenced below if the generated catalogue no longer
    // holds this projector.
    ASSERT_NE(p, nullptr) << c.projector;
    EXPECT_EQ(AttrDisplay(DevDb(), *p, c.id), c.display) << "projector " << c.projector << " id " << c.id;
  }
}

}  // namespace
}  // namespace cinema
