#pragma once

// The catalogues the search window's tests read: the generated development
// catalogue, and one small catalogue made here from SQL text whose rows show
// the corner cases (missing lookup rows, unnamed lenses, degenerate ranges).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../kestrune/DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace cinema::testing {

inline std::unique_ptr<kestrune::ProjectorDatabase> LoadCatalogue(const std::filesystem::path& path) {
  auto db = std::make_unique<kestrune::ProjectorDatabase>(path);
  EXPECT_TRUE(db->Load()) << path << " error " << db->GetLastLoadError();
  return db;
}

inline const kestrune::ProjectorDatabase& DevDb() {
  static const std::unique_ptr<kestrune::ProjectorDatabase> db =
      LoadCatalogue(kestrune::testing::DevPlain());
  return *db;
}

// Projectors 1 to 6, all of brand "Acme":
//  1 lenses 1 (unnamed, no range), 2 and 3 (equal priority and minimum), default 3;
//    accessories 1 (unknown type), 3 (also linked with lens 3, "Shadow" with it), 7 (absent)
//  2 no lens at all
//  3 one fixed lens 0.38
//  4 ranges 0-2.0 and 1.2-1.8
//  5 one relation without a maximum
//  6 one fixed lens 1.5, and a relation to a lens the catalogue lacks
inline const kestrune::ProjectorDatabase& TinyDb() {
  static const std::unique_ptr<kestrune::ProjectorDatabase> db = [] {
    std::ifstream schemaFile(std::filesystem::path(BW_SOURCE_DIR) / "kestrune-cpp/data/db/schema.sql");
    const std::string schema((std::istreambuf_iterator<char>(schemaFile)), std::istreambuf_iterator<char>());
    const std::string rows = R"sql(
PRAGMA foreign_keys = OFF;
INSERT INTO Brands (IdBrand, Label) VALUES (1, 'Acme'), (2, 'acme'), (3, 'Borel'), (4, '');
INSERT INTO Series (IdSerie, IdBrand, Label) VALUES (1, 1, 'Stage'), (2, 9, 'Orphan');
INSERT INTO ChipTechnology (IdChipTechnology, Label) VALUES (1, 'DLP'), (3, 'LCoS');
INSERT INTO LampType (IdLampType, Label) VALUES (1, 'Laser');
INSERT INTO LensMounting (IdLensMounting, Label) VALUES (1, 'Bayonet');
INSERT INTO ChassisColor (IdChassisColor, Label) VALUES (1, 'Black');
INSERT INTO AccessoryType (IdAccessoryType, Label) VALUES (1, 'Bracket');
INSERT INTO Projectors (IdProjector, IdBrand, Label, Ref, MatrixH, MatrixV) VALUES
  (1, 1, 'T1', 'AC-T1', 1920, 1080), (2, 1, 'T2', 'AC-T2', 1920, 1080),
  (3, 1, 'T3', 'AC-T3', 1920, 1080), (4, 1, 'T4', 'AC-T4', 1920, 1080),
  (5, 1, 'T5', 'AC-T5', 1920, 1080), (6, 1, 'T6', 'AC-T6', 1920, 1080);
INSERT INTO Lenses (IdLens, Ref, Label, Model3DName) VALUES
  (1, '', '', 'bare_barrel'), (2, 'Z-2', 'Zoom Two', 'zoomy'), (3, 'Z-3', 'Zoom Three', ''),
  (4, 'F-4', 'Fixed 0.38', ''), (5, 'F-5', 'Fixed 1.5', '');
INSERT INTO Relations (IdProjector, IdLens, CommercialRatioMin, CommercialRatioMax, IsDefault,
    PriorityLensesRange, LuminosityLossW, LuminosityLossT) VALUES
  (1, 1, 0, 0, 0, 0, NULL, NULL), (1, 2, 1.2, 2.0, 0, 1, 0, 3.5), (1, 3, 1.2, 1.8, 1, 1, 1, 2),
  (3, 4, 0.38, 0.38, 1, 0, NULL, NULL),
  (4, 2, 0, 2.0, 0, 0, NULL, NULL), (4, 3, 1.2, 1.8, 0, 1, NULL, NULL),
  (5, 5, 1.5, 0, 0, 0, NULL, NULL),
  (6, 5, 1.5, 1.5, 0, 0, NULL, NULL), (6, 99, 0.2, 9, 1, 0, NULL, NULL);
INSERT INTO Accessories (IdAccessory, Label, Ref, IdAccessoryType, Model3DName) VALUES
  (1, 'Hood', 'H-1', 9, 'hood_mesh'), (2, '', '', 1, NULL), (3, 'Ceiling mount', 'CM-3', 1, NULL);
INSERT INTO ProjectorAccessories (IdProjector, IdAccessory) VALUES (1, 1), (1, 3), (1, 7), (6, 2);
INSERT INTO RelationAccessories (IdProjector, IdLens, IdAccessory) VALUES (1, 3, 3);
INSERT INTO RelationAccessoryConflict (IdProjector, IdLens, IdAccessory, ConflictType) VALUES
  (1, 3, 3, 1), (1, 2, 1, 2), (1, 2, 3, 7);
)sql";
    const std::filesystem::path path = kestrune::testing::ScratchDir("search-tiny") / "tiny.db";
    EXPECT_TRUE(kestrune::testing::MakeDatabase(path, schema + rows));
    return LoadCatalogue(path);
  }();
  return *db;
}

}  // namespace cinema::testing
