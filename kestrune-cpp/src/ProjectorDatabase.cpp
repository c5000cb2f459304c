/*
 * Loads a projector catalogue from a read-only SQLite file into vectors of records and answers
 * lookups from memory. Load clears everything, checks the schema, reads the tables and then builds
 * hash indexes that hold row positions; a failure leaves only an error code and the schema found.
 * Tables whose columns changed over time are read by trying statements from the fullest to the
 * plainest until one prepares. The getters hand out pointers into the vectors, which end with the
 * next Load or Clear.
 */
#include "ProjectorDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "DatabaseFileOpener.h"
#include "Model3DGeometry.h"

#ifndef KESTRUNE_DEV_DB_DIR
// Used only when the build sets no directory; being relative, it is resolved from the process's
// working directory.
#define KESTRUNE_DEV_DB_DIR "data/db"
#endif

namespace kestrune {

using detail::ColumnText;
using detail::Prepare;
using detail::Statement;

namespace {

// Column readers with the catalogue's NULL rules.
int32_t Int(sqlite3_stmt* s, int col) { return sqlite3_column_int(s, col); }

// For columns where NULL must stay apart from a stored 0, which sqlite3_column_int alone would not
// allow. The type is asked first because SQLite leaves it undefined once a value has been
// converted.
int32_t IntOr(sqlite3_stmt* s, int col, int32_t nullValue) {
  return sqlite3_column_type(s, col) == SQLITE_NULL ? nullValue : sqlite3_column_int(s, col);
}

double RealOr(sqlite3_stmt* s, int col, double nullValue) {
  return sqlite3_column_type(s, col) == SQLITE_NULL ? nullValue : sqlite3_column_double(s, col);
}


// Keeps apart a statement that did not prepare, which for many tables just means the file lacks
// them, and one that broke off while stepping, which points to damage.
enum class TableRead { kNotPrepared, kComplete, kStepFailed };

// Steps one prepared statement through, appending one record per row.
template <typename Record, typename Fill>
TableRead ReadRows(Statement stmt, std::vector<Record>& out, Fill fill) {
  // The statement is owned by value, so it ends with this call, on the early return as well.
  if (!stmt) return TableRead::kNotPrepared;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    Record record;
    fill(stmt.get(), record);
    out.push_back(std::move(record));
  }
  // Rows read before a failing step stay in out; Load throws them away when the read is reported
  // as damaged.
  return rc == SQLITE_DONE ? TableRead::kComplete : TableRead::kStepFailed;
}

// For tables with a single known form; a missing table or column comes back as kNotPrepared with
// out unchanged.
template <typename Record, typename Fill>
TableRead ReadTable(sqlite3* db, const char* sql, std::vector<Record>& out, Fill fill) {
  return ReadRows(Prepare(db, sql), out, fill);
}

// For the many small tables of an id and a label. The SQL must select the id first and the label
// second, since idField, a pointer to member, is filled from column 0.
template <typename Record, typename Member>
TableRead ReadLabels(sqlite3* db, const char* sql, std::vector<Record>& out, Member idField) {
  return ReadTable(db, sql, out, [idField](sqlite3_stmt* s, Record& r) {
    r.*idField = Int(s, 0);
    r.Label = ColumnText(s, 1);
  });
}

// The head gives columns 0 to 9, the stack limit follows as 10, and the middle part covers 11 to
// 30. FillProjector reads by number, so a column added or moved here shifts every index after it.
constexpr const char* kProjectorHead =
    "SELECT IdProjector, IdBrand, Label, Ref, MatrixH, MatrixV, Width, Height, Depth, "
    "Model3DName, ";
// Starts and ends with a comma because the stack limit goes before it and the stack height after
// it.
constexpr const char* kProjectorMiddle =
    ", IdChipTechnology, ChipSizeD, IdLampType, LumensNormalISO, LumensNormalANSI, LumensEcoISO, "
    "LumensEcoANSI, ImageRatioH, ImageRatioV, Weight, PowerNormal220, PowerEco220, "
    "HasQuadPixelDrive, IdPbrMaterial, RefreshRate, ContrastRatio, VInclination, HInclination, "
    "PowerStrike220, ChipSizeL, ";

// One known form of the Projectors table: the names its two stack columns go by, and the extra
// columns at its end.
struct ProjectorStatement {
  const char* stackMax;
  const char* stackHeight;
  const char* tail;
  // Fields the tail fills, in tail order.
  int32_t ProjectorRecord::*ids[3];
};

// Ordered from most columns to fewest. The first form that prepares is used, so a plainer one
// placed earlier would also fit a newer file and silently drop its extra ids.
constexpr ProjectorStatement kProjectorStatements[] = {
    {"StackMaxWNF", "StackHeightWNF", ", IdChassisColor, IdLensMounting, IdSerie",
     {&ProjectorRecord::IdChassisColor, &ProjectorRecord::IdLensMounting, &ProjectorRecord::IdSerie}},
    {"StackMaxWNF", "StackHeightWNF", ", IdChassisColor, IdLensMounting",
     {&ProjectorRecord::IdChassisColor, &ProjectorRecord::IdLensMounting, nullptr}},
    {"StackMaxWNF", "StackHeightWNF", ", IdLensMounting", {&ProjectorRecord::IdLensMounting, nullptr, nullptr}},
    {"StackMaxWNF", "StackHeightWNF", "", {nullptr, nullptr, nullptr}},
    {"StackMax", "HauteurStackSF", "", {nullptr, nullptr, nullptr}},
};

// Reads the 32 columns shared by all forms, 0 to 31. Sizes and image ratios turn NULL into 0,
// while lumens, power, weight and the other measured figures turn it into -1.
void FillProjector(sqlite3_stmt* s, ProjectorRecord& p) {
  p.IdProjector = Int(s, 0);
  p.IdBrand = Int(s, 1);
  p.Label = ColumnText(s, 2);
  p.Ref = ColumnText(s, 3);
  p.MatrixH = Int(s, 4);
  p.MatrixV = Int(s, 5);
  p.Width = RealOr(s, 6, 0.0);
  p.Height = RealOr(s, 7, 0.0);
  p.Depth = RealOr(s, 8, 0.0);
  p.Model3DName = ColumnText(s, 9);
  // The same field is filled whether the form named the column StackMaxWNF or StackMax; NULL
  // becomes 0 here, unlike the stack height below.
  p.StackMaxWNF = Int(s, 10);
  p.IdChipTechnology = ColumnText(s, 11);
  p.ChipSizeD = RealOr(s, 12, -1.0);
  p.IdLampType = ColumnText(s, 13);
  p.LumensNormalISO = RealOr(s, 14, -1.0);
  p.LumensNormalANSI = RealOr(s, 15, -1.0);
  p.LumensEcoISO = RealOr(s, 16, -1.0);
  p.LumensEcoANSI = RealOr(s, 17, -1.0);
  p.ImageRatioH = RealOr(s, 18, 0.0);
  p.ImageRatioV = RealOr(s, 19, 0.0);
  p.Weight = RealOr(s, 20, -1.0);
  p.PowerNormal220 = RealOr(s, 21, -1.0);
  p.PowerEco220 = RealOr(s, 22, -1.0);
  p.HasQuadPixelDrive = Int(s, 23) != 0;
  p.IdPbrMaterial = Int(s, 24);
  p.RefreshRate = RealOr(s, 25, -1.0);
  p.ContrastRatio = IntOr(s, 26, -1);
  p.VInclination = RealOr(s, 27, -1.0);
  p.HInclination = RealOr(s, 28, -1.0);
  p.PowerStrike220 = RealOr(s, 29, -1.0);
  p.ChipSizeL = RealOr(s, 30, -1.0);
  p.StackHeightWNF = RealOr(s, 31, -1.0);
}

// Lens statement tails and where each holds its loss columns (-1: absent).
struct LensStatement {
  const char* tail;
  // True when the tail begins with the lens type and the two F values, which then sit in columns 7
  // to 9 and push the losses to 10 and beyond.
  bool typeAndF;
  int wide, tele, single;
};

// The fixed part of the lens query fills columns 0 to 6, so the first tail column is 7. In the
// third form, for example, the single loss follows the type and two F values and lands in 10.
constexpr LensStatement kLensStatements[] = {
    {", IdLensType, MinFValue, MaxFValue, LuminosityLossW, LuminosityLossT, LuminosityLoss", true, 10, 11, 12},
    {", IdLensType, MinFValue, MaxFValue, LuminosityLossW, LuminosityLossT", true, 10, 11, -1},
    {", IdLensType, MinFValue, MaxFValue, LuminosityLoss", true, -1, -1, 10},
    {", IdLensType, MinFValue, MaxFValue", true, -1, -1, -1},
    {"", false, -1, -1, -1},
};

// Losses at the two ends of a lens's range, gathered while lenses are read and lent to relations
// that carry none of their own. A negative value means that end is not known.
struct LensLoss {
  double wide;
  double tele;
};

constexpr const char* kRelationHead =
    "SELECT IdProjector, IdLens, CommercialRatioMin, CommercialRatioMax, FormulaRatioLWSW, "
    "FormulaRatioLTSW, FormulaRatioLWL, FormulaRatioLTL, ImageCirclePolygon, IsDefault, "
    "CenterLensX, CenterLensY";
// Each tail drops the columns the one before it added; ReadRelations derives what a row holds from
// the position in this array, so the order and the tests there must change together.
constexpr const char* kRelationTails[] = {", PriorityLensesRange, LuminosityLossW, LuminosityLossT",
                                          ", PriorityLensesRange", ""};

// All three yield the same five columns, so one fill routine serves them. Where the table has a
// single StackMax it is selected twice and gives both the table and the ceiling limit.
constexpr const char* kFrameStatements[] = {
    "SELECT IdAccessory, IdFrameType, StackMaxTableMount, StackMaxCeilingMount, StackHeight FROM "
    "AccessoryFrame ORDER BY IdAccessory",
    "SELECT IdAccessory, IdFrameType, StackMax, StackMax, StackHeight FROM AccessoryFrame ORDER BY "
    "IdAccessory",
    "SELECT IdAccessory, FrameType, StackMax, StackMax, StackHeight FROM AccessoryFrame ORDER BY "
    "IdAccessory",
};

// A lookup through find, so asking for an unknown key gives null and adds nothing to the map.
template <typename Map, typename Key>
const typename Map::mapped_type* Find(const Map& map, const Key& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// Turns an id into a row through the index; the pointer goes into the vector itself and holds
// until that vector is cleared.
template <typename Record>
const Record* At(const std::vector<Record>& rows, const std::unordered_map<int32_t, uint32_t>& index,
                 int32_t id) {
  const uint32_t* pos = Find(index, id);
  return pos ? &rows[*pos] : nullptr;
}

// Takes the result of Find directly: null positions, meaning an unknown key, give an empty list.
// The order of the positions, and so of the SQL query, is kept.
template <typename Record>
std::vector<const Record*> AtAll(const std::vector<Record>& rows, const std::vector<uint32_t>* positions) {
  std::vector<const Record*> result;
  if (!positions) return result;
  result.reserve(positions->size());
  for (uint32_t pos : *positions) result.push_back(&rows[pos]);
  return result;
}

}  // namespace

// The reading step: schema check, then every catalogue table in order.
struct CatalogueReader {
  enum class Result { kRead, kSchemaRefused, kDamaged };

