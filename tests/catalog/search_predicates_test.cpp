/*
 * Pins how one search condition is decided against catalogue records: throw ratios and f-numbers
 * as ranges, names and types as text, projector figures as numbers, ids as bounded digit strings.
 * The first tests feed hand-built values straight to the predicates, so their edge cases need no
 * database. The DevCatalogue tests share one database, loaded before the first of them and freed
 * after the last. Most start from a typed query, whose tokens are looked up in the keyword table
 * and turned into conditions that are then tried on projectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "catalog/search_predicates.h"

namespace cinema {
namespace {

using Op = NumericPredicate::Op;

// The fallback operator applies when the text names none, so "1.5" means equal to 1.5 while
// "1.8-3" becomes a range. EXPECT is used because gtest's ASSERT macros need a function returning
// void.
LensPredicate Numeric(LensPredicate::Kind kind, const char* text, Op fallback = Op::Equal) {
  LensPredicate p;
  p.kind = kind;
  p.range = ParseNumericPredicate(text, fallback);
  EXPECT_TRUE(p.range.valid) << text;
  return p;
}

LensPredicate Text(LensPredicate::Kind kind, const char* text) {
  LensPredicate p;
  p.kind = kind;
  p.text = text;
  return p;
}

kestrune::RelationRecord Relation(double lo, double hi) {
  kestrune::RelationRecord r;
  r.CommercialRatioMin = lo;
  r.CommercialRatioMax = hi;
  return r;
}

// A condition holds when some ratio in the relation's range meets it. For 1.2 to 2.0, "1.8-3"
// holds because the spans overlap and "0.5-1.2" because they touch, but "<1.2" fails since nothing
// lies strictly below that end. Reversed ends count as if sorted, and an upper end of 0 leaves the
// single ratio 0.8. A relation without a positive end, or no relation, meets none of the
// conditions tried.
TEST(EvalLensPredicate, ThrowConditionsAgainstTheRelationsRange) {
  const kestrune::LensRecord lens;
  const kestrune::RelationRecord zoom = Relation(1.2, 2.0);
  const kestrune::RelationRecord reversed = Relation(2.0, 1.2);
  const kestrune::RelationRecord fixed = Relation(0.8, 0);
  const kestrune::RelationRecord noData = Relation(0, -1);
  const struct {
    const char* condition;
    const kestrune::RelationRecord* relation;
    bool holds;
  } cases[] = {
      {"1.5", &zoom, true},       {">1.9", &zoom, true},    {"1.8-3", &zoom, true},
      {"<1.2", &zoom, false},     {"<=1.2", &zoom, true},   {">2", &zoom, false},
      {">=2", &zoom, true},       {"2.5-3", &zoom, false},  {"0.5-1.2", &zoom, true},
      {"1.1", &zoom, false},      {"1.5", &reversed, true}, {"<1.3", &reversed, true},
      {"0.8", &fixed, true},      {"<0.8", &fixed, false},  {">=0.8", &fixed, true},
      {"1", &noData, false},      {">0", &noData, false},   {"1.5", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvalLensPredicate(lens, c.relation, Numeric(LensPredicate::Throw, c.condition), nullptr),
              c.holds)
        << "throw " << c.condition;
  }
}

// The relation passed in spans 1 to 2, yet ">0" fails for the lens without f-numbers, so its range
// never fills the gap. With just the upper end set, a lens counts as the single value 2.8: "<2.8"
// fails and ">=2.8" holds.
TEST(EvalLensPredicate, FNumberConditionsUseTheLensOwnRange) {
  kestrune::LensRecord single;  // only the upper end published
  single.MaxFValue = 2.8;
  kestrune::LensRecord none;
  kestrune::LensRecord zoom;
  zoom.MinFValue = 1.8;
  zoom.MaxFValue = 2.5;
  const kestrune::RelationRecord anyRelation = Relation(1, 2);
  const struct {
    const char* condition;
    const kestrune::LensRecord* lens;
    bool holds;
  } cases[] = {
      {"2.8", &single, true},  {"<2.8", &single, false}, {">=2.8", &single, true},
      {"2", &zoom, true},      {"<2", &zoom, true},      {">2.5", &zoom, false},
      {"2.5-4", &zoom, true},  {"<2.8", &none, false},   {">0", &none, false},
      {"0-100", &none, false}, {"2.8", &none, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvalLensPredicate(*c.lens, &anyRelation, Numeric(LensPredicate::FNumber, c.condition),
                                nullptr),
              c.holds)
        << "fvalue " << c.condition;
  }
}

// A name condition searches the label, the reference, the 3D model name and the display name,
// which is why the blank lens is found by "lens". An empty needle matches a name, but a type
// condition without a type record fails even with empty text.
TEST(EvalLensPredicate, NameAndTypeConditionsSearchTheLensTexts) {
  kestrune::LensRecord lens;
  lens.Label = "ET-DLE030 Ultra Short";
  lens.Ref = "ELX-030";
  lens.Model3DName = "lens_ust_mirror";
  kestrune::LensRecord unnamed;
  kestrune::LensRecord refOnly;
  refOnly.Ref = "Zoom-7";
  kestrune::LensTypeRecord type;
  type.Label = "Ultra Short Throw";

  const struct {
    const char* what;
    const kestrune::LensRecord* lens;
    LensPredicate predicate;
    const kestrune::LensTypeRecord* type;
    bool holds;
  } cases[] = {
      {"label", &lens, Text(LensPredicate::Name, "ultra"), nullptr, true},
      {"ref", &lens, Text(LensPredicate::Name, "elx"), nullptr, true},
      {"model only", &lens, Text(LensPredicate::Name, "mirror"), nullptr, true},
      {"nowhere", &lens, Text(LensPredicate::Name, "tele"), nullptr, false},
      {"empty text", &unnamed, Text(LensPredicate::Name, ""), nullptr, true},
      {"display name Lens", &unnamed, Text(LensPredicate::Name, "lens"), nullptr, true},
      {"ref as display name", &refOnly, Text(LensPredicate::Name, "zoom"), nullptr, true},
      {"type", &lens, Text(LensPredicate::Type, "short throw"), &type, true},
      {"type differs", &lens, Text(LensPredicate::Type, "zoom"), &type, false},
      {"no type record", &lens, Text(LensPredicate::Type, ""), nullptr, false},
      {"unassigned kind 2", &lens, Text(static_cast<LensPredicate::Kind>(2), ""), &type, false},
  };
  // The row cast from 2 checks that an unassigned kind is rejected, although its empty text would
  // match a name.
  for (const auto& c : cases) {
    EXPECT_EQ(EvalLensPredicate(*c.lens, nullptr, c.predicate, c.type), c.holds) << c.what;
  }
}

TEST(ProjectorNumber, MissingFiguresMeetNoCondition) {
  const kestrune::ProjectorRecord unknown;  // every figure as a NULL column reads
  kestrune::ProjectorRecord known;
  known.LumensNormalISO = 5000;
  known.LumensNormalANSI = 0;  // published as zero: still a figure
  known.ContrastRatio = 10000;
  known.MatrixH = 1920;
  known.MatrixV = 1200;
  known.Width = 0.5;
  known.StackMaxWNF = 2;
  known.Weight = std::numeric_limits<double>::infinity();

  // Walks the enum by value, so it relies on Lumens to VPix being an unbroken run of numeric
  // projector fields. A text field such as Brand inside the run would return nullopt and pass
  // without testing anything.
  for (int f = static_cast<int>(SearchField::Lumens); f <= static_cast<int>(SearchField::VPix); ++f) {
    const auto field = static_cast<SearchField>(f);
    EXPECT_EQ(ProjectorNumber(unknown, field), std::nullopt) << f;
    // If a missing figure were read as 0, conditions such as "<100000", "0-1000000" and "=0" would
    // accept it.
    for (const char* condition : {">0", "<100000", ">=0", "<=1000000000", "0-1000000", "=0", "0"}) {
      const NumericPredicate p = ParseNumericPredicate(condition, Op::GreaterEqual);
      EXPECT_FALSE(MatchesNumeric(p, ProjectorNumber(unknown, field))) << f << " " << condition;
    }
  }
  EXPECT_EQ(ProjectorNumber(known, SearchField::Lumens), 5000.0);
  EXPECT_EQ(ProjectorNumber(known, SearchField::LumensAnsi), 0.0);
  EXPECT_EQ(ProjectorNumber(known, SearchField::Contrast), 10000.0);
  EXPECT_EQ(ProjectorNumber(known, SearchField::HPix), 1920.0);
  EXPECT_EQ(ProjectorNumber(known, SearchField::VPix), 1200.0);
  EXPECT_EQ(ProjectorNumber(known, SearchField::Width), 0.5);
  EXPECT_EQ(ProjectorNumber(known, SearchField::Stack), 2.0);
  EXPECT_EQ(ProjectorNumber(known, SearchField::Weight), std::nullopt);
  EXPECT_EQ(ProjectorNumber(known, SearchField::Brand), std::nullopt);
  EXPECT_EQ(ProjectorNumber(known, SearchField::Throw), std::nullopt);
}

// The slack for equality grows with the number: 0.0049 off 5000 passes and 0.006 does not, while
// near 0.5 a gap of 0.0000009 passes and 0.0000020 does not. Ranges include both ends, and a
// strict operator rejects the bound itself.
TEST(MatchesNumeric, ComparesWithATolerantEqual) {
  const struct {
    const char* condition;
    double value;
    bool holds;
  } cases[] = {
      {"5000", 5000, true},         {"5000", 4999.99, false},   {">5000", 5000, false},
      {"<=5000", 5000, true},       {"<5000", 4999, true},      {"=5000", 4999.9951, true},
      {"=5000", 5000.0049, true},    {"=5000", 5000.006, false}, {"=0.5", 0.5000009, true},
      {"=0.5", 0.500002, false},    {"=0", 0.0000009, true},    {"1000-2000", 2000, true},
      {"2000-1000", 999, false},    {"1000-2000", 1500, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesNumeric(ParseNumericPredicate(c.condition, Op::GreaterEqual), c.value),
              c.holds)
        << c.condition << " vs " << c.value;
  }
  EXPECT_FALSE(MatchesNumeric(NumericPredicate{}, 1.0));
}

// The result 0 means the text is not a usable id. Leading zeros are allowed, but signs, blanks and
// trailing letters are not, and 2147483648, one above the largest int32_t, gives 0 and does not
// wrap to a negative id.
TEST(ParseCatalogueId, ReadsOnlyBoundedDigitStrings) {
  const struct {
    const char* text;
    int32_t id;
  } cases[] = {
      {"", 0},           {"7", 7},       {"0007", 7},          {"2147483647", 2147483647},
      {"2147483648", 0}, {"99999999999999999999999", 0},      {"-3", 0},
      {"+3", 0},         {" 3", 0},      {"3a", 0},            {"\xD9\xA3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCatalogueId(c.text), c.id) << c.text;
}

// The generated development catalogue, loaded once for the tests below.
class DevCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new kestrune::ProjectorDatabase(std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db");
    ASSERT_TRUE(db_->Load()) << db_->GetLastLoadError();
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  // The lens conditions of a query, built as the search run builds them.
  static std::vector<LensPredicate> LensConditions(const char* query) {
    std::vector<LensPredicate> predicates;
    for (const SearchToken& token : TokenizeSearch(query)) {
      const SearchKeyword* keyword = FindSearchKeyword(token.key);
      // Precondition for callers: each token has to carry a lens keyword, since the switch below
      // reads its field.
      EXPECT_TRUE(keyword != nullptr && keyword->category == SearchCategory::Lens) << token.text;
      LensPredicate p;
      switch (keyword->field) {
        case SearchField::Lens: p.kind = LensPredicate::Name; break;
        case SearchField::LensType: p.kind = LensPredicate::Type; break;
        case SearchField::Throw: p.kind = LensPredicate::Throw; break;
        default: p.kind = LensPredicate::FNumber; break;
      }
      if (p.kind == LensPredicate::Name || p.kind == LensPredicate::Type) {
        p.text = AsciiLowerCopy(token.value);
      } else {
        // "throw<0.8" takes Less from its separator, while "throw:0.5" falls back to Equal, which
        // for a lens range means that 0.5 lies within it.
        p.range = ParseNumericPredicate(token.value, OpForSeparator(token.separator, Op::Equal));
        EXPECT_TRUE(p.range.valid) << token.text;
      }
      predicates.push_back(p);
    }
    return predicates;
  }

  // Returns a reference, so the blank fallback record is static and outlives the call. An unknown
  // id fails the check, and the test then goes on with that record.
  static const kestrune::ProjectorRecord& Projector(int32_t id) {
    const kestrune::ProjectorRecord* p = db_->GetProjectorById(id);
    EXPECT_NE(p, nullptr) << id;
    static const kestrune::ProjectorRecord kNone;
    return p != nullptr ? *p : kNone;
  }

  // Static because gtest calls the suite set-up and tear-down without a fixture object. A change
  // made through it by one test would reach the next.
  static kestrune::ProjectorDatabase* db_;
};

kestrune::ProjectorDatabase* DevCatalogue::db_ = nullptr;

// Conditions may not be spread over several lenses. On projector 1 the ultra lens and the lens
// with a throw above 1 are different ones, so "lens:ultra throw>1" fails.
TEST_F(DevCatalogue, OneAndTheSameLensMustMeetEveryLensCondition) {
  const struct {
    const char* query;
    int32_t projector;
    bool matches;
  } cases[] = {
      {"lens:ultra throw<0.8", 1, true},      // the 0.38:1 ultra short throw lens
      {"lens:ultra throw<0.8", 2, false},     // no ultra short throw lens at all
      {"lens:zoom throw<0.8", 1, true},       // the 0.75-0.93 wide zoom
      {"lens:zoom throw<0.8", 4, false},      // zooms, but none below 1.39
      {"lens:ultra throw>1", 1, false},       // each holds for a different lens
      {"lenstype:periscope", 2, true},
      {"lenstype:periscope", 1, false},
      {"throw:1.5 f<2", 4, true},             // cinema zoom 1.39-2.10, f/1.7
      {"throw:0.5", 13, true},
      {"fvalue<=3", 13, false},               // its only lens publishes no f-number
      {"lens:AUR-UST", 1, true},              // found by reference
      {"lens:bent90", 1, true},               // found by model name only
      {"throw:1-1.2", 7, false},              // relation to a lens the catalogue lacks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesLensPredicates(*db_, c.projector, LensConditions(c.query)), c.matches)
        << c.query << " on projector " << c.projector;
  }
  // With no conditions the answer is true even for id 999; once a condition is given, a projector
  // without lenses cannot meet it.
  EXPECT_TRUE(MatchesLensPredicates(*db_, 16, {}));
  EXPECT_TRUE(MatchesLensPredicates(*db_, 999, {}));
  EXPECT_FALSE(MatchesLensPredicates(*db_, 999, LensConditions("lens:zoom")));  // no lenses
}

// Expected texts are the names from the lookup rows, not the ids stored on the projector. A
// missing reference or lookup value reads as an empty string, as do the numeric field and the lens
// field tried last.
TEST_F(DevCatalogue, TextKeywordsReadTheProjectorAndItsLookupRows) {
  const struct {
    int32_t projector;
    SearchField field;
    const char* text;
  } cases[] = {
      {1, SearchField::Brand, "Aurelon"},      {1, SearchField::Serie, "Lumora"},
      {1, SearchField::Label, "Lumora L12"},   {1, SearchField::Ref, "AUR-L12"},
      {1, SearchField::Model, "body_aur_l12"}, {1, SearchField::Chip, "DLP"},
      {1, SearchField::Lamp, "Laser"},         {1, SearchField::Chassis, "Black"},
      {1, SearchField::Mount, "Interchangeable"}, {1, SearchField::Res, "1920x1200"},
      {13, SearchField::Chip, "LCoS"},         {13, SearchField::Ref, ""},
      {16, SearchField::Chip, ""},             {16, SearchField::Lamp, ""},
      {16, SearchField::Serie, ""},            {16, SearchField::Chassis, ""},
      {1, SearchField::Lumens, ""},            {1, SearchField::Lens, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProjectorFieldText(*db_, Projector(c.projector), c.field), c.text)
        << c.projector << " field " << static_cast<int>(c.field);
  }
  // A chip id too long for an int names no row rather than wrapping round.
  kestrune::ProjectorRecord overflowing = Projector(1);
  // Changes a copy, so the shared catalogue keeps its own value. The number is 2^32 + 1, which
  // would become id 1 if cut to 32 bits.
  overflowing.IdChipTechnology = "4294967297";
  EXPECT_EQ(ProjectorFieldText(*db_, overflowing, SearchField::Chip), "");
}

TEST_F(DevCatalogue, NumericFiltersPassOnlyProjectorsThatHaveTheFigure) {
  const auto passing = [](const char* query) {
    const SearchToken token = TokenizeSearch(query).at(0);
    const SearchKeyword* keyword = FindSearchKeyword(token.key);
    // Projector figures read ":" as at least, unlike lens figures, so "stack:3" below means three
    // or more.
    const NumericPredicate p =
        ParseNumericPredicate(token.value, OpForSeparator(token.separator, Op::GreaterEqual));
    std::vector<int32_t> ids;
    for (const kestrune::ProjectorRecord& projector : db_->GetProjectors()) {
      if (MatchesNumeric(p, ProjectorNumber(projector, keyword->field))) {
        ids.push_back(projector.IdProjector);
      }
    }
    // Sorted so the expected lists do not depend on the order of projectors in the catalogue.
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  using Ids = std::vector<int32_t>;
  EXPECT_EQ(passing("lumens>=30000"), (Ids{4, 8, 12}));
  EXPECT_EQ(passing("lumens<5000"), (Ids{9}));          // not the one without a figure
  // None of those the catalogue gives no stack count (stored as 0 or NULL).
  EXPECT_EQ(passing("stack<=2"), (Ids{1, 4, 6, 8, 10, 11, 12, 14, 15}));
  EXPECT_EQ(passing("stack:3"), (Ids{2, 7}));
  EXPECT_EQ(passing("weight<6"), (Ids{13}));
  EXPECT_EQ(passing("hpix>3000"), (Ids{2, 4, 7, 8, 11, 12, 15}));
  EXPECT_EQ(passing("contrast=2500"), (Ids{4, 5}));
}

}  // namespace
}  // namespace cinema
