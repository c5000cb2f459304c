// Automatic naming of database projectors, the identity handed to the manager, and the
// protection tag.
#include "plugin_fixture.h"

#include "records/projector_autoname.h"
#include "settings/projector_params.h"

#include "ProjectorDatabase.h"
#include "ProjectorDatabaseWriter.h"

#include <thread>

namespace {

using namespace cinema;
using bwtest::DocPtr;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// A space, an en dash in UTF-8 and a space. Building it as a std::string lets the tests join it
// with literals by operator+.
const std::string kDash = " \xE2\x80\x93 ";

// The development catalogue with a few rows whose labels the cases need.
struct Catalogue {
  // Row ids returned by the writer, used as the model and lens parameters of the test projectors.
  // Zero is what the tests pass for no model or no lens, so a member left at zero would silently
  // test something else.
  int brand = 0;
  int model = 0;        // "M" of brand "B"
  int bare = 0;         // no label, no ref
  int refOnly = 0;      // ref "R" only
  int noBrand = 0;      // "N", brand row missing
  int lens = 0;         // "L"
  int lens2 = 0;        // "L2"
  int bareLens = 0;     // no label, no ref
};

// Works on a copy, so the development catalogue keeps its own rows. Checks inside use EXPECT
// because the fatal ASSERT forms need a function returning void.
Catalogue MakeCatalogue(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(fs::path(BW_DEV_DB_DIR) / "projectors.db", path, fs::copy_options::overwrite_existing);
  kestrune::ProjectorDatabaseWriter writer(path);
  std::string error;
  EXPECT_TRUE(writer.Open(&error)) << error;
  Catalogue c;
  c.brand = writer.AddBrand("B");
  auto projector = [&](const char* label, const char* ref, int brand) {
    kestrune::ProjectorRecord r;
    r.Label = label;
    r.Ref = ref;
    r.IdBrand = brand;
    return writer.AddProjector(r, &error);
  };
  auto lens = [&](const char* label, const char* ref) {
    kestrune::LensRecord r;
    r.Label = label;
    r.Ref = ref;
    return writer.AddLens(r, &error);
  };
  c.model = projector("M", "", c.brand);
  c.bare = projector("", "", c.brand);
  c.refOnly = projector("", "R", c.brand);
  // A model whose brand row is missing, as in a damaged catalogue.
  EXPECT_TRUE(writer.ExecuteRaw("PRAGMA foreign_keys = OFF;", &error)) << error;
  c.noBrand = projector("N", "", 999999);
  EXPECT_GT(c.noBrand, 0) << error;
  c.lens = lens("L", "");
  c.lens2 = lens("L2", "");
  c.bareLens = lens("", "");
  EXPECT_GT(c.bareLens, 0) << error;
  // The writer is closed before anything reads the file, so the databases opened by the tests see
  // the finished rows.
  writer.Close();
  return c;
}

class AutoNameTest : public ::testing::Test {
protected:
  // The order matters: the development candidates are emptied, the shared database is dropped and
  // the root path is pointed at the scratch folder before the catalogue is put there. The shared
  // database can then be opened from the copy and not from an earlier test's file. This thread is
  // claimed as the main thread, on which naming depends.
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    bwtest::RegisterDocumentPlugins();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath(folder.path());
    cat = MakeCatalogue(folder.path() / kDbRelPath);
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  void TearDown() override {
    doc.reset();
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // Source mode 0 marks a projector taken from the database. The name matters as well: the tests
  // that expect a first automatic name start from the default "Projector", while others pass a
  // name of their own to see it kept.
  BaseObject* DbProjector(int model, int lens, const char* name = "Projector") {
    BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, name);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, model);
    bc->SetInt32(PROJ_LENS_ID, lens);
    return op;
  }
  static std::string Name(const BaseObject* op) { return AutoNameToStd(op->GetName()); }

  bwtest::ScratchFolder folder{"autoname"};
  Catalogue cat;
  DocPtr doc;
};