  static Result Read(sqlite3* db, ProjectorDatabase& target) {
    if (Statement stmt = Prepare(db, "PRAGMA user_version;")) {
      if (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        target.schema_ = SchemaFromUserVersion(sqlite3_column_int(stmt.get(), 0));
      }
    }
    // Decided before any table is read, so the column names of another major schema are never
    // tried.
    if (target.schema_.major != kSchemaMajor) return Result::kSchemaRefused;

    bool damaged = false;
    // Any table: a step that ends in an error means the file is damaged.
    auto note = [&damaged](TableRead read) {
      // A table that did not prepare passes without a mark, which is what lets catalogues lacking
      // an optional table load with that list empty.
      if (read == TableRead::kStepFailed) damaged = true;
      return read;
    };
    // The tables every catalogue has: unreadable means damaged.
    auto core = [&damaged](TableRead read) {
      // Stricter than note: a missing table counts too. Calls are nested as core(note(...)) since
      // note hands its outcome on.
      if (read != TableRead::kComplete) damaged = true;
    };

    // Reading goes on after damage is noted; the flag is looked at once, at the end, and Load then
    // drops all of it.
    ProjectorDatabase& d = target;
    // The ORDER BY clauses matter beyond looks: rows stay in this order in the vectors, and the
    // grouped indexes and the lists built from them inherit it.
    note(ReadLabels(db, "SELECT IdBrand, Label FROM Brands ORDER BY Label", d.brands_, &BrandRecord::IdBrand));
    note(ReadLabels(db, "SELECT IdChassisColor, Label FROM ChassisColor ORDER BY Label", d.chassisColors_,
                    &ChassisColorRecord::IdChassisColor));
    note(ReadLabels(db, "SELECT IdLensMounting, Label FROM LensMounting ORDER BY Label", d.lensMountings_,
                    &LensMountingRecord::IdLensMounting));
    note(ReadTable(db, "SELECT IdSerie, IdBrand, Label FROM Series ORDER BY Label", d.series_,
                   [](sqlite3_stmt* s, SeriesRecord& r) {
                     r.IdSerie = Int(s, 0);
                     r.IdBrand = Int(s, 1);
                     r.Label = ColumnText(s, 2);
                   }));
    note(ReadLabels(db, "SELECT IdChipTechnology, Label FROM ChipTechnology ORDER BY Label",
                    d.chipTechnologies_, &ChipTechnologyRecord::IdChipTechnology));
    note(ReadLabels(db, "SELECT IdLampType, Label FROM LampType ORDER BY Label", d.lampTypes_,
                    &LampTypeRecord::IdLampType));
    note(ReadLabels(db, "SELECT IdLensType, Label FROM LensType ORDER BY Label", d.lensTypes_,
                    &LensTypeRecord::IdLensType));
    note(ReadLabels(db, "SELECT IdAccessoryType, Label FROM AccessoryType ORDER BY Label", d.accessoryTypes_,
                    &AccessoryTypeRecord::IdAccessoryType));

    core(note(ReadProjectors(db, d.projectors_)));
    std::unordered_map<int32_t, LensLoss> lensLosses;
    // Lenses must come before relations, because this call fills lensLosses and the next one looks
    // up its fallback there.
    core(note(ReadLenses(db, d.lenses_, lensLosses)));
    core(note(ReadRelations(db, d.relations_, lensLosses)));
    // Runs once the relations are in place, as it parses the polygon text stored in them. Its
    // outcome is not noted, so a bad polygon never marks the file as damaged.
    ReadPolygons(db, d.relations_);

    note(ReadTable(db,
                   "SELECT IdAccessory, Label, Ref, IdAccessoryType, IdBrand, Model3DName, IdPbrMaterial, "
                   "Weight FROM Accessories ORDER BY Label",
                   d.accessories_, [](sqlite3_stmt* s, AccessoryRecord& r) {
                     r.IdAccessory = Int(s, 0);
                     r.Label = ColumnText(s, 1);
                     r.Ref = ColumnText(s, 2);
                     r.IdAccessoryType = Int(s, 3);
                     r.IdBrand = Int(s, 4);
                     r.Model3DName = ColumnText(s, 5);
                     r.IdPbrMaterial = Int(s, 6);
                     r.Weight = RealOr(s, 7, -1.0);
                   }));
    note(ReadTable(db,
                   "SELECT IdProjector, IdLens, IdAccessory FROM RelationAccessories ORDER BY IdProjector, "
                   "IdLens, IdAccessory",
                   d.relationAccessories_, [](sqlite3_stmt* s, RelationAccessoryRecord& r) {
                     r.IdProjector = Int(s, 0);
                     r.IdLens = Int(s, 1);
                     r.IdAccessory = Int(s, 2);
                   }));
    note(ReadTable(db,
                   "SELECT IdProjector, IdAccessory FROM ProjectorAccessories ORDER BY IdProjector, "
                   "IdAccessory",
                   d.projectorAccessories_, [](sqlite3_stmt* s, ProjectorAccessoryRecord& r) {
                     r.IdProjector = Int(s, 0);
                     r.IdAccessory = Int(s, 1);
                   }));
    note(ReadLabels(db, "SELECT IdFrameType, Label FROM FrameType ORDER BY IdFrameType", d.frameTypes_,
                    &FrameTypeRecord::IdFrameType));
    note(ReadFrames(db, d.accessoryFrames_));
    note(ReadTable(db,
                   "SELECT IdProjector, IdLens, IdAccessory, ConflictType FROM RelationAccessoryConflict "
                   "ORDER BY IdProjector, IdLens, IdAccessory",
                   d.relationAccessoryConflicts_, [](sqlite3_stmt* s, RelationAccessoryConflictRecord& r) {
                     r.IdProjector = Int(s, 0);
                     r.IdLens = Int(s, 1);
                     r.IdAccessory = Int(s, 2);
                     r.ConflictType = Int(s, 3);
                   }));
    note(ReadTable(db,
                   "SELECT IdPbrMaterial, Label, AlbedoTextureId, AlbedoColor, NormalTextureId, "
                   "RoughnessTextureId, RoughnessValue, MetalnessTextureId, MetalnessValue, "
                   "OcclusionTextureId, EmissiveTextureId, EmissiveColor, EmissiveIntensity FROM "
                   "PbrMaterial ORDER BY IdPbrMaterial",
                   d.pbrMaterials_, [](sqlite3_stmt* s, PbrMaterialRecord& r) {
                     r.IdPbrMaterial = Int(s, 0);
                     r.Label = ColumnText(s, 1);
                     r.AlbedoTextureId = Int(s, 2);
                     r.AlbedoColor = ColumnText(s, 3);
                     r.NormalTextureId = Int(s, 4);
                     r.RoughnessTextureId = Int(s, 5);
                     r.RoughnessValue = RealOr(s, 6, -1.0);
                     r.MetalnessTextureId = Int(s, 7);
                     r.MetalnessValue = RealOr(s, 8, -1.0);
                     r.OcclusionTextureId = Int(s, 9);
                     r.EmissiveTextureId = Int(s, 10);
                     r.EmissiveColor = ColumnText(s, 11);
                     // The one material figure whose NULL means full strength, 1.0, and not the -1
                     // used for an unset roughness or metalness.
                     r.EmissiveIntensity = RealOr(s, 12, 1.0);
                   }));
    note(ReadTable(db,
                   "SELECT Model3DName, SlotIndex, SlotName, IdPbrMaterial, IdPbrMaterialOn FROM "
                   "Model3DMaterial ORDER BY Model3DName, SlotIndex",
                   d.model3DMaterials_, [](sqlite3_stmt* s, Model3DMaterialRecord& r) {
                     r.Model3DName = ColumnText(s, 0);
                     r.SlotIndex = Int(s, 1);
                     r.SlotName = ColumnText(s, 2);
                     r.IdPbrMaterial = Int(s, 3);
                     r.IdPbrMaterialOn = Int(s, 4);
                   }));
    // One failed step in any noted table is enough, even if every other table was read to its end.
    return damaged ? Result::kDamaged : Result::kRead;
  }

  static TableRead ReadProjectors(sqlite3* db, std::vector<ProjectorRecord>& out) {
    for (const ProjectorStatement& form : kProjectorStatements) {
      const std::string sql = std::string(kProjectorHead) + form.stackMax + kProjectorMiddle +
                              form.stackHeight + form.tail + " FROM Projectors ORDER BY Ref";
      Statement stmt = Prepare(db, sql.c_str());
      // SQLite refuses to prepare a statement naming an unknown column, and that refusal is the
      // test for the form. Once a form prepares, a later error while stepping does not lead to
      // trying the next.
      if (!stmt) continue;
      return ReadRows(std::move(stmt), out, [&form](sqlite3_stmt* s, ProjectorRecord& p) {
        FillProjector(s, p);
        // Tail columns start at 32, right after the shared ones. With the second form,
        // IdChassisColor comes from 32 and IdLensMounting from 33, and the null entry then ends
        // the loop; fields without a column keep the record's default.
        for (int i = 0; i < 3 && form.ids[i]; ++i) p.*form.ids[i] = Int(s, 32 + i);
      });
    }
    return TableRead::kNotPrepared;
  }

  // Fills the lens records and, beside them, the losses by lens id that ReadRelations needs when a
  // relation has no loss columns.
  static TableRead ReadLenses(sqlite3* db, std::vector<LensRecord>& out,
                              std::unordered_map<int32_t, LensLoss>& losses) {
    for (const LensStatement& form : kLensStatements) {
      const std::string sql =
          std::string("SELECT IdLens, Ref, Label, Model3DName, IdBrand, Weight, IdPbrMaterial") +
          form.tail + " FROM Lenses ORDER BY COALESCE(Ref, Label)";
      Statement stmt = Prepare(db, sql.c_str());
      if (!stmt) continue;
      return ReadRows(std::move(stmt), out, [&form, &losses](sqlite3_stmt* s, LensRecord& l) {
        l.IdLens = Int(s, 0);
        l.Ref = ColumnText(s, 1);
        l.Label = ColumnText(s, 2);
        l.Model3DName = ColumnText(s, 3);
        l.IdBrand = Int(s, 4);
        l.Weight = RealOr(s, 5, -1.0);
        l.IdPbrMaterial = Int(s, 6);
        if (form.typeAndF) {
          l.IdLensType = Int(s, 7);
          l.MinFValue = RealOr(s, 8, 0.0);
          l.MaxFValue = RealOr(s, 9, 0.0);
        }
        if (form.single >= 0) l.LuminosityLoss = RealOr(s, form.single, 0.0);
        // An absent column and a NULL in a present one both end as -1, so the choice below need
        // not know which form was read.
        const double wide = form.wide >= 0 ? RealOr(s, form.wide, -1.0) : -1.0;
        const double tele = form.tele >= 0 ? RealOr(s, form.tele, -1.0) : -1.0;
        // One known end is enough to store the pair: a wide loss of 0.1 with a NULL tele gives
        // {0.1, -1}, and the single loss is not used to fill the gap.
        if (wide >= 0.0 || tele >= 0.0) {
          losses[l.IdLens] = {wide, tele};
        } else if (l.LuminosityLoss > 0.0) {
          // Only the single figure is known, so it serves both ends: 0.2 gives {0.2, 0.2}. A loss
          // of 0 makes no entry, and relations with this lens keep their defaults.
          losses[l.IdLens] = {l.LuminosityLoss, l.LuminosityLoss};
        }
      });
    }
    return TableRead::kNotPrepared;
  }