// The model text is the label, then the ref, then the word "Projector"; a lens row without label
// falls back to "Lens". The base puts the brand in front, or is the model text alone when the
// brand row is missing. An unknown lens costs the lens part only, but an unknown model empties all
// three parts, even beside a valid lens.
TEST_F(AutoNameTest, PartsComeFromBrandModelAndLensRows) {
  kestrune::ProjectorDatabase db(folder.path() / kDbRelPath);
  ASSERT_TRUE(db.Load());
  struct Case {
    int model, lens;
    const char* base;
    const char* modelText;
    const char* lensText;
  };
  const Case cases[] = {
      {cat.model, cat.lens, "B M", "M", "L"},
      {cat.model, 0, "B M", "M", ""},
      {cat.model, 987654, "B M", "M", ""},  // a lens the catalogue does not hold
      {cat.noBrand, cat.lens, "N", "N", "L"},
      {cat.bare, cat.bareLens, "B Projector", "Projector", "Lens"},
      {cat.refOnly, 0, "B R", "R", ""},
      {0, cat.lens, "", "", ""},
      {987654, cat.lens, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.lens));
    BaseContainer bc;
    bc.SetInt32(PROJ_MODEL_ID, c.model);
    bc.SetInt32(PROJ_LENS_ID, c.lens);
    const ProjectorAutoName parts = ComposeProjectorAutoName(&bc, &db);
    EXPECT_EQ(parts.base, c.base);
    EXPECT_EQ(parts.model, c.modelText);
    EXPECT_EQ(parts.lens, c.lensText);
  }
  BaseContainer bc;
  bc.SetInt32(PROJ_MODEL_ID, cat.model);
  EXPECT_TRUE(ComposeProjectorAutoName(&bc, nullptr).base.empty());
  // The extra parentheses keep the commas inside the braces from being read as macro arguments.
  // Without a lens part the separator is dropped too.
  EXPECT_EQ((ProjectorAutoName{"B M", "M", "L"}.Full()), "B M" + kDash + "L");
  EXPECT_EQ((ProjectorAutoName{"B M", "M", ""}.Full()), "B M");
}

// A name is cut at its last separator, so "A – B – L" gives "A – B" and "L". A spaced hyphen
// counts as a separator, a dash without spaces does not, and a name without one is all base. The
// model part stays empty, since the text alone can't tell brand from model.
TEST(AutoNameText, SplitAndSubstitute) {
  struct Split {
    std::string name, base, lens;
  };
  const Split splits[] = {
      {"B M" + kDash + "L", "B M", "L"},
      {"A" + kDash + "B" + kDash + "L", "A" + kDash + "B", "L"},
      {"B M - L", "B M", "L"},
      {"B M\xE2\x80\x93L", "B M\xE2\x80\x93L", ""},
      {"plain", "plain", ""},
      {kDash, "", ""},
  };
  for (const Split& s : splits) {
    const ProjectorAutoName parts = SplitProjectorAutoName(s.name);
    EXPECT_EQ(parts.base, s.base) << s.name;
    EXPECT_EQ(parts.lens, s.lens) << s.name;
    EXPECT_TRUE(parts.model.empty());
  }
  struct Sub {
    std::string text, from, to, result;
  };
  // Replacement goes on after the inserted text, so "a" to "aa" ends and turns "aaa" into six
  // letters. Matches do not overlap, "aaaa" with "aa" to "b" being "bb", and an empty search text
  // changes nothing.
  const Sub subs[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaa", "", "b", "aaa"},
      {"ab", "abc", "x", "ab"},
      {"xLyL", "L", "L2", "xL2yL2"},
      {"aaaa", "aa", "b", "bb"},
  };
  for (const Sub& s : subs) {
    std::string text = s.text;
    SubstituteAll(text, s.from, s.to);
    EXPECT_EQ(text, s.result) << s.text << " " << s.from << " " << s.to;
  }
}