  // Reads the projector and lens pairs, completing their losses from the lens when the file's
  // Relations table has no columns for them.
  static TableRead ReadRelations(sqlite3* db, std::vector<RelationRecord>& out,
                                 const std::unordered_map<int32_t, LensLoss>& lensLosses) {
    for (size_t form = 0; form < std::size(kRelationTails); ++form) {
      const std::string sql = std::string(kRelationHead) + kRelationTails[form] +
                              " FROM Relations ORDER BY IdProjector, IdLens";
      Statement stmt = Prepare(db, sql.c_str());
      if (!stmt) continue;
      // Forms 0 and 1 carry the priority in column 12, and form 0 alone has the two losses in 13
      // and 14. Reading past the selected columns must be avoided, hence the flags.
      const bool hasPriority = form <= 1;
      const bool hasLosses = form == 0;
      // Capturing by reference works because ReadRows runs through all rows before it returns,
      // while these locals still live.
      return ReadRows(std::move(stmt), out, [&](sqlite3_stmt* s, RelationRecord& r) {
        r.IdProjector = Int(s, 0);
        r.IdLens = Int(s, 1);
        r.CommercialRatioMin = RealOr(s, 2, 0.0);
        r.CommercialRatioMax = RealOr(s, 3, 0.0);
        r.FormulaRatioLWSW = ColumnText(s, 4);
        r.FormulaRatioLTSW = ColumnText(s, 5);
        r.FormulaRatioLWL = ColumnText(s, 6);
        r.FormulaRatioLTL = ColumnText(s, 7);
        r.ImageCirclePolygon = ColumnText(s, 8);
        r.IsDefault = Int(s, 9) != 0;
        r.CenterLensX = RealOr(s, 10, 0.0);
        r.CenterLensY = RealOr(s, 11, 0.0);
        // NULL and negative priorities both become 0, which puts such a lens at the front in
        // GetLensesForProjector.
        if (hasPriority) r.PriorityLensesRange = std::max(0, Int(s, 12));
        if (hasLosses) {
          r.LuminosityLossW = RealOr(s, 13, -1.0);
          r.LuminosityLossT = RealOr(s, 14, -1.0);
        } else if (const LensLoss* loss = Find(lensLosses, r.IdLens)) {
          r.LuminosityLossW = loss->wide;
          r.LuminosityLossT = loss->tele;
        }
      });
    }
    return TableRead::kNotPrepared;
  }

  // Malformed JSON ends a polygon's rows with an error: it simply has no points.
  static void ReadPolygons(sqlite3* db, std::vector<RelationRecord>& relations) {
    // Lets SQLite's JSON functions take the text apart, one row per array element. The statement
    // is prepared once and bound anew for each relation.
    Statement stmt =
        Prepare(db, "SELECT json_extract(value, '$.x'), json_extract(value, '$.y') FROM json_each(?)");
    // Without the JSON functions in the SQLite library nothing prepares, and all relations simply
    // keep empty point lists.
    if (!stmt) return;
    for (RelationRecord& r : relations) {
      if (r.ImageCirclePolygon.empty()) continue;
      // The reset has to come before the bind: SQLite refuses new values on a statement that has
      // been stepped and not reset. It also clears the error a malformed polygon left behind.
      sqlite3_reset(stmt.get());
      sqlite3_clear_bindings(stmt.get());
      sqlite3_bind_text(stmt.get(), 1, r.ImageCirclePolygon.data(),
                        static_cast<int>(r.ImageCirclePolygon.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        // An element without x or y is skipped, and the points around it are still taken, so a
        // list may be shorter than its JSON array.
        if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL ||
            sqlite3_column_type(stmt.get(), 1) == SQLITE_NULL) {
          continue;
        }
        r.ImageCirclePoints.emplace_back(sqlite3_column_double(stmt.get(), 0),
                                         sqlite3_column_double(stmt.get(), 1));
      }
    }
  }