TEST_F(AutoNameTest, NamingFollowsModelAndLensAndKeepsTheUsersText) {
  const std::string auto1 = "B M" + kDash + "L";
  const std::string auto2 = "B M" + kDash + "L2";

  // First naming, then a second call that finds nothing to do.
  BaseObject* op = DbProjector(cat.model, cat.lens);
  ApplyProjectorAutoName(op, false);
  EXPECT_EQ(Name(op), auto1);
  BaseContainer* bc = op->GetDataInstance();
  EXPECT_EQ(AutoNameToStd(bc->GetString(PROJ_AUTO_NAME)), auto1);
  // The key holds the model in the upper 32 bits and the lens in the lower. The cast comes before
  // the shift because a 32-bit value can't be shifted by 32. Model 5 with lens 3 would give
  // 21474836483.
  EXPECT_EQ(bc->GetInt64(PROJ_AUTO_NAME_KEY), (Int64(cat.model) << 32) | cat.lens);
  // Model and lens, and so the key, are unchanged here, which is what makes the second call leave
  // the user's name alone.
  op->SetName(String("renamed by hand"));
  ApplyProjectorAutoName(op, false);
  EXPECT_EQ(Name(op), "renamed by hand");

  struct Case {
    const char* name;
    int startLens;
    std::string userName;  // empty: keep the automatic name
    int newModel, newLens;
    std::string expectedName;
    std::string expectedLast;
  };
  const std::string prefix = "Stage left: ";
  const std::string autoR = "B R" + kDash + "L";
  // The last automatic name is what gets exchanged inside the user's text, so "Stage left: "
  // survives a change of lens. A text without it, "House", stays while the stored name still moves
  // on. Removing the lens leaves both name and stored name as they were; adding one updates the
  // stored name but not the text.
  const Case cases[] = {
      {"still automatic", cat.lens, "", cat.model, cat.lens2, auto2, auto2},
      {"prefixed by the user", cat.lens, prefix + auto1, cat.model, cat.lens2, prefix + auto2, auto2},
      {"replaced by the user", cat.lens, "House", cat.model, cat.lens2, "House", auto2},
      {"lens removed", cat.lens, prefix + auto1, cat.model, 0, prefix + auto1, auto1},
      {"model changed under the user's prefix", cat.lens, prefix + auto1, cat.refOnly, cat.lens, prefix + autoR, autoR},
      {"lens added: the user's text stays", 0, prefix + "B M", cat.refOnly, cat.lens, prefix + "B M", autoR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* p = DbProjector(cat.model, c.startLens);
    ApplyProjectorAutoName(p, false);
    if (!c.userName.empty()) p->SetName(String(c.userName));
    p->GetDataInstance()->SetInt32(PROJ_MODEL_ID, c.newModel);
    p->GetDataInstance()->SetInt32(PROJ_LENS_ID, c.newLens);
    ApplyProjectorAutoName(p, false);
    EXPECT_EQ(Name(p), c.expectedName);
    EXPECT_EQ(AutoNameToStd(p->GetDataInstance()->GetString(PROJ_AUTO_NAME)), c.expectedLast);
    // The key follows the new pair in all six cases, including those where the visible name did
    // not change.
    EXPECT_EQ(p->GetDataInstance()->GetInt64(PROJ_AUTO_NAME_KEY), (Int64(c.newModel) << 32) | c.newLens);
  }
}

TEST_F(AutoNameTest, NamingLeavesOthersAlone) {
  BaseObject* never = DbProjector(cat.model, cat.lens, "Mine");
  ApplyProjectorAutoName(never, true);
  EXPECT_EQ(Name(never), "Mine");
  // A negative index means the parameter was not written at all, which tells an untouched
  // projector from one with an empty stored name.
  EXPECT_LT(never->GetDataInstance()->FindIndex(PROJ_AUTO_NAME), 0);

  BaseObject* custom = DbProjector(cat.model, cat.lens, "Custom");
  custom->GetDataInstance()->SetInt32(PROJ_SOURCE_MODE, 1);
  ApplyProjectorAutoName(custom, false);
  EXPECT_EQ(Name(custom), "Custom");
  EXPECT_TRUE(ProjectorGetDbIdentity(custom).model.empty());

  BaseObject* unknown = DbProjector(987654, 0, "Unknown");
  ApplyProjectorAutoName(unknown, false);
  EXPECT_EQ(Name(unknown), "Unknown");
  ApplyProjectorAutoName(nullptr, false);

  BaseObject* elsewhere = DbProjector(cat.model, cat.lens, "Elsewhere");
  // SetUp claimed the test's thread as the main one, so a call from this worker must leave the
  // object alone. It is joined before the name is read.
  std::thread([&] { ApplyProjectorAutoName(elsewhere, false); }).join();
  EXPECT_EQ(Name(elsewhere), "Elsewhere");

  const ProjectorDbIdentity id = ProjectorGetDbIdentity(DbProjector(cat.model, cat.lens));
  // The identity carries the model text without its brand, unlike the base of the automatic name.
  EXPECT_EQ(id.model, "M");
  EXPECT_EQ(id.lens, "L");
  EXPECT_TRUE(ProjectorGetDbIdentity(nullptr).lens.empty());
}

// The default of -1 tells a value that is missing from one stored as 0. Both 1000 and 1002 are
// changed before the second call, which must put back 1002 alone and add no second tag.
TEST_F(AutoNameTest, ProtectionTagIsMadeOnceAndOnlyItsRotationIsFreed) {
  BaseObject* op = DbProjector(cat.model, cat.lens);
  EnsureProjectorProtectionTag(op);
  BaseTag* tag = op->GetTag(Tprotection);
  ASSERT_TRUE(tag);
  const BaseContainer* data = tag->GetDataInstance();
  EXPECT_EQ(data->GetInt32(1000, -1), 0);
  EXPECT_EQ(data->GetInt32(1001, -1), 1);
  EXPECT_EQ(data->GetInt32(1002, -1), 0);
  EXPECT_TRUE(tag->GetNBit(63));

  tag->GetDataInstance()->SetInt32(1002, 1);
  tag->GetDataInstance()->SetInt32(1000, 1);
  EnsureProjectorProtectionTag(op);
  EXPECT_EQ(op->GetTag(Tprotection, 1), nullptr);
  EXPECT_EQ(data->GetInt32(1002, -1), 0);
  EXPECT_EQ(data->GetInt32(1000, -1), 1);

  BaseObject* bare = DbProjector(cat.model, cat.lens);
  // This function adjusts a tag that exists and does not create one, so a projector without the
  // tag stays without it.
  SetProjectorRotationLock(bare);
  EXPECT_EQ(bare->GetTag(Tprotection), nullptr);
  EnsureProjectorProtectionTag(nullptr);
}

} // namespace