  // Reads the frame limits in whichever of the three forms prepares, bringing the oldest numbering
  // of kinds in line with the newer one.
  static TableRead ReadFrames(sqlite3* db, std::vector<AccessoryFrameRecord>& out) {
    for (size_t form = 0; form < std::size(kFrameStatements); ++form) {
      Statement stmt = Prepare(db, kFrameStatements[form]);
      if (!stmt) continue;
      // Tied to the last entry of kFrameStatements, the one that selects FrameType; a form added
      // or moved there needs this number changed.
      const bool oldKind = form == 2;
      return ReadRows(std::move(stmt), out, [oldKind](sqlite3_stmt* s, AccessoryFrameRecord& f) {
        f.IdAccessory = Int(s, 0);
        // The oldest schema numbered the two kinds the other way round.
        f.IdFrameType = oldKind ? (IntOr(s, 1, 0) == 2 ? 1 : 2) : Int(s, 1);
        f.StackMaxTableMount = IntOr(s, 2, -1);
        f.StackMaxCeilingMount = IntOr(s, 3, -1);
        f.StackHeight = RealOr(s, 4, -1.0);
      });
    }
    return TableRead::kNotPrepared;
  }
};

// Only keeps the path and creates the geometry cache; no file is touched until Load.
ProjectorDatabase::ProjectorDatabase(std::filesystem::path path)
    : path_(std::move(path)), geometryCache_(std::make_shared<Model3DGeometryCache>()) {}

ProjectorDatabase::~ProjectorDatabase() = default;
// Moving hands over the vectors' storage and the indexes hold positions, not addresses, so lookups
// go on working in the new owner.
ProjectorDatabase::ProjectorDatabase(ProjectorDatabase&&) noexcept = default;
ProjectorDatabase& ProjectorDatabase::operator=(ProjectorDatabase&&) noexcept = default;

std::filesystem::path ProjectorDatabase::DefaultDatabasePath() {
  return std::filesystem::path(KESTRUNE_DEV_DB_DIR) / "projectors.db";
}

std::filesystem::path ProjectorDatabase::DefaultManifestPath() {
  return std::filesystem::path(KESTRUNE_DEV_DB_DIR) / "projectors.manifest";
}

// Brings the object back to its state before loading, apart from path_ and geometryCache_, which
// stay. Every table and index must be listed: a list left out would keep old rows, and a grouped
// index left out would gain its positions twice on the next Load.
void ProjectorDatabase::Clear() {
  manifest_ = ProjectorDatabaseManifest{};
  loaded_ = false;
  lastLoadError_ = kLoadErrorNone;
  schema_ = SchemaVersion{};
  brands_.clear();
  series_.clear();
  chassisColors_.clear();
  lensMountings_.clear();
  chipTechnologies_.clear();
  lampTypes_.clear();
  lensTypes_.clear();
  accessoryTypes_.clear();
  frameTypes_.clear();
  projectors_.clear();
  lenses_.clear();
  relations_.clear();
  accessories_.clear();
  relationAccessories_.clear();
  projectorAccessories_.clear();
  accessoryFrames_.clear();
  relationAccessoryConflicts_.clear();
  pbrMaterials_.clear();
  model3DMaterials_.clear();
  brandIndex_.clear();
  seriesIndex_.clear();
  chassisColorIndex_.clear();
  lensMountingIndex_.clear();
  chipTechnologyIndex_.clear();
  lampTypeIndex_.clear();
  lensTypeIndex_.clear();
  accessoryTypeIndex_.clear();
  frameTypeIndex_.clear();
  projectorIndex_.clear();
  lensIndex_.clear();
  relationIndex_.clear();
  relationsByProjector_.clear();
  relationsByLens_.clear();
  accessoryIndex_.clear();
  relationAccessoriesByRelation_.clear();
  projectorAccessoriesByProjector_.clear();
  accessoryFrameIndex_.clear();
  conflictsByRelation_.clear();
  pbrMaterialIndex_.clear();
  model3DMaterialsByModel_.clear();
}

// May be called again to reload. The old content goes first, so record pointers from earlier
// getters end here even if the new read fails.
bool ProjectorDatabase::Load() {
  Clear();
  if (!LoadSqliteDatabase()) {
    // Keep the code and the schema found; drop whatever was read.
    const int error = lastLoadError_;
    const SchemaVersion schema = schema_;
    Clear();
    // Put back after the second Clear, which would otherwise reset both; callers can then tell why
    // the load failed and which schema was met.
    lastLoadError_ = error;
    schema_ = schema;
    return false;
  }
  // Only after a complete read, since the indexes store positions in vectors that must no longer
  // grow or be reordered.
  BuildIndexes();
  loaded_ = true;
  return true;
}

namespace {

// Why a file does not open as a catalogue: missing or plain, or enciphered.
int NotOpenedError(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A path that cannot be examined is treated like a missing one, and both share the code of a
  // plain file that does not read.
  if (ec || !std::filesystem::exists(status)) return ProjectorDatabase::kLoadErrorPlainFile;
  // What remains is told apart by the look of the file itself: one that does not look like plain
  // SQLite is taken to be enciphered.
  return detail::LooksLikePlainSqlite(path) ? ProjectorDatabase::kLoadErrorPlainFile
                                            : ProjectorDatabase::kLoadErrorEnciphered;
}

}  // namespace

// Opens the file, lets CatalogueReader fill this object, and turns its outcome into
// lastLoadError_. Partly read tables are left for Load to clear.
bool ProjectorDatabase::LoadSqliteDatabase() {
  detail::ReadOnlyConnection connection = detail::OpenReadOnly(path_);
  if (!connection) {
    lastLoadError_ = NotOpenedError(path_);
    return false;
  }
  switch (CatalogueReader::Read(connection.get(), *this)) {
    case CatalogueReader::Result::kRead:
      return true;
    case CatalogueReader::Result::kSchemaRefused:
      lastLoadError_ = kLoadErrorSchema;
      return false;
    case CatalogueReader::Result::kDamaged:
      // Damage has no code of its own: the file is examined again, as for a failed open, and
      // reported as plain or enciphered.
      lastLoadError_ = NotOpenedError(path_);
      return false;
  }
  return false;
}

namespace {

// Maps each key to the row's position. With a repeated key the later row wins, so a lookup by id
// finds the last one in query order, though all of them remain in the vector.
template <typename Record, typename Key>
void IndexSingle(const std::vector<Record>& rows, std::unordered_map<Key, uint32_t>& index,
                 Key (*key)(const Record&)) {
  index.reserve(rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) index[key(rows[i])] = i;
}

}  // namespace

// Derives all indexes from the tables just read. They must be empty on entry, because the grouped
// ones append. Unique ids go through IndexSingle, while relations, accessories, conflicts and
// materials also need lists of positions, pushed in row order.
void ProjectorDatabase::BuildIndexes() {
  // The template arguments are spelled out because a lambda turns into the plain function pointer
  // IndexSingle takes only when that type is already fixed.
  IndexSingle<BrandRecord, int32_t>(brands_, brandIndex_, [](const BrandRecord& r) { return r.IdBrand; });
  IndexSingle<SeriesRecord, int32_t>(series_, seriesIndex_, [](const SeriesRecord& r) { return r.IdSerie; });
  IndexSingle<ChassisColorRecord, int32_t>(chassisColors_, chassisColorIndex_,
                                           [](const ChassisColorRecord& r) { return r.IdChassisColor; });
  IndexSingle<LensMountingRecord, int32_t>(lensMountings_, lensMountingIndex_,
                                           [](const LensMountingRecord& r) { return r.IdLensMounting; });
  IndexSingle<ChipTechnologyRecord, int32_t>(chipTechnologies_, chipTechnologyIndex_,
                                             [](const ChipTechnologyRecord& r) { return r.IdChipTechnology; });
  IndexSingle<LampTypeRecord, int32_t>(lampTypes_, lampTypeIndex_, [](const LampTypeRecord& r) { return r.IdLampType; });
  IndexSingle<LensTypeRecord, int32_t>(lensTypes_, lensTypeIndex_, [](const LensTypeRecord& r) { return r.IdLensType; });
  IndexSingle<AccessoryTypeRecord, int32_t>(accessoryTypes_, accessoryTypeIndex_,
                                            [](const AccessoryTypeRecord& r) { return r.IdAccessoryType; });
  IndexSingle<FrameTypeRecord, int32_t>(frameTypes_, frameTypeIndex_, [](const FrameTypeRecord& r) { return r.IdFrameType; });
  IndexSingle<ProjectorRecord, int32_t>(projectors_, projectorIndex_, [](const ProjectorRecord& r) { return r.IdProjector; });
  IndexSingle<LensRecord, int32_t>(lenses_, lensIndex_, [](const LensRecord& r) { return r.IdLens; });
  IndexSingle<RelationRecord, uint64_t>(relations_, relationIndex_, [](const RelationRecord& r) {
    return MakeRelationKey(r.IdProjector, r.IdLens);
  });
  // Each relation is listed under its projector and under its lens, so both directions can be
  // walked without a scan. Since rows come sorted by projector and then lens, each projector's
  // list runs by lens id and each lens's list by projector id.
  for (uint32_t i = 0; i < relations_.size(); ++i) {
    relationsByProjector_[relations_[i].IdProjector].push_back(i);
    relationsByLens_[relations_[i].IdLens].push_back(i);
  }
  IndexSingle<AccessoryRecord, int32_t>(accessories_, accessoryIndex_, [](const AccessoryRecord& r) { return r.IdAccessory; });
  for (uint32_t i = 0; i < relationAccessories_.size(); ++i) {
    const auto& r = relationAccessories_[i];
    relationAccessoriesByRelation_[MakeRelationKey(r.IdProjector, r.IdLens)].push_back(i);
  }
  for (uint32_t i = 0; i < projectorAccessories_.size(); ++i) {
    projectorAccessoriesByProjector_[projectorAccessories_[i].IdProjector].push_back(i);
  }
  // Keyed by accessory, so one frame row per accessory can be found; with several, the last row
  // read is the one returned.
  IndexSingle<AccessoryFrameRecord, int32_t>(accessoryFrames_, accessoryFrameIndex_,
                                             [](const AccessoryFrameRecord& r) { return r.IdAccessory; });
  for (uint32_t i = 0; i < relationAccessoryConflicts_.size(); ++i) {
    const auto& r = relationAccessoryConflicts_[i];
    conflictsByRelation_[MakeRelationKey(r.IdProjector, r.IdLens)].push_back(i);
  }
  IndexSingle<PbrMaterialRecord, int32_t>(pbrMaterials_, pbrMaterialIndex_,
                                          [](const PbrMaterialRecord& r) { return r.IdPbrMaterial; });
  for (uint32_t i = 0; i < model3DMaterials_.size(); ++i) {
    model3DMaterialsByModel_[model3DMaterials_[i].Model3DName].push_back(i);
  }
}

// This and the other single-record getters answer null for an unknown id, and all ids are unknown
// before a successful Load.
const BrandRecord* ProjectorDatabase::GetBrandById(int32_t id) const { return At(brands_, brandIndex_, id); }
const SeriesRecord* ProjectorDatabase::GetSeriesById(int32_t id) const { return At(series_, seriesIndex_, id); }
const ChassisColorRecord* ProjectorDatabase::GetChassisColorById(int32_t id) const {
  return At(chassisColors_, chassisColorIndex_, id);
}
const LensMountingRecord* ProjectorDatabase::GetLensMountingById(int32_t id) const {
  return At(lensMountings_, lensMountingIndex_, id);
}
const ChipTechnologyRecord* ProjectorDatabase::GetChipTechnologyById(int32_t id) const {
  return At(chipTechnologies_, chipTechnologyIndex_, id);
}
const LampTypeRecord* ProjectorDatabase::GetLampTypeById(int32_t id) const { return At(lampTypes_, lampTypeIndex_, id); }
const LensTypeRecord* ProjectorDatabase::GetLensTypeById(int32_t id) const { return At(lensTypes_, lensTypeIndex_, id); }
const FrameTypeRecord* ProjectorDatabase::GetFrameTypeById(int32_t id) const {
  return At(frameTypes_, frameTypeIndex_, id);
}
const AccessoryTypeRecord* ProjectorDatabase::GetAccessoryTypeById(int32_t id) const {
  return At(accessoryTypes_, accessoryTypeIndex_, id);
}
const ProjectorRecord* ProjectorDatabase::GetProjectorById(int32_t id) const {
  return At(projectors_, projectorIndex_, id);
}
const LensRecord* ProjectorDatabase::GetLensById(int32_t id) const { return At(lenses_, lensIndex_, id); }
const AccessoryRecord* ProjectorDatabase::GetAccessoryById(int32_t id) const {
  return At(accessories_, accessoryIndex_, id);
}
const PbrMaterialRecord* ProjectorDatabase::GetPbrMaterialById(int32_t id) const {
  return At(pbrMaterials_, pbrMaterialIndex_, id);
}
const AccessoryFrameRecord* ProjectorDatabase::GetAccessoryFrame(int32_t idAccessory) const {
  return At(accessoryFrames_, accessoryFrameIndex_, idAccessory);
}

// Looks the pair up by its combined key; should the same pair be stored twice, the later row is
// given.
const RelationRecord* ProjectorDatabase::GetRelation(int32_t idProjector, int32_t idLens) const {
  const uint32_t* pos = Find(relationIndex_, MakeRelationKey(idProjector, idLens));
  return pos ? &relations_[*pos] : nullptr;
}

// Packs the projector into the upper 32 bits and the lens into the lower: 3 and 7 give
// 0x0000000300000007. Both go through uint32_t first, since a negative lens id widened directly
// would fill the upper half with ones and hide the projector.
uint64_t ProjectorDatabase::MakeRelationKey(int32_t idProjector, int32_t idLens) {
  return (uint64_t{static_cast<uint32_t>(idProjector)} << 32) | uint64_t{static_cast<uint32_t>(idLens)};
}

// The first relation flagged as default wins, which is the one with the lowest lens id when
// several are flagged. Null means the projector is unknown or has no flagged relation.
const RelationRecord* ProjectorDatabase::GetDefaultRelationForProjector(int32_t idProjector) const {
  if (const auto* positions = Find(relationsByProjector_, idProjector)) {
    for (uint32_t pos : *positions) {
      if (relations_[pos].IsDefault) return &relations_[pos];
    }
  }
  return nullptr;
}

// Accessories tied to this exact projector and lens pair, in order of accessory id; those tied to
// the projector alone come from GetAccessoriesForProjector.
std::vector<const RelationAccessoryRecord*> ProjectorDatabase::GetAccessoriesForRelation(
    int32_t idProjector, int32_t idLens) const {
  return AtAll(relationAccessories_,
               Find(relationAccessoriesByRelation_, MakeRelationKey(idProjector, idLens)));
}

std::vector<const ProjectorAccessoryRecord*> ProjectorDatabase::GetAccessoriesForProjector(
    int32_t idProjector) const {
  return AtAll(projectorAccessories_, Find(projectorAccessoriesByProjector_, idProjector));
}

std::vector<const RelationAccessoryConflictRecord*> ProjectorDatabase::GetAccessoryConflictsForRelation(
    int32_t idProjector, int32_t idLens) const {
  return AtAll(relationAccessoryConflicts_, Find(conflictsByRelation_, MakeRelationKey(idProjector, idLens)));
}

// Answers the type of the first conflict row for the accessory. 0 covers both no such row and a
// row whose stored type is 0 or NULL.
int ProjectorDatabase::GetAccessoryConflict(int32_t idProjector, int32_t idLens,
                                            int32_t idAccessory) const {
  if (const auto* positions = Find(conflictsByRelation_, MakeRelationKey(idProjector, idLens))) {
    for (uint32_t pos : *positions) {
      if (relationAccessoryConflicts_[pos].IdAccessory == idAccessory) {
        return relationAccessoryConflicts_[pos].ConflictType;
      }
    }
  }
  return 0;
}

// The model name is compared exactly, case included; its materials come in slot order as the query
// sorted them.
std::vector<const Model3DMaterialRecord*> ProjectorDatabase::GetModel3DMaterialsForModel(
    const std::string& name) const {
  return AtAll(model3DMaterials_, Find(model3DMaterialsByModel_, name));
}

// Relations come in order of lens id, without regard to the priority that GetLensesForProjector
// sorts by.
std::vector<const RelationRecord*> ProjectorDatabase::GetRelationsForProjector(int32_t idProjector) const {
  std::vector<const RelationRecord*> result;
  if (const auto* positions = Find(relationsByProjector_, idProjector)) {
    result.reserve(positions->size());
    for (uint32_t pos : *positions) result.push_back(&relations_[pos]);
  }
  return result;
}

std::vector<const LensRecord*> ProjectorDatabase::GetLensesForProjector(int32_t idProjector) const {
  std::vector<const LensRecord*> result;
  const auto* positions = Find(relationsByProjector_, idProjector);
  if (!positions) return result;
  // A copy is sorted because the index is shared by all lookups and must keep its row order.
  std::vector<uint32_t> order = *positions;
  // The stable sort leaves lenses of equal priority in order of lens id. Lenses 4, 7 and 9 with
  // priorities 2, 0 and 2 come out as 7, 4, 9; where the file has no priority column, all are
  // equal and the order by id remains.
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return relations_[a].PriorityLensesRange < relations_[b].PriorityLensesRange;
  });
  result.reserve(order.size());
  for (uint32_t pos : order) {
    // A relation may name a lens that has no row of its own. It is skipped, so the list holds no
    // null but can be shorter than the list of relations.
    if (const LensRecord* lens = GetLensById(relations_[pos].IdLens)) result.push_back(lens);
  }
  return result;
}

// The reverse of GetLensesForProjector, but in order of projector id and without priorities;
// relations naming a projector that is not in the catalogue are left out.
std::vector<const ProjectorRecord*> ProjectorDatabase::GetProjectorsForLens(int32_t idLens) const {
  std::vector<const ProjectorRecord*> result;
  if (const auto* positions = Find(relationsByLens_, idLens)) {
    result.reserve(positions->size());
    for (uint32_t pos : *positions) {
      if (const ProjectorRecord* projector = GetProjectorById(relations_[pos].IdProjector)) {
        result.push_back(projector);
      }
    }
  }
  return result;
}

}  // namespace kestrune
