// Whether each projector's setup holds, as the planning run of the host program says it,
// over variants of the demo installation made in code: as it stands; one projector moved
// towards its wall, one given a lens its model does not offer, one shifted off its wall
// and the stack shifted beyond its lens's reach; a projector turned off its wall, a pillar
// in a beam, a banner on a wall, a stack whose stored origin evaluation moves; throw ratios
// on both sides of each end of a zoom and around a fixed lens; models and lenses the
// catalogue does not hold or offer; pictures that land on an object at the lens, on
// another wall or on the floor, keystoned, past a wall's end and across a corner; and one
// row for each rule of the checks (beyond the throw, the keystone's 3 degrees, the face
// most of the picture lands on, the run-off held to the picture's size, the thin-object
// facing, a frame's limit and its clash with the lens, a projector put back). Each
// case checks the summary's line, the figures of the new cases against the geometry
// worked by hand, and every ratio sentence is checked to say what its printed numbers show.
#include "plugin_fixture.h"

#include "host_run.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_types.h"
#include "report/report_storage.h"
#include "lux/sonde_generator.h"
#include "ground/plugin_ids.h"
#include "planning/survey_grid.h"
#include "test_meshes.h"

#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/polygon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <sstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

BaseObject* Find(BaseDocument* doc, const std::string& name) {
  for (BaseObject* op : BwCollectProjectors(doc))
    if (op->GetName().ToStdString() == name) return op;
  return nullptr;
}

// The demo hall with its values changed as a file edited elsewhere holds them: loaded,
// changed and saved without an evaluation in between.
using Change = std::function<void(BaseDocument*)>;
void SaveVariant(const fs::path& file, const Change& change) {
  String error;
  bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
  ASSERT_TRUE(doc) << error.ToStdString();
  if (change) change(doc.get());
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(file.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
}

void Changed(BaseDocument* doc) {
  // Front Left: its picture moved sideways by the lens shift, off the wall's end.
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  left->GetDataInstance()->SetFloat(PROJ_SHIFT_X, -0.1);
  // Front Centre: a lens of another model, as an older catalogue or another program wrote it.
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetInt32(PROJ_LENS_ID, 13);
  // Front Right: 1 m nearer its wall, its lens kept.
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  Matrix m = right->GetMl();
  m.off.z += 100.0;
  right->SetMl(m);
  // The stack: a vertical shift far beyond what its lens reaches.
  BaseObject* stack = Find(doc, "Side Stack");
  ASSERT_NE(stack, nullptr);
  stack->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, 0.9);
}

// A copy of a demo projector under another name, its picture where the original's is.
BaseObject* AddCopy(BaseDocument* doc, const std::string& of, const char* name) {
  BaseObject* original = Find(doc, of);
  if (!original) return nullptr;
  auto* copy = static_cast<BaseObject*>(original->GetClone(COPYFLAGS::NONE));
  if (!copy) return nullptr;
  copy->SetName(String(name));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(copy, nullptr, last);
  return copy;
}

// A copy set apart from the projector it copies, by (dx, dy) cm, its target freed so that
// it keeps its aim: two projectors never stand in one place, and each one's body stops the
// other's light.
BaseObject* Apart(BaseObject* copy, double dx, double dy) {
  if (!copy) return nullptr;
  copy->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  Matrix m = copy->GetMl();
  m.off += Vector(dx, dy, 0.0);
  copy->SetMl(m);
  return copy;
}

// A box of six outward faces, as the demo's surfaces are made.
void AddBox(BaseDocument* doc, const char* name, const Vector& size, const Vector& centre) {
  PolygonObject* box = PolygonObject::Alloc(8, 6);
  ASSERT_NE(box, nullptr);
  Vector* p = box->GetPointW();
  for (int i = 0; i < 8; ++i)
    p[i] = Vector(i & 1 ? size.x / 2 : -size.x / 2, i & 2 ? size.y / 2 : -size.y / 2, i & 4 ? size.z / 2 : -size.z / 2);
  const CPolygon faces[6] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (int i = 0; i < 6; ++i) box->GetPolygonW()[i] = faces[i];
  box->SetName(String(name));
  box->SetRelPos(centre);
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(box, nullptr, last);
}

// The lens (z = 768) moved along its beam to throw from distance cm to the front wall (z = 1600).
void ThrowFrom(BaseObject* op, double distance) {
  ASSERT_NE(op, nullptr);
  Matrix m = op->GetMl();
  m.off.z = 1600.0 - distance;
  op->SetMl(m);
}

void Surfaces(BaseDocument* doc) {
  // Front Left: a banner hung 2 cm off the wall in its picture, a surface of its own.
  AddBox(doc, "Banner", Vector(100, 100, 2), Vector(-440, 240, 1598));
  // Front Centre: a pillar from the floor up, halfway to the wall, in the right of its beam.
  AddBox(doc, "Pillar", Vector(60, 400, 60), Vector(80, 200, 1200));
  // Front Right: its target freed and the projector turned to the right, so that the
  // picture's centre passes the wall's end.
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  right->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  Matrix m = HPBToMatrix(Vector(-0.45, 0, 0));
  m.off = right->GetMl().off;
  right->SetMl(m);
  // A sign standing 4 m ahead of it (z 11.68 m), 0.28 m wide, just past the wall's end:
  // of the picture it takes, only a sliver reaches the wall behind it, so it stands in
  // front of no surface.
  AddBox(doc, "Sign", Vector(28, 400, 4), Vector(572, 200, 1168));
  // A copy of it 1.60 m to its right turned round, its picture thrown out of the hall
  // (where it stands, Front Right's own body would take it).
  BaseObject* away = AddCopy(doc, "Front Right", "Turned Away");
  ASSERT_NE(away, nullptr);
  m = HPBToMatrix(Vector(3.14159, 0, 0));
  m.off = away->GetMl().off + Vector(160, 0, 0);
  away->SetMl(m);
  // The stack as a file written before stack origins were stored: evaluation moves the rig.
  BaseObject* stack = Find(doc, "Side Stack");
  ASSERT_NE(stack, nullptr);
  stack->GetDataInstance()->RemoveData(PROJ_STACK_ORIGIN);
}

// The zoom's range at a throw d (m) comes from its formulas, 1.5 d / (d - 0.02) to
// 2 d / (d - 0.03), taken at the throw in use, for a 5.20 m picture: 1.5039-2.0077:1 at
// 7.80 m, 1.5029-2.0058:1 at 10.44 m. A ratio beyond an end is held there, and the
// picture is the width that end makes at the throw.
void ZoomEnds(BaseDocument* doc) {
  ThrowFrom(Find(doc, "Front Left"), 780.0);    // 1.5000:1, the wide end the catalogue lists
  ThrowFrom(Find(doc, "Front Centre"), 784.0);  // 1.5077:1, inside
  ThrowFrom(Find(doc, "Front Right"), 1042.0);  // 2.0038:1, inside
  // Beyond the tele end, 0.90 m below Front Right and aimed up at its aim point:
  // hypot(10.44, 0.90) / 5.20 = 2.015:1.
  BaseObject* far = AddCopy(doc, "Front Right", "Front Far");
  ASSERT_NE(far, nullptr);
  Matrix m = far->GetMl();
  m.off.y -= 90.0;
  far->SetMl(m);
  ThrowFrom(far, 1044.0);
}

// The zoom's wide end as the catalogue lists it, 1.50:1, where its formula gives
// 1.5 + 0.02 / SW for a picture SW m wide: 1.5046:1 for a 4.33 m picture, which Front Left
// asks at 6.495 m. Front Centre asks 1.45:1, past that end.
void ListedEnds(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  left->GetDataInstance()->SetFloat(PROJ_REMEMBERED_WIDTH, 433.0);
  left->GetDataInstance()->SetFloat(PROJ_IMAGE_WIDTH, 433.0);
  ThrowFrom(left, 649.5);
  ThrowFrom(Find(doc, "Front Centre"), 754.0);
}

// The projector turned by heading h, pitch p and bank b (degrees) where it stands, its
// target freed.
void Turn(BaseObject* op, double heading, double pitch, double bank = 0.0) {
  ASSERT_NE(op, nullptr);
  op->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  Matrix m = HPBToMatrix(Vector(heading, pitch, bank) * (M_PI / 180.0));
  m.off = op->GetMl().off;
  op->SetMl(m);
}

// Pictures that land where the scene does not plan them.
void Lands(BaseDocument* doc) {
  // Copies of Front Left, made before it turns: one pitched 30 degrees down onto the
  // floor, one turned 20 degrees outward across the corner, with a column standing
  // 0.10 m before the side wall in the part of its picture that lands there.
  // The floor's look stands 1.40 m to Front Left's right, and Front Left is lowered 0.90 m
  // below the corner's: no two stand in one place.
  Turn(Apart(AddCopy(doc, "Front Left", "Floor Look"), 140.0, 0.0), 0.0, -30.0);
  Turn(AddCopy(doc, "Front Left", "Corner Left"), 20.0, 0.0);
  AddBox(doc, "Column", Vector(20, 400, 268), Vector(-680, 200, 1346));
  // Front Left turned 60 degrees outward: its whole picture on the side wall.
  Turn(Apart(Find(doc, "Front Left"), 0.0, -90.0), 60.0, 0.0);
  // Front Centre inside a 1.50 m box around its lens.
  AddBox(doc, "Box", Vector(150, 150, 150), Vector(0, 240, 768));
  // Front Right behind a 2 x 2 m panel 0.70 m before its lens, and a 10 cm bracket
  // 0.49 m before it: the panel borders only the bracket's part of the picture.
  AddBox(doc, "Panel", Vector(200, 200, 10), Vector(440, 240, 843));
  AddBox(doc, "Bracket", Vector(10, 10, 2), Vector(440, 240, 818));
}

// Pictures past a wall's end and across a corner.
void Corners(BaseDocument* doc) {
  // A copy of Front Right pitched 10 degrees up over the wall's top.
  Turn(AddCopy(doc, "Front Right", "Front Up"), 0.0, 10.0);
  // A copy of Front Centre near the front wall (x 2 m, z 15 m) turned round and pitched
  // 8 degrees down onto the floor: the top of its picture points above the horizon. Its
  // body stands in Front Right's and Front Centre's beams, and theirs in its own, where
  // they take part of what would land on nothing.
  BaseObject* back = AddCopy(doc, "Front Centre", "Back Look");
  ASSERT_NE(back, nullptr);
  Matrix m = back->GetMl();
  m.off = Vector(200, 240, 1500);
  back->SetMl(m);
  Turn(back, 180.0, -8.0);
  // Front Right set on Front Centre's spot, still aimed at its own aim point, and Front
  // Centre freed and lowered 0.90 m out of its way: its picture, 1.50 m high at its
  // centre, still lies on the wall.
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  m = right->GetMl();
  m.off.x = 0.0;
  right->SetMl(m);
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  m = centre->GetMl();
  m.off.y = 150.0;
  centre->SetMl(m);
  // Front Left turned 20 degrees outward: its picture folds across the corner.
  Turn(Find(doc, "Front Left"), 20.0, 0.0);
  // A 5 cm box 2 m before Front Centre's lens: one cell in height, two across.
  AddBox(doc, "Speaker", Vector(5, 5, 5), Vector(0, 150, 968));
}

// A lens of one focal length, 0.67:1, covers within 2 %: 0.6566 to 0.6834. The stored
// throw asks a picture 5.20 m wide; where the projector stands the lens makes its 0.67:1.
void FixedEnds(BaseDocument* doc) {
  const std::pair<const char*, double> throws[] = {
      {"Front Left", 0.656}, {"Front Centre", 0.6575}, {"Front Right", 0.6825}, {"Front Far", 0.6845}};
  // Front Far 0.90 m below Front Right, aimed up at its aim point.
  BaseObject* far = AddCopy(doc, "Front Right", "Front Far");
  ASSERT_NE(far, nullptr);
  Matrix m = far->GetMl();
  m.off.y -= 90.0;
  far->SetMl(m);
  for (const auto& [name, ratio] : throws) {
    BaseObject* op = Find(doc, name);
    ASSERT_NE(op, nullptr);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_BRAND_ID, 1);
    bc->SetInt32(PROJ_MODEL_ID, 2);
    bc->SetInt32(PROJ_LENS_ID, 7);
    bc->SetFloat(PROJ_THROW_RATIO, 0.67);
    bc->SetFloat(PROJ_THROW_DISTANCE, 0.67 * 520.0);
    ThrowFrom(op, ratio * 520.0);
  }
}

void Models(BaseDocument* doc) {
  // A lens id the catalogue does not hold, and one its model relates to without a lens record.
  // The copies stand beside Front Centre, their pictures on the wall as before.
  BaseObject* unknown = Apart(AddCopy(doc, "Front Centre", "Spare"), -100.0, 0.0);
  ASSERT_NE(unknown, nullptr);
  unknown->GetDataInstance()->SetInt32(PROJ_LENS_ID, 999);
  BaseObject* unrecorded = Apart(AddCopy(doc, "Front Centre", "Spare Two"), 100.0, 0.0);
  ASSERT_NE(unrecorded, nullptr);
  unrecorded->GetDataInstance()->SetInt32(PROJ_LENS_ID, 40);
  // The lens left to the automatic choice at a ratio between two lenses of the model.
  // 2 m to Front Centre's left, aimed at its aim point: hypot(7.02, 2.00) / 5.20 = 1.40:1;
  // its own lens holds the picture at its wide end.
  BaseObject* between = AddCopy(doc, "Front Centre", "Spare Three");
  ASSERT_NE(between, nullptr);
  Matrix m = between->GetMl();
  m.off.x -= 200.0;
  between->SetMl(m);
  ASSERT_NE(between, nullptr);
  between->GetDataInstance()->SetBool(PROJ_LENS_FIXED, false);
  ThrowFrom(between, 1.35 * 520.0);
  // Front Left: another model, its lens left to the automatic choice.
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  left->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 6);
  left->GetDataInstance()->SetBool(PROJ_LENS_FIXED, false);
  // Front Centre: no model; Front Right: a model the catalogue does not hold.
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 0);
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  right->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 999);
  // The stack given a lens without lens shift: its two images cannot meet.
  BaseObject* stack = Find(doc, "Side Stack");
  ASSERT_NE(stack, nullptr);
  stack->GetDataInstance()->SetInt32(PROJ_LENS_ID, 16);
}

struct PlanOutcome {
  int status = -1;
  std::string console;
  std::string summary;
  std::string pdf;        // the report's text, every run of white space one space
  std::string pdfLayout;  // the report's text laid out as on its pages
  std::map<std::string, std::string> setups;       // "P1 Front Left" -> its summary line's verdict
  std::map<std::string, std::string> feasibility;  // name -> 3003 of the evaluated scene
  std::map<std::string, std::string> stackText;    // name -> 7010
  std::map<std::string, std::string> frameText;    // name -> 7031
  std::map<std::string, std::array<double, 3>> optics;  // name -> 2008, 2003, 2002
  std::string pdfText;                             // the report as pdftotext reads it
};

// Every run of white space as one space.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (!space) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// The text of a PDF as pdftotext reads it (its options given); empty without pdftotext.
std::string PdfText(const fs::path& pdf, const std::string& options = "") {
  std::string text;
  if (std::FILE* p = popen(("pdftotext " + options + " '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

// The planning run of a scene file through the host program, with the evaluated scene saved.
PlanOutcome PlanRun(const fs::path& scene, const fs::path& folder) {
  PlanOutcome run;
  const fs::path out = folder / "plan";
  const fs::path saved = folder / "evaluated.bws";
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (folder / "prefs.bwp").string() +
          "\" --time-limit 300 --scene \"" + scene.string() + "\" --save-scene \"" + saved.string() +
          "\" -bw_plan_run \"" + out.string() + "\"",
      (folder / "run").string());
  EXPECT_EQ(r.status, 0) << r.err;
  run.status = r.status;
  run.console = r.err;
  run.pdfText = PdfText(out / "installation_report.pdf");
  run.pdf = Collapsed(run.pdfText);
  run.pdfLayout = PdfText(out / "installation_report.pdf", "-layout");
  std::ifstream file(out / "summary.txt");
  std::stringstream text;
  text << file.rdbuf();
  run.summary = text.str();
  std::istringstream in(run.summary);
  bool inSetups = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Setups:") {
      inSetups = true;
      continue;
    }
    if (inSetups && line.rfind("  ", 0) != 0) inSetups = false;
    if (!inSetups) continue;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) run.setups[line.substr(2, colon - 2)] = line.substr(colon + 2);
  }
  // The scene as the run left it: its stored words, read without evaluating it again.
  String error;
  bwtest::DocPtr doc(LoadDocument(Filename(saved.string().c_str()), SCENEFILTER::OBJECTS, nullptr, &error));
  EXPECT_TRUE(doc) << error.ToStdString();
  if (doc)
    for (BaseObject* op : BwCollectProjectors(doc.get())) {
      const BaseContainer* bc = op->GetDataInstance();
      const std::string name = op->GetName().ToStdString();
      run.feasibility[name] = bc->GetString(PROJ_FEASIBILITY_TEXT).ToStdString();
      run.stackText[name] = bc->GetString(PROJ_STACK_TEXT_ARRANGEMENT).ToStdString();
      run.frameText[name] = bc->GetString(PROJ_STACK_TEXT_FRAME).ToStdString();
      run.optics[name] = {bc->GetFloat(PROJ_THROW_RATIO), bc->GetFloat(PROJ_THROW_DISTANCE), bc->GetFloat(PROJ_IMAGE_WIDTH)};
    }
  return run;
}

// A variant of the demo hall: the folder it is planned in, what changes, and what is done
// to its file once saved (null: nothing).
struct Variant {
  const char* name;
  Change change;
  std::function<void(const fs::path&)> saved = nullptr;
};

// Each variant saved into a folder of its own under root, then planned by the host
// program, three at a time. Stops at the first variant that cannot be saved.
std::map<std::string, PlanOutcome> PlanVariants(const fs::path& root, std::span<const Variant> variants) {
  std::map<std::string, PlanOutcome> runs;
  std::map<std::string, std::future<PlanOutcome>> running;
  for (const Variant& v : variants) {
    const fs::path dir = root / v.name;
    fs::create_directories(dir);
    const fs::path file = dir / "scene.bws";
    SaveVariant(file, v.change);
    if (v.saved && !::testing::Test::HasFatalFailure()) v.saved(file);
    if (::testing::Test::HasFatalFailure()) break;
    if (running.size() == 3) {
      for (auto& [name, run] : running) runs[name] = run.get();
      running.clear();
    }
    running[v.name] = std::async(std::launch::async, [file, dir] { return PlanRun(file, dir); });
  }
  for (auto& [name, run] : running) runs[name] = run.get();
  return runs;
}

class SetupCheckProgram : public bwtest::HostProgramTest {
protected:
  SetupCheckProgram() : HostProgramTest("setup_check", kDevDb) {}
};

// Whether a ratio sentence's printed numbers show what it says: the ratio outside the
// printed range, or more than 2 % from the printed single ratio.
void ExpectRatioSentencesTrue(const std::string& verdict) {
  static const std::regex outside(R"(the throw ratio ([0-9.]+):1 lies outside the ([0-9.]+)-([0-9.]+):1)");
  static const std::regex from(R"(the throw ratio ([0-9.]+):1 is more than 2 % from the ([0-9.]+):1)");
  for (std::sregex_iterator it(verdict.begin(), verdict.end(), outside), end; it != end; ++it) {
    const double r = std::stod((*it)[1]), lo = std::stod((*it)[2]), hi = std::stod((*it)[3]);
    EXPECT_TRUE(r < lo || r > hi) << it->str();
  }
  for (std::sregex_iterator it(verdict.begin(), verdict.end(), from), end; it != end; ++it) {
    const double r = std::stod((*it)[1]), f = std::stod((*it)[2]);
    EXPECT_GT(std::abs(r - f) / f, 0.02) << it->str();
  }
  // A lens that changes the picture: the ratio made and the width differ from those asked
  // as printed.
  static const std::regex makes(
      R"(the lens makes ([0-9.]+):1 [a-z ]+: the picture is ([0-9.]+) m wide where the scene asks ([0-9.]+) m at ([0-9.]+):1)");
  for (std::sregex_iterator it(verdict.begin(), verdict.end(), makes), end; it != end; ++it) {
    EXPECT_NE((*it)[1].str(), (*it)[4].str()) << it->str();
    EXPECT_NE((*it)[2].str(), (*it)[3].str()) << it->str();
  }
}

// A projector's verdict in one scene: the summary's words after "P1 Front Left: ", or,
// ending in "...", how they start.
struct VerdictRow {
  const char* scene;
  const char* projector;
  const char* verdict;
};

template <size_t N>
void ExpectVerdicts(std::map<std::string, PlanOutcome>& runs, const VerdictRow (&rows)[N]) {
  for (const VerdictRow& c : rows) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.projector);
    const PlanOutcome& run = runs[c.scene];
    const auto line = run.setups.find(c.projector);
    ASSERT_NE(line, run.setups.end()) << run.console;
    const std::string verdict = c.verdict;
    if (verdict.ends_with("...")) {
      EXPECT_EQ(line->second.substr(0, verdict.size() - 3), verdict.substr(0, verdict.size() - 3)) << run.summary;
    } else {
      EXPECT_EQ(line->second, verdict) << run.summary;
    }
  }
}

// Every reason listed is said by some line the program printed over the runs.
template <size_t N>
void ExpectEveryReasonSaid(const std::map<std::string, PlanOutcome>& runs, const char* const (&reasons)[N]) {
  for (const char* reason : reasons) {
    bool said = false;
    for (const auto& [name, run] : runs)
      for (const auto& [projector, verdict] : run.setups) said = said || verdict.find(reason) != std::string::npos;
    EXPECT_TRUE(said) << reason;
  }
}

// The summary's line that starts with start, without its end of line; empty when none does.
std::string LineOf(const std::string& text, const std::string& start) {
  const size_t at = text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
  if (at == std::string::npos) return "";
  const size_t from = at == 0 ? 0 : at + 1;
  return text.substr(from, text.find('\n', from) - from);
}

// "0,75" of "0.75", "6,9" of "6.90": a figure as the report prints it.
std::string Decimal(std::string figure) {
  std::replace(figure.begin(), figure.end(), '.', ',');
  while (figure.find(',') != std::string::npos && (figure.back() == '0' || figure.back() == ',')) figure.pop_back();
  return figure;
}

// The row of a report table that starts with first, its wrapped lines with it, as one
// line: from the row's first line in the section titled title to the next row or title.
std::string TableRow(const std::string& layout, const std::string& title, const std::string& first) {
  const size_t section = layout.find(title + "\n");
  if (section == std::string::npos) return "";
  std::istringstream in(layout.substr(section));
  std::string row;
  bool inRow = false;
  for (std::string line; std::getline(in, line);) {
    const size_t text = line.find_first_not_of(' ');
    const std::string cells = text == std::string::npos ? "" : line.substr(text);
    if (!inRow) {
      inRow = cells.rfind(first + " ", 0) == 0;
      if (inRow) row = cells;
      continue;
    }
    // A row's wrapped lines are indented past the first column; a blank line ends it.
    if (cells.empty() || text < 3) break;
    row += " " + cells;
  }
  return Collapsed(row);
}

// A verdict read against figures worked by hand from the hall's geometry: the pattern's
// numbers, in order, each within its tolerance of the figure. Shares of the picture come
// from a grid of 40 columns and 23 rows (2.5 % and 4.3 % of the picture each).
struct Figures {
  const char* scene;
  const char* projector;
  std::string pattern;
  std::vector<std::pair<double, double>> figures;  // {figure, tolerance}
};

void ExpectFigures(const std::map<std::string, PlanOutcome>& runs, const Figures& f) {
  SCOPED_TRACE(std::string(f.scene) + " " + f.projector);
  const auto run = runs.find(f.scene);
  ASSERT_NE(run, runs.end());
  const auto line = run->second.setups.find(f.projector);
  ASSERT_NE(line, run->second.setups.end()) << run->second.console;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line->second, m, std::regex(f.pattern))) << line->second;
  ASSERT_EQ(m.size(), f.figures.size() + 1) << f.pattern;
  for (size_t i = 0; i < f.figures.size(); ++i)
    EXPECT_NEAR(std::stod(m[i + 1]), f.figures[i].first, f.figures[i].second) << "figure " << i + 1 << " of " << line->second;
}

std::vector<Figures> HandFigures() {
  // The front projectors' lenses stand 2.40 m up, 7.68 m into the hall, and throw a 5.20 x
  // 2.925 m picture 8.32 m onto the front wall's face (z 16 m); the wall ends at x = +-7 m
  // and its top is 4 m up; the side wall's face is at x = -7 m, 2.60 m left of Front
  // Left's lens; the floor's face is at y = 0, from z = 0 to 16 m.
  const double deg = M_PI / 180.0;
  const double throwCm = 832.0, halfW = 260.0, halfH = 146.25, lensY = 240.0, wallEnd = 700.0, wallTop = 400.0;
  const double toSide = 260.0;
  const double halfAngle = std::atan(halfW / throwCm), halfAngleV = std::atan(halfH / throwCm);
  const auto m = [](double cm) { return std::pair<double, double>(cm / 100.0, 0.006); };
  const auto share = [](double percent, double tolerance) { return std::pair<double, double>(percent, tolerance); };
  const auto degrees = [&](double radians) { return std::pair<double, double>(radians / deg, 0.51); };
  std::vector<Figures> out;

  // Front Right on Front Centre's spot, aimed at its aim point 4.40 m to the right on the
  // wall: throw 9.41 m, turned 27.9 degrees. Its right edge meets the wall's plane past
  // the wall's end at every height; the top of that edge rises over the wall's top. The
  // wall's end cuts the picture where its ray turns from the axis. Back Look's casing
  // (0.62 x 0.25 x 0.70 m, pitched 8 degrees, behind its lens at x 2.00 m, z 15.00 m)
  // stands 7.89 m along the axis, the rays to it 14 degrees from the hall's axis: it shows
  // them 0.62 x 0.25 x 0.96 + 0.25 x 0.70 x 0.25 + 0.62 x 0.70 x 0.13 = 0.25 m2, 0.26 m2
  // across the axis (13.6 degrees off it), 2.4 % of the 4.36 x 2.45 m picture there. That
  // part is its own in the picture's account; the rest of the wall's part lands on it.
  {
    const double backLook = 2.4;
    const double turn = std::atan(440.0 / throwCm), throwA = std::hypot(440.0, throwCm);
    const double half = std::atan(halfW / throwA);
    const auto axial = [&](double x) { return x * std::sin(turn) + throwCm * std::cos(turn); };
    const double rightX = throwCm * std::tan(turn + half), leftX = throwCm * std::tan(turn - half);
    const double uEnd = throwA * std::tan(std::atan(wallEnd / throwCm) - turn);
    const double landed = 100.0 * (halfW + uEnd) / (2.0 * halfW);
    out.push_back({"corners", "P3 Front Right",
                   R"(^does not hold: the image runs off "Front Wall" by ([0-9.]+) m at its right edge, ([0-9.]+) m at )"
                   R"(its top edge, measured in the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % )"
                   R"(on no surface; the picture meets "Front Wall" ([0-9]+) degrees from square: it lands keystoned, )"
                   R"(([0-9.]+) m high at its left edge and ([0-9.]+) m at its right edge)"
                   R"((?:; "Back Look" stands in the beam: [^;]+)$)",
                   {m(rightX - wallEnd), m(lensY + halfH * axial(rightX) / throwA - wallTop),
                    share(landed - backLook, 2.0), share(100.0 - landed, 2.0), degrees(turn), m(2.0 * halfH * axial(leftX) / throwA),
                    m(2.0 * halfH * axial(rightX) / throwA)}});
  }
  // Front Right pitched 10 degrees up: its top edge meets the wall over the top; the
  // picture widens upwards, its top corners past the wall's end. The wall's top cuts it.
  {
    const double up = 10.0 * deg;
    const double topY = lensY + throwCm * std::tan(up + halfAngleV), bottomY = lensY + throwCm * std::tan(up - halfAngleV);
    const auto axial = [&](double y) { return (y - lensY) * std::sin(up) + throwCm * std::cos(up); };
    const double topHalf = halfW * axial(topY) / throwCm;
    const double vTop = throwCm * std::tan(std::atan((wallTop - lensY) / throwCm) - up);
    const double landed = 100.0 * (halfH + vTop) / (2.0 * halfH);
    out.push_back({"corners", "P5 Front Up",
                   R"(^does not hold: the image runs off "Front Wall" by ([0-9.]+) m at its right edge, ([0-9.]+) m at )"
                   R"(its top edge, measured in the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % )"
                   R"(on no surface; the picture meets "Front Wall" ([0-9]+) degrees from square: it lands keystoned, )"
                   R"(([0-9.]+) m wide at its bottom edge and ([0-9.]+) m at its top edge)"
                   R"((?:; "Back Look" stands in the beam: [^;]+)$)",
                   {m(440.0 + topHalf - wallEnd), m(topY - wallTop), share(landed, 4.4), share(100.0 - landed, 4.4),
                    degrees(up), m(2.0 * halfW * axial(bottomY) / throwCm), m(2.0 * topHalf)}});
  }
  // Front Left turned 20 degrees outward: left of the ray through the corner the picture
  // lands on the side wall, nearest at its left edge and farthest at the corner; that part
  // is most of it. Nothing is measured through the side wall, and the right corners land
  // on the front wall, so the keystone has no figures. The front wall, square to the hall's
  // axis, is met as far from square as the axis is turned from it: 20 degrees.
  {
    const double out20 = 20.0 * deg;
    const double leftRay = out20 + halfAngle;
    const double nearest = toSide * std::sin(out20) + toSide / std::tan(leftRay) * std::cos(out20);
    const double farthest = toSide * std::sin(out20) + throwCm * std::cos(out20);
    const double uCorner = throwCm * std::tan(out20 - std::atan(toSide / throwCm));
    const double side = 100.0 * (halfW + uCorner) / (2.0 * halfW);
    // Both walls take it at its throw, the corner 8.71 m along the axis: each is named with
    // its share and where it lands, the front wall's part from the right edge's ray, 2.65
    // degrees left of the hall's axis, to the corner.
    const double frontNearest = throwCm * std::tan(out20 - halfAngle) * std::sin(out20) + throwCm * std::cos(out20);
    out.push_back({"corners", "P1 Front Left",
                   R"(^does not hold: ([0-9]+) % of the picture lands on "Side Wall" ([0-9.]+) to ([0-9.]+) m from the )"
                   R"(lens, ([0-9]+) % on "Front Wall" ([0-9.]+) to ([0-9.]+) m; the picture meets "Side Wall" ([0-9]+) )"
                   R"(degrees from square: it lands keystoned; the picture meets "Front Wall" ([0-9]+) degrees from )"
                   R"(square: it lands keystoned$)",
                   {share(side, 2.0), m(nearest), m(farthest), share(100.0 - side, 2.0), m(frontNearest), m(farthest),
                    degrees(90.0 * deg - out20), degrees(out20)}});
    // The same turn, a column before the side wall in its picture (x -6.90 to -6.70 m, z
    // 12.12 to 14.80 m): the side wall, which the picture still mostly lands on counting
    // what the column catches, takes the rest of its part itself; the column's part is its
    // own in the picture's account, which adds up to the whole. A ray to the side wall at
    // z passes the column when it is past z 12.12 m at x -6.90 m and short of z 14.80 m at
    // x -6.70 m.
    const double shadowFrom = (1212.0 - 768.0) * toSide / 250.0, shadowTo = (1480.0 - 768.0) * toSide / 230.0;
    const double column = throwCm * std::tan(std::atan(toSide / shadowFrom) - out20) -
                          throwCm * std::tan(std::atan(toSide / shadowTo) - out20);
    out.push_back({"lands", "P6 Corner Left",
                   R"(([0-9]+) % of the picture lands on "Side Wall"[^,]*, ([0-9]+) % on "Front Wall"[^;]*;.*"Column" )"
                   R"(stands in the beam: ([0-9]+) % of the picture \([0-9.]+ m2 of "Side Wall"\))",
                   {share(side - 100.0 * column / (2.0 * halfW), 3.0), share(100.0 - side, 2.0),
                    share(100.0 * column / (2.0 * halfW), 3.0)}});
  }
  // A copy of Front Centre 1 m from the front wall, turned round and pitched 8 degrees
  // down: the floor ends 15 m behind the lens, and above that row the picture, its top
  // edge above the horizon, never meets the floor's plane.
  {
    const double down = 8.0 * deg;
    const double vEnd = throwCm * std::tan(down - std::atan(lensY / 1500.0));
    const double landed = 100.0 * (halfH + vEnd) / (2.0 * halfH);
    out.push_back({"corners", "P6 Back Look",
                   R"(^does not hold: the image runs off "Floor" by ([0-9.]+) m of the picture's height at its top edge; )"
                   R"(([0-9]+) % of the picture lands on it, (?:[^;]+, )?[0-9]+ % on no surface; the picture meets "Floor" )"
                   R"(([0-9]+) degrees from square: it lands keystoned$)",
                   {m(halfH - vEnd), share(landed, 4.4), degrees(90.0 * deg - down)}});
  }
  // Front Left turned 60 degrees outward: all on the side wall, 2.54 to 3.66 m along the
  // axis, each edge as high as its distance makes it.
  {
    const double out60 = 60.0 * deg;
    const auto along = [&](double ray) { return toSide * std::sin(out60) + toSide / std::tan(ray) * std::cos(out60); };
    const double nearest = along(out60 + halfAngle), farthest = along(out60 - halfAngle);
    out.push_back({"lands", "P1 Front Left",
                   R"(^does not hold: the picture lands on "Side Wall" ([0-9.]+) to ([0-9.]+) m from the lens, not at )"
                   R"(its throw of 8.32 m; the picture meets "Side Wall" ([0-9]+) degrees from square: it lands )"
                   R"(keystoned, ([0-9.]+) m high at its left edge and ([0-9.]+) m at its right edge$)",
                   {m(nearest), m(farthest), degrees(90.0 * deg - out60), m(2.0 * halfH * nearest / throwCm),
                    m(2.0 * halfH * farthest / throwCm)}});
  }
  // Front Left's copy pitched 30 degrees down: on the floor from its bottom edge to its top.
  {
    const double down = 30.0 * deg;
    const auto along = [&](double ray) { return lensY / std::tan(ray) * std::cos(down) + lensY * std::sin(down); };
    const double nearest = along(down + halfAngleV), farthest = along(down - halfAngleV);
    out.push_back({"lands", "P5 Floor Look",
                   R"(^does not hold: the picture lands on "Floor" ([0-9.]+) to ([0-9.]+) m from the lens, not at its )"
                   R"(throw of 8.32 m; the picture meets "Floor" ([0-9]+) degrees from square: it lands keystoned, )"
                   R"(([0-9.]+) m wide at its bottom edge and ([0-9.]+) m at its top edge$)",
                   {m(nearest), m(farthest), degrees(90.0 * deg - down), m(2.0 * halfW * nearest / throwCm),
                    m(2.0 * halfW * farthest / throwCm)}});
  }
  // Front Right turned 0.45 rad to the right, the sign 4 m ahead: the right edge meets the
  // wall's plane 5.20 m past its end, the top of that edge over the top. The wall takes the
  // picture left of the sign, the sign the next tenth.
  {
    const double turn = 0.45;
    const auto axial = [&](double dx) { return dx * std::sin(turn) + throwCm * std::cos(turn); };
    const double rightDx = throwCm * std::tan(turn + halfAngle), leftDx = throwCm * std::tan(turn - halfAngle);
    const auto u = [&](double dx, double dz) { return throwCm * std::tan(std::atan(dx / dz) - turn); };
    // The sign's face, 3.98 m ahead, spans x 5.58 to 5.86 m; the wall's own part ends at
    // the sign's left side.
    const double wall = u(558.0 - 440.0, 398.0) + halfW;
    const double sign = u(586.0 - 440.0, 398.0) - u(558.0 - 440.0, 398.0);
    out.push_back({"surfaces", "P3 Front Right",
                   R"(^does not hold: the image runs off "Front Wall" by ([0-9.]+) m at its right edge, ([0-9.]+) m at )"
                   R"(its top edge, measured in the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % )"
                   R"(on "Sign" [0-9.]+ to [0-9.]+ m from the lens, ([0-9]+) % on no surface; the picture meets "Front )"
                   R"(Wall" ([0-9]+) degrees from square: )"
                   R"(it lands keystoned, ([0-9.]+) m high at its left edge and ([0-9.]+) m at its right edge$)",
                   {m(440.0 + rightDx - wallEnd), m(lensY + halfH * axial(rightDx) / throwCm - wallTop),
                    share(100.0 * wall / (2.0 * halfW), 2.0), share(100.0 * sign / (2.0 * halfW), 2.0),
                    share(100.0 - 100.0 * (wall + sign) / (2.0 * halfW), 2.0), degrees(turn),
                    m(2.0 * halfH * axial(leftDx) / throwCm), m(2.0 * halfH * axial(rightDx) / throwCm)}});
  }
  // The panel 0.70 m before Front Right's lens, the bracket's face 0.49 m: the bracket takes
  // 10 cm of the picture's 30.6 x 17.2 cm there, and shades 10 x 70 / 49 cm of the panel.
  {
    const double at = 49.0, width = 2.0 * halfW * at / throwCm, height = 2.0 * halfH * at / throwCm;
    const double shade = 10.0 * 70.0 / at;
    out.push_back({"lands", "P3 Front Right",
                   R"(^does not hold: the picture lands on "Panel" ([0-9.]+) m from the lens, not at its throw of )"
                   R"(8.32 m; "Bracket" stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of "Panel"\) )"
                   R"(lies in its shadow$)",
                   {m(70.0), share(100.0 * 10.0 / width * 10.0 / height, 2.0), {shade * shade * 1e-4, 0.011}}});
  }
  // A 5 cm box 2 m before Front Centre's lens: its face 1.975 m away shades a square
  // 8.32 / 1.975 times its size on the wall; two cells of the picture's 920 meet it.
  {
    const double side = 5.0 * throwCm / 197.5;
    out.push_back({"corners", "P2 Front Centre",
                   R"(^does not hold: (?:"Back Look" stands in the beam: [^;]+; )?"Speaker" stands in the beam: under 1 % of )"
                   R"(the picture \(([0-9.]+) m2 of )"
                   R"("Front Wall"\) lies in its shadow$)",
                   {{side * side * 1e-4, 0.011}}});
  }
  return out;
}

TEST_F(SetupCheckProgram, EachProjectorsSetupFollowsWhatTheSceneAsks) {
  const Variant scenes[] = {{"as_is", Change()}, {"changed", Changed}, {"surfaces", Surfaces},
                          {"zoom", ZoomEnds},  {"listed", ListedEnds}, {"fixed", FixedEnds}, {"models", Models},
                          {"lands", Lands},    {"corners", Corners}};
  struct Case {
    const char* scene;
    const char* projector;
    const char* verdict;      // the summary's words after "P1 Front Left: "
    const char* feasibility;  // 3003; null: not asked
  };
  const Case cases[] = {
      {"as_is", "P1 Front Left", "holds", "Feasible"},
      {"as_is", "P2 Front Centre", "holds", "Feasible"},
      {"as_is", "P3 Front Right", "holds", "Feasible"},
      {"as_is", "P4 Side Stack", "holds", "Feasible"},
      // Its left tenth lands on the side wall across the corner: no run-off is measured
      // through the side wall to the front wall's plane. The left edge's middle lands on
      // the side wall, which runs along the beam: its angle is said.
      {"changed", "P1 Front Left",
       "does not hold: 90 % of the picture lands on \"Front Wall\" 8.32 m from the lens, 10 % on \"Side Wall\" 6.94 "
       "to 8.32 m; the picture meets \"Side Wall\" 90 degrees from square: it lands keystoned", "Feasible"},
      {"changed", "P2 Front Centre",
       "does not hold: the lens \"VX wide zoom 0.90-1.10:1\" is not offered for the Veltrix VX-15K; the "
       "figures here are those of its lens \"VX tele zoom 2.50-5.00:1\"; the lens makes 2.50:1 at the least: the "
       "picture is 3.33 m wide where the scene asks 5.20 m at 1.60:1", "Out of range"},
      // 7.32 m from its point, the 5.20 m the file asks takes 1.41:1; its zoom's wide end,
      // the 1.50:1 the catalogue lists (its formula gives 1.5 x 7.32 / 7.30 = 1.5041:1),
      // makes 732 / 1.50 = 488.0 cm.
      {"changed", "P3 Front Right",
       "does not hold: the lens makes 1.50:1 at the least: the picture is 4.88 m wide where the scene asks 5.20 m "
       "at 1.41:1", "Feasible"},
      {"changed", "P4 Side Stack",
       "does not hold: the lens shift asked, 0.0 % / 288.0 % (horizontal / vertical), lies outside the "
       "lens's reach: the plan has it at 0.0 % / 53.5 %; the image runs off \"Side Wall\" by 0.40 m at its "
       "top edge, measured in the surface's plane; 87 % of the picture lands on it, 13 % on no surface", "Feasible"},
      // A banner lying on the wall is part of it.
      {"surfaces", "P1 Front Left", "holds", nullptr},
      // The pillar (x 0.50 to 1.10 m, z 11.70 to 12.30 m) shades the wall from x 0.90 m (its
      // back left corner's ray) to 2.28 m (its front right corner's), the picture's height:
      // 1.376 x 2.925 m.
      {"surfaces", "P2 Front Centre",
       "does not hold: \"Pillar\" stands in the beam: 26 % of the picture (4.02 m2 of \"Front Wall\") lies "
       "in its shadow", nullptr},
      // A file without its stack origin: evaluation anchors the rig anew, which moves it.
      {"surfaces", "P4 Side Stack",
       "does not hold: the evaluation moved the rig 9.8 cm from where the scene has it, and its lens shift "
       "from 0.0 % / -6.5 % to 0.0 % / -13.1 % (horizontal / vertical)", nullptr},
      {"surfaces", "P5 Turned Away",
       "does not hold: the image lands on no surface", nullptr},
      // At 7.80 m its formula gives the wide end as 1.5 x 7.80 / 7.78 = 1.5039:1; the lens
      // reaches the 1.50:1 the catalogue lists.
      {"zoom", "P1 Front Left", "holds", nullptr},
      {"listed", "P1 Front Left", "holds", nullptr},
      // 754 / 1.50 = 502.7 cm.
      {"listed", "P2 Front Centre",
       "does not hold: the lens makes 1.50:1 at the least: the picture is 5.03 m wide where the scene asks 5.20 m "
       "at 1.45:1", nullptr},
      {"zoom", "P2 Front Centre",
       "holds", nullptr},
      {"zoom", "P3 Front Right",
       "holds", nullptr},
      // Its throw is hypot(10.44, 0.90) = 10.479 m, where the 5.20 m asked takes 2.015:1 and
      // the tele end is 2 x 10.479 / 10.449 = 2.0057:1: 1047.9 / 2.0057 = 522.4 x 293.9 cm.
      // Pitched up 4.93 degrees (0.90 m over 10.44 m), a point v cm above the middle of its
      // picture at its throw meets the wall 1044 / (1044 - v sin 4.93) times as far out:
      // 0.9881 times at its bottom edge, 1.0122 at its top. Its right edge, 261.2 cm out,
      // passes the wall's end above v = -57 cm, by 4.4 cm at its top; that triangle, 0.29 %
      // of the picture, lands on nothing.
      {"zoom", "P5 Front Far",
       "does not hold: the lens makes 2.01:1 at the most: the picture is 5.22 m wide where the scene asks 5.20 m at "
       "2.02:1; the image runs off \"Front Wall\" by 0.04 m at its right edge, measured in the surface's plane; over "
       "99 % of the picture lands on it, under 1 % on no surface; the picture meets \"Front Wall\" 5 degrees from "
       "square: it lands keystoned, 5.16 m wide at its bottom edge and 5.29 m at its top edge", nullptr},
      // The lens makes its 0.67:1 at the throw in use: 341.12 / 0.67 = 509.1 cm, where the
      // 5.20 m asked takes 0.656:1, 2.1 % from it.
      {"fixed", "P1 Front Left",
       "does not hold: the lens makes 0.67:1 only: the picture is 5.09 m wide where the scene asks 5.20 m at "
       "0.66:1", nullptr},
      // 0.6575:1 lies within the lens's 2 %; its picture, 341.9 / 0.67 = 510.3 cm, lies on
      // the wall.
      {"fixed", "P2 Front Centre",
       "holds", nullptr},
      // 0.6825:1 lies within the lens's 2 %, but its picture, 354.9 / 0.67 = 529.7 cm, its
      // centre 4.40 m from the wall's middle, reaches 4.85 cm past the wall's end at 7.00 m:
      // 0.9 % of it on nothing.
      {"fixed", "P3 Front Right",
       "does not hold: the image runs off \"Front Wall\" by 0.05 m at its right edge, measured in the surface's "
       "plane; 99 % of the picture lands on it, 1 % on no surface", nullptr},
      // Pitched up 14.19 degrees (0.90 m over 3.56 m), its throw 3.6714 m, where the 5.20 m
      // asked takes 0.706:1: the lens makes 367.14 / 0.67 = 548.0 x 308.2 cm. A point (u, v)
      // of its picture at its throw meets the wall 355.94 / (355.94 - 0.2451 v) times as far
      // out (0.9041 at its bottom edge, 1.1187 at its top): past the wall's end where
      // u > 260 (1 - 0.000689 v), from v = -78 cm up, 41.6 cm wide at its top (0.483 m2),
      // its right edge 0.47 m past at the top; over the wall's top, 4.00 m, where
      // v > 140.1 cm, a strip 14.0 cm high (0.766 m2), the top edge 0.18 m over; the two
      // sharing 0.056 m2: 1.19 m2 of its 16.89 m2, 7.1 %, on nothing.
      {"fixed", "P5 Front Far",
       "does not hold: the lens makes 0.67:1 only: the picture is 5.48 m wide where the scene asks 5.20 m at 0.71:1; "
       "the image runs off \"Front Wall\" by 0.47 m at its right edge, 0.18 m at its top edge, measured in the "
       "surface's plane; 93 % of the picture lands on it, 7 % on no surface; the picture meets \"Front Wall\" 14 "
       "degrees from square: it lands keystoned, 4.95 m wide at its bottom edge and 6.13 m at its top edge",
       nullptr},
      // Its 5.20 x 3.25 m picture, square on the wall, reaches 2.40 + 1.625 m up: its top
      // 2.5 cm, 0.77 % of it, passes over the wall's top onto nothing.
      {"models", "P1 Front Left",
       "does not hold: the lens \"VX zoom 1.50-2.00:1\" is not offered for the Veltrix VX-9000U; the "
       "figures here are those of its lens \"VX standard zoom 1.30-1.75:1\"; the image runs off \"Front "
       "Wall\" by 0.03 m at its top edge, measured in the surface's plane; 99 % of the picture lands on it, 1 % on "
       "no surface", nullptr},
      {"models", "P2 Front Centre",
       "does not hold: no projector model is chosen", nullptr},
      {"models", "P3 Front Right",
       "does not hold: model #999 is not in the catalogue; the image runs off \"Front Wall\" by 0.17 m at "
       "its right edge, measured in the surface's plane; 97 % of the picture lands on it, 3 % on no surface", nullptr},
      {"models", "P4 Side Stack",
       "does not hold: the lens makes 0.35:1 only: the picture is 13.03 m wide where the scene asks 4.80 m at "
       "0.95:1; the lens shift cannot bring the 2 images of its stack onto one picture; the image runs off "
       "\"Side Wall\" by 2.51 m at its left edge, 5.16 m at its top edge, measured in the surface's plane; 29 % "
       "of the picture lands on it, 71 % on no surface; \"Front Left\" stands in the beam: under 1 % of the picture "
       "(0.23 m2 of \"Side Wall\") lies in its shadow", nullptr},
      {"models", "P5 Spare",
       "does not hold: lens #999 is not in the catalogue; the figures here are those of its lens \"VX tele "
       "zoom 2.50-5.00:1\"; the lens makes 2.50:1 at the least: the picture is 3.33 m wide where the scene asks "
       "5.20 m at 1.60:1", nullptr},
      {"models", "P6 Spare Two",
       "does not hold: lens #40 is not in the catalogue; the lens makes 1.20:1 at the most: the picture is 6.93 m "
       "wide where the scene asks 5.20 m at 1.60:1; the image runs off \"Front Wall\" by 0.35 m at its top edge, "
       "measured in the surface's plane; 91 % of the picture lands on it, 9 % on no surface", nullptr},
      // 7.30 m from its point, 2 m to one side: the 5.20 m asked takes 1.40:1, between the
      // model's lenses; its own zoom's wide end, 1.50:1, makes 729.9 / 1.50 = 486.6 x 273.7
      // cm. Turned atan(2.00 / 7.02) = 15.9 degrees, its edges 243.3 cm out meet the wall
      // 702 / (702 - u sin 15.9) times as far, u = -243.3 and 243.3 cm: 0.913 and 1.105.
      {"models", "P7 Spare Three",
       "does not hold: the lens makes 1.50:1 at the least: the picture is 4.87 m wide where the scene asks 5.20 m at "
       "1.40:1; the picture meets \"Front Wall\" 16 degrees from square: it lands keystoned, 2.50 m high at its left "
       "edge and 3.02 m at its right edge", nullptr},
      // Boxes 0.75 m around the lens and a panel 0.70 m before it take the whole picture.
      {"lands", "P2 Front Centre",
       "does not hold: the picture lands on \"Box\" 0.75 m from the lens, not at its throw of 8.32 m", nullptr},
      {"lands", "P4 Side Stack", "holds", nullptr},
      {"corners", "P4 Side Stack", "holds", nullptr},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;

  // Every reason the check gives is said by some line the program printed.
  const char* reasons[] = {"no projector model is chosen",
                           "model #999 is not in the catalogue",
                           "lens #999 is not in the catalogue",
                           "is not offered for the",
                           "lies outside the",
                           "the lens shift cannot bring the",
                           "the lens shift asked",
                           "the evaluation moved the rig",
                           "the image lands on no surface",
                           "the image runs off",
                           "measured in the surface's plane",
                           "of the picture's height at its",
                           "of the picture lands on \"",
                           "stands in the beam",
                           "under 1 % of the picture",
                           "m from the lens, not at its throw of",
                           "degrees from square: it lands keystoned",
                           "m wide at its bottom edge and",
                           "m high at its left edge and"};
  ExpectEveryReasonSaid(runs, reasons);

  for (const Figures& f : HandFigures()) ExpectFigures(runs, f);

  // The report's placement says where each picture lands.
  for (const auto& [projector, surface] : {std::pair<const char*, const char*>{"P1", "Side"}, {"P5", "Floor"}, {"P2", "Box"}})
    EXPECT_EQ(TableRow(runs["lands"].pdfLayout, "Placement", projector).rfind(std::string(projector) + " " + surface, 0), 0u)
        << projector << " " << surface << "\n" << runs["lands"].pdfLayout;

  // Where the picture lands off its throw, no row and no line gives the planned figures
  // unmarked: Front Centre in the box lands 0.75 m from the lens, the floor copy from its
  // bottom edge to its top as its verdict says; both say their throw, picture and lux as
  // planned, and the tables say where the light lands or "planned", pointing to the checks.
  for (const auto& [projector, label] : {std::pair<const char*, const char*>{"P2 Front Centre", "P2"}, {"P5 Floor Look", "P5"}}) {
    SCOPED_TRACE(projector);
    const PlanOutcome& run = runs["lands"];
    std::smatch lands;
    const std::string verdict = run.setups.count(projector) ? run.setups.at(projector) : "";
    ASSERT_TRUE(std::regex_search(verdict, lands, std::regex(R"(lands on "[A-Za-z]+" ([0-9.]+)( to ([0-9.]+))? m)")))
        << verdict;
    const std::string near = lands[1], far = lands[3].matched ? lands[3].str() : near;
    const std::string line = LineOf(run.summary, std::string("  ") + projector + ": ");
    EXPECT_NE(line.find("; planned: throw 8.32 m (1.60:1), image 5.20 m x 2.93 m, 986 lx on the image; it lands " +
                        (near == far ? near : near + " to " + far) + " m from the lens (see Setups)"),
              std::string::npos)
        << line;
    const std::string row = TableRow(run.pdfLayout, "Placement", label);
    // A narrow cell breaks a range after its dash or not at all, its unit kept with its
    // number; its mark may go onto the row's next line. A number is never cut.
    const std::string last = Decimal(far), first = near == far ? "" : Decimal(near) + "\u2013";
    if (!first.empty()) {
      EXPECT_NE(row.find(" " + first), std::string::npos) << first << "\n" << row;
    }
    // The page's text gives the no-break space as a space.
    const std::string unit = last + " m";
    EXPECT_TRUE(row.find((first.empty() ? " " : first) + unit) != std::string::npos ||
                row.find(" " + unit) != std::string::npos)
        << unit << "\n" << row;
    for (size_t cut = 1; !first.empty() && cut < last.size(); ++cut)
      EXPECT_EQ(row.find(first + last.substr(0, cut) + " "), std::string::npos) << row;
    EXPECT_EQ(row.find("8,3"), std::string::npos) << row;
    EXPECT_NE(row.find("~986"), std::string::npos) << row;
    EXPECT_NE(row.find(" planned"), std::string::npos) << row;
    const std::string note = Collapsed(std::string("Figures marked \"planned\" are the plan's: the picture of ") + label +
                                       " does not land as planned; the distance is where it lands, along the lens's axis "
                                       "\u2014 see \"Setup checks\".");
    EXPECT_NE(run.pdf.find(note), std::string::npos) << note << "\n" << run.pdf;
    const std::string surface = TableRow(run.pdfLayout, "Projection surfaces", label == std::string("P2") ? "Box" : "Floor");
    for (const char* planned : {"2,93 m planned", "15 m\u00b2 planned", "~986 lux planned"})
      EXPECT_NE(surface.find(planned), std::string::npos) << planned << "\n" << surface;
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.projector);
    const PlanOutcome& run = runs[c.scene];
    const auto line = run.setups.find(c.projector);
    ASSERT_NE(line, run.setups.end()) << run.console;
    EXPECT_EQ(line->second, c.verdict) << run.summary;
    if (c.feasibility) {
      const std::string name = std::string(c.projector).substr(3);
      EXPECT_EQ(run.feasibility.at(name), c.feasibility);
    }
  }
  // Every ratio sentence the program wrote says what its printed numbers show.
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    for (const auto& [projector, verdict] : run.setups) ExpectRatioSentencesTrue(verdict);
    ExpectRatioSentencesTrue(run.pdf);
  }
  // A projector without a model says so rather than leaving its model blank.
  EXPECT_NE(runs["models"].summary.find("P2 Front Centre: no model"), std::string::npos) << runs["models"].summary;
  // A lens its model relates to without a lens record is named by its id.
  EXPECT_NE(runs["models"].summary.find("P6 Spare Two: Veltrix VX-15K, lens #40 (not in the catalogue);"),
            std::string::npos)
      << runs["models"].summary;
  // A lens the model does not offer is said once on the console, beside the summary's line.
  const std::string said =
      "[Projector] Front Centre: lens \"VX wide zoom 0.90-1.10:1\" is not offered for the Veltrix VX-15K; "
      "its figures are those of lens \"VX tele zoom 2.50-5.00:1\"";
  size_t count = 0;
  for (size_t at = runs["changed"].console.find(said); at != std::string::npos;
       at = runs["changed"].console.find(said, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << runs["changed"].console;
  EXPECT_EQ(runs["as_is"].console.find("is not offered"), std::string::npos);
}

}  // namespace

namespace {

// A rig the evaluation moves (an older file whose rig stood on its middle machine) is said
// with its distance and the shift it took along, and a shift its lens reaches is not
// blamed; a shift beyond the reach still is, beside the move.
TEST_F(SetupCheckProgram, ARigTheEvaluationMovesIsSaidAndAReachableShiftIsNotBlamed) {
  struct Case {
    const char* scene;
    Change change;
    const char* moved;   // how the verdict starts
    const char* blamed;  // the reach's words, or none
  };
  const auto older = [](BaseDocument* doc, double shiftY) {
    BaseObject* stack = Find(doc, "Side Stack");
    ASSERT_NE(stack, nullptr);
    stack->GetDataInstance()->RemoveData(PROJ_STACK_ORIGIN);
    stack->GetDataInstance()->SetInt32(PROJ_STACK_PICTURE_ROW, 1);
    if (shiftY != 0.0) stack->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, shiftY);
  };
  const Case cases[] = {
      {"older", [&](BaseDocument* doc) { older(doc, 0.0); },
       "does not hold: the evaluation moved the rig 9.8 cm from where the scene has it, and its lens shift from "
       "0.0 % / -6.5 % to 0.0 % / 0.0 % (horizontal / vertical)",
       nullptr},
      {"older_beyond", [&](BaseDocument* doc) { older(doc, 0.9); },
       "does not hold: the evaluation moved the rig 9.8 cm from where the scene has it, and its lens shift from "
       "0.0 % / 288.0 % to 0.0 % / 53.5 % (horizontal / vertical); ",
       "the lens shift asked, 0.0 % / 288.0 % (horizontal / vertical), lies outside the lens's reach: the plan has "
       "it at 0.0 % / 53.5 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const fs::path dir = folder.path() / c.scene;
    fs::create_directories(dir);
    const fs::path file = dir / "scene.bws";
    SaveVariant(file, c.change);
    if (HasFatalFailure()) return;
    const PlanOutcome run = PlanRun(file, dir);
    const auto line = run.setups.find("P4 Side Stack");
    ASSERT_NE(line, run.setups.end()) << run.console;
    EXPECT_EQ(line->second.rfind(c.moved, 0), 0u) << line->second;
    if (c.blamed) {
      EXPECT_NE(line->second.find(c.blamed), std::string::npos) << line->second;
    } else {
      EXPECT_EQ(line->second.find("outside the lens's reach"), std::string::npos) << line->second;
    }
    // The other projectors stand where the scene has them.
    for (const char* other : {"P1 Front Left", "P2 Front Centre", "P3 Front Right"})
      EXPECT_EQ(run.setups.at(other).find("moved"), std::string::npos) << run.setups.at(other);
  }
}

}  // namespace

namespace {

// Projectors switched off three ways, a stack piled beyond its model's limit, lenses that
// cannot make the ratio the scene asks, and zoom ranges taken at the throw in use.
void SwitchedOff(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  BaseObject* centre = Find(doc, "Front Centre");
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_TRUE(left && centre && right);
  left->SetDeformMode(false);
  centre->GetDataInstance()->SetBool(BW_SWITCH_LAMP, false);
  right->GetDataInstance()->SetBool(BW_SWITCH_ACTIVE, false);
}

void PiledHigh(BaseDocument* doc) {
  BaseObject* stack = Find(doc, "Side Stack");
  ASSERT_NE(stack, nullptr);
  stack->GetDataInstance()->SetInt32(PROJ_STACK_ROWS, 3);
}

void OtherLens(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  left->GetDataInstance()->SetInt32(PROJ_LENS_ID, 30);  // tele 2.50-5.00:1
}

// The zoom's formulas, 1.5 L / (L - 0.02) to 2 L / (L - 0.03) at a throw of L m, for a
// 5.20 m picture: 1.50365:1 against 1.50385-2.00770 at 7.819 m, the limits stored for
// the 8.32 m the file gives being 1.50361-2.00722. The lens reaches the 1.50:1 the
// catalogue lists, so the 5.20 m picture is made at the throw in use.
void ThrowsInUse(BaseDocument* doc) { ThrowFrom(Find(doc, "Front Left"), 781.9); }

// The scene file without the named object's own data, as a file another program wrote.
void DropNodeData(const fs::path& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(text, found, std::regex("\"name\":\\s*\"" + name + "\"")));
  const size_t key = text.find("\"nodedata\"", size_t(found.position(0)));
  ASSERT_NE(key, std::string::npos);
  const size_t value = text.find('"', text.find(':', key) + 1);
  const size_t end = text.find_first_not_of(" \n\t", text.find(',', text.find('"', value + 1)) + 1);
  ASSERT_NE(end, std::string::npos);
  text.erase(key, end - key);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A projector saved with its aim point the handle last dragged, its width driving and its
// target freed: the first build after loading holds the width as asked, and the throw
// follows the ratio stored, which its lens need not make. The handle goes into the saved
// positions; the file then drops the projector's own data, so that the first build reads
// them.
void HeldByTheAimPoint(BaseObject* op, double ratio) {
  ASSERT_NE(op, nullptr);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetInt32(PROJ_DRIVING_INPUT, 1);
  bc->SetBool(PROJ_FREE_TARGET, true);
  bc->SetFloat(PROJ_REMEMBERED_WIDTH, 520.0);
  bc->SetFloat(PROJ_IMAGE_WIDTH, 520.0);
  bc->SetFloat(PROJ_THROW_RATIO, ratio);
  bc->SetFloat(PROJ_THROW_DISTANCE, ratio * 520.0);
  BaseContainer saved;
  if (const BaseContainer* held = bc->GetContainerInstance(PROJ_SAVED_POSITIONS)) saved = *held;
  saved.SetInt32(SAVED_LAST_HANDLE, HandleId(ProjectorHandle::AimPoint));
  bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
}

void HeldRatios(BaseDocument* doc) {
  // Its zoom chosen by hand, held just past the tele end its formula gives a 5.20 m picture.
  HeldByTheAimPoint(Find(doc, "Front Left"), 2.0049);
  // Left to the automatic choice, between the model's lenses.
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetBool(PROJ_LENS_FIXED, false);
  HeldByTheAimPoint(centre, 1.35);
  // A lens of one focal length, 0.67:1, at 0.70:1.
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  BaseContainer* bc = right->GetDataInstance();
  bc->SetInt32(PROJ_BRAND_ID, 1);
  bc->SetInt32(PROJ_MODEL_ID, 2);
  bc->SetInt32(PROJ_LENS_ID, 7);
  HeldByTheAimPoint(right, 0.70);
}

// Front Left as a custom projector on a rig of two machines 2.40 m apart, saved before
// stack origins were stored with the rig standing on its top machine: the evaluation
// brings the rig's centre down to half a pitch above its bottom row, 1.20 m, and its lens
// shift up by as much, 120 / 520 of the picture's width: 0.2308 x 2 x 16 / 9 = 82.1 %.
void CustomRigOnItsTop(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  BaseContainer* bc = left->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 1);
  bc->SetFloat(PROJ_TR_MIN, 1.5);
  bc->SetFloat(PROJ_TR_MAX, 2.0);
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 2);
  bc->SetInt32(PROJ_STACK_COLUMNS, 1);
  bc->SetFloat(PROJ_STACK_SPACING, 240.0);
  bc->SetFloat(PROJ_SHIFT_UP_MAX, 2.0);
  bc->SetFloat(PROJ_SHIFT_DOWN_MAX, 2.0);
  bc->RemoveData(PROJ_STACK_ORIGIN);
  bc->SetInt32(PROJ_STACK_PICTURE_ROW, 2);
}

// Shifts each axis of the lens reaches but not both together. Front Left as a custom
// projector: its travel is a diamond of half the picture's width each way across and its
// full height each way up and down, so 0.15 widths across (60 % of the way) and 0.15 up
// (53 %) lie beyond it. The stack: its lens reaches 0.1875 widths up for one picture, its
// two machines 9.8 cm above and below the rig's centre need 0.0204 of that, so 0.18 lies
// beyond the reach of the rig and within that of its centre.
void BeyondTogether(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  BaseObject* stack = Find(doc, "Side Stack");
  ASSERT_TRUE(left && stack);
  BaseContainer* bc = left->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 1);
  bc->SetInt32(PROJ_RES_X, 1920);
  bc->SetInt32(PROJ_RES_Y, 1080);
  bc->SetFloat(PROJ_TR_MIN, 1.5);
  bc->SetFloat(PROJ_TR_MAX, 2.0);
  bc->SetFloat(PROJ_SHIFT_LEFT_MAX, 0.5);
  bc->SetFloat(PROJ_SHIFT_RIGHT_MAX, 0.5);
  bc->SetFloat(PROJ_SHIFT_UP_MAX, 1.0);
  bc->SetFloat(PROJ_SHIFT_DOWN_MAX, 1.0);
  bc->SetFloat(PROJ_SHIFT_X, 0.15);
  bc->SetFloat(PROJ_SHIFT_Y, 0.15);
  stack->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, 0.18);
}

// Front Centre as a model whose list neither holds its lens nor names a default lens.
void OffTheList(BaseDocument* doc) {
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetInt32(PROJ_BRAND_ID, 4);
  centre->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 14);
}

// Front Left alone in the hall, with the report built from the scene (the one the demo
// keeps frames the others' views).
void Alone(BaseDocument* doc) {
  doc->GetDataInstance()->RemoveData(kRbStorageId);
  for (const char* name : {"Front Centre", "Front Right", "Side Stack"}) {
    BaseObject* op = Find(doc, name);
    ASSERT_NE(op, nullptr);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(SetupCheckProgram, WhatTheProjectorMakesAndGivesIsComparedWithWhatTheSceneAsks) {
  const Variant scenes[] = {{"off", SwitchedOff}, {"piled", PiledHigh}, {"lens", OtherLens}, {"throws", ThrowsInUse}, {"alone", Alone},
                          {"custom rig", CustomRigOnItsTop}, {"reach", BeyondTogether}, {"off list", OffTheList},
                          {"held", HeldRatios, [](const fs::path& file) {
                             for (const char* name : {"Front Left", "Front Centre", "Front Right"}) DropNodeData(file, name);
                           }}};
  const VerdictRow cases[] = {
      {"off", "P1 Front Left", "does not hold: generator off: gives no light"},
      {"off", "P2 Front Centre", "does not hold: lamp off: gives no light"},
      {"off", "P3 Front Right", "does not hold: switched off: gives no light"},
      {"off", "P4 Side Stack", "holds"},
      // The VX-9000U's datasheet: 2 machines piled up without a frame.
      {"piled", "P4 Side Stack",
       "does not hold: its stack of 3 piled up goes beyond the limit: \"Model max 2 without frame.\""},
      // Lens 30 at 8.32 m: sqrt(6.25 + 0.1 / 8.32) = 2.5024:1 by its formula, the 2.50:1 the
      // catalogue lists at the least: 832 / 2.50 = 332.8 cm.
      {"lens", "P1 Front Left",
       "does not hold: the lens makes 2.50:1 at the least: the picture is 3.33 m wide where the scene asks 5.20 m "
       "at 1.60:1"},
      {"alone", "P1 Front Left", "holds"},
      {"custom rig", "P1 Front Left",
       "does not hold: the evaluation moved the rig 1.20 m from where the scene has it, and its lens shift from "
       "0.0 % / 0.0 % to 0.0 % / 82.1 % (horizontal / vertical)"},
      // The diamond pulls the shift in by 1 / (0.6 + 0.5333): 0.1324 widths, 26.5 % across,
      // 0.1324 x 2 x 16 / 9 = 47.1 % up. Where the picture then lands is another check's.
      {"reach", "P1 Front Left",
       "does not hold: the lens shift asked, 30.0 % / 53.3 % (horizontal / vertical), lies outside the lens's "
       "reach: the plan has it at 26.5 % / 47.1 %; ..."},
      // 0.18 x 2 x 16 / 10 = 57.6 %; the rig's reach, 0.1875 - 0.0204 = 0.1671: 53.5 %.
      {"reach", "P4 Side Stack",
       "does not hold: the lens shift asked, 0.0 % / 57.6 % (horizontal / vertical), lies outside the lens's "
       "reach: the plan has it at 0.0 % / 53.5 %; ..."},
      {"off list", "P2 Front Centre",
       "does not hold: the lens \"VX zoom 1.50-2.00:1\" is not offered for the Kaspen KX-720; no lens figures "
       "are known; ..."},
      // 7.819 m from its point, the 5.20 m asked takes 1.50365:1, under the wide end its
      // formula gives there, 1.5 x 7.819 / 7.799 = 1.50385:1, but within the 1.50-2.00:1 the
      // catalogue lists, which the lens reaches.
      {"throws", "P1 Front Left", "holds"},
      // Held at 5.20 m wide and 2.0049:1, its throw 520 x 2.0049 = 1042.5 cm; the zoom's
      // formulas for a picture SW m wide, 1.5 + 0.02 / SW to 2 + 0.025 / SW, give
      // 1.50385-2.00481:1 at 5.20 m, of which the lens reaches the listed wide end, 1.50:1;
      // the 4th decimal tells the ratio from the tele end.
      {"held", "P1 Front Left",
       "does not hold: the throw ratio 2.0049:1 lies outside the 1.5000-2.0048:1 of its lens \"VX zoom 1.50-2.00:1\", "
       "as its throw formulas give that range here (the catalogue lists 1.50-2.00:1); ..."},
      // Held at 1.35:1, 7.02 m for 5.20 m: the VX-15K's lenses give 0.75-0.9523 (the listed
      // 0.75 for 0.75 + 0.01 / 5.20, to 0.95 + 0.012 / 5.20), 1.00-1.20, 1.50-2.0048 and
      // 2.50-5.0115:1.
      {"held", "P2 Front Centre", "does not hold: no lens of the Veltrix VX-15K covers the throw ratio 1.35:1"},
      // Held at 0.70:1, 3.64 m for 5.20 m: 0.70 / 0.67 = 1.045, 4.5 % from the lens's ratio.
      {"held", "P3 Front Right",
       "does not hold: the throw ratio 0.70:1 is more than 2 % from the 0.67:1 of its lens \"AL fixed short "
       "0.67:1\"; ..."},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;

  ExpectVerdicts(runs, cases);
  // Every reason of these checks is said by some line the program printed.
  const char* reasons[] = {"generator off: gives no light",
                           "lamp off: gives no light",
                           "switched off: gives no light",
                           "piled up goes beyond the limit: \"",
                           "the lens makes",
                           ":1 at the least: the picture is",
                           "m wide where the scene asks",
                           "the evaluation moved the rig",
                           "and its lens shift from",
                           "lies outside the lens's reach: the plan has it at",
                           "no lens figures are known",
                           "no lens of the",
                           "is more than 2 % from the",
                           "as its throw formulas give that range here (the catalogue lists"};
  ExpectEveryReasonSaid(runs, reasons);
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    // The run ends well, and the report says each setup that does not hold in the
    // summary's words.
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.pdf.empty()) << "pdftotext read nothing";
    for (const auto& [projector, verdict] : run.setups) {
      ExpectRatioSentencesTrue(verdict);
      if (verdict != "holds") {
        EXPECT_NE(run.pdf.find(Collapsed(projector + ": " + verdict)), std::string::npos) << run.pdf;
      }
    }
  }
  // A projector switched off says so on its line in place of its light, and lights no
  // surface; the report's placement and power say the same.
  const PlanOutcome& off = runs["off"];
  for (const char* said : {"P1 Front Left", "P2 Front Centre", "P3 Front Right"}) {
    const size_t at = off.summary.find(std::string("  ") + said + ": ");
    ASSERT_NE(at, std::string::npos) << off.summary;
    const std::string line = off.summary.substr(at, off.summary.find('\n', at) - at);
    EXPECT_EQ(line.find(" lx on the image"), std::string::npos) << line;
    EXPECT_NE(line.find(": gives no light"), std::string::npos) << line;
  }
  EXPECT_NE(off.summary.find("  Front Wall: not lit"), std::string::npos) << off.summary;
  // A lens its model's list does not hold gives no range in the inventory.
  const std::string& listed = runs["off list"].pdfLayout;
  const size_t inventory = listed.find("Projector inventory");
  ASSERT_NE(inventory, std::string::npos) << listed;
  const size_t row = listed.find("P2 ", inventory), end = listed.find('\n', row);
  ASSERT_NE(end, std::string::npos) << listed;
  const std::string cells = listed.substr(row, end - row);
  EXPECT_NE(cells.find("KX-720"), std::string::npos) << cells;
  EXPECT_EQ(cells.find(":1"), std::string::npos) << cells;
  EXPECT_EQ(runs["alone"].summary.rfind("Scene: scene.bws (1 projector, ", 0), 0u) << runs["alone"].summary;
  // The stack's limit in the stacking tab's own words.
  EXPECT_NE(runs["piled"].stackText.at("Side Stack").find("Model max 2 without frame."), std::string::npos);
  // The evaluated scene stores the ratio its picture has: 7.819 m over the 5.20 m asked,
  // which the lens makes there.
  const auto [ratio, distance, width] = runs["throws"].optics.at("Front Left");
  EXPECT_NEAR(distance, 781.9, 0.01);
  EXPECT_NEAR(width, 520.0, 0.01);
  EXPECT_NEAR(ratio, distance / width, 1e-9);
  // A lamp off leaves the projector in the power budget; the other two leave it out.
  for (const char* cell : {"generator off", "lamp off", "2 active of 4"})
    EXPECT_NE(off.pdf.find(cell), std::string::npos) << cell << "\n" << off.pdf;
  // Held where no lens of theirs makes their pictures, Front Left and Front Right light the
  // front wall with light the plan gives (Front Centre, with no lens of its model at its
  // ratio, none): its lux line says so, and names them.
  {
    const std::string wall = LineOf(runs["held"].summary, "  Front Wall: ");
    EXPECT_EQ(wall.rfind("  Front Wall: planned: ", 0), 0u) << wall;
    EXPECT_TRUE(wall.ends_with("; with the planned light of P1 Front Left and P3 Front Right (see Setups)"))
        << wall;
  }
  // The surfaces table names the three with why, and counts no image of theirs: the
  // front wall gets none, no area and no lux.
  const size_t table = off.pdf.find("SURFACE PROJECTORS"), next = off.pdf.find("Projector inventory");
  ASSERT_LT(table, next) << off.pdf;
  const std::string surfaces = off.pdf.substr(table, next - table);
  for (const char* cell : {"Front Wall P1 (generator off),", "P2 (lamp off), P3 (off)", "\u2014 \u2014 off"})
    EXPECT_NE(surfaces.find(cell), std::string::npos) << cell << "\n" << surfaces;
  EXPECT_EQ(off.pdf.find("~986 lux"), std::string::npos) << off.pdf;
}

}  // namespace

namespace {

// Front Left deleted from the hall, whose report keeps a frame of its view.
void Deleted(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  left->Remove();
  BaseObject::Free(left);
}

// 10,000 boxes of 4 cm before the front wall, each of layers boxes deep with a gap of
// 5 cm between layers, the layers' boxes staggered: 10,000 / layers across the hall in
// rows 40 cm apart from y = 0.30 m, spread evenly from x = -7 m to +7 m.
void BoxesIn(BaseDocument* doc, int layers) {
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  const int perLayer = 10000 / layers, rows = 10, across = perLayer / rows;
  const double pitch = 1400.0 / across;
  for (int k = 0; k < layers; ++k)
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < across; ++i) {
        PolygonObject* box = PolygonObject::Alloc(8, 6);
        ASSERT_NE(box, nullptr);
        Vector* p = box->GetPointW();
        for (int c = 0; c < 8; ++c) p[c] = Vector(c & 1 ? 2 : -2, c & 2 ? 2 : -2, c & 4 ? 2 : -2);
        const CPolygon faces[6] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
        for (int f = 0; f < 6; ++f) box->GetPolygonW()[f] = faces[f];
        box->SetName(String(("Box " + std::to_string(k * perLayer + j * across + i + 1)).c_str()));
        box->SetRelPos(Vector(-700.0 + pitch * (i + 0.5 * (k % 2)), 30.0 + 40.0 * j, 1400.0 + 9.0 * k));
        doc->InsertObject(box, nullptr, last);
        last = box;
      }
}

// Crates 1 cm deep halfway between Front Centre's lens (0, 2.40, 7.68 m) and the front
// wall, their front faces 4.16 m from the lens, where the picture is half its size on the
// wall; square, largest first, apart from each other and within the picture: centre x and
// y (cm, from the lens's axis) and side.
struct Crate {
  const char* name;
  double x, y, side;
};
constexpr Crate kCrates[] = {{"Crate A", -95, 30, 50},   {"Crate B", -40, 30, 45}, {"Crate C", 25, 30, 40},
                             {"Crate D", 80, 30, 35},    {"Crate E", -100, -40, 30}, {"Crate F", -40, -40, 25},
                             {"Crate G", 20, -40, 20}};

void CratesIn(BaseDocument* doc, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Crate& c = kCrates[i];
    AddBox(doc, c.name, Vector(c.side, c.side, 1), Vector(c.x, 240 + c.y, 1184.5));
  }
}

// The wall (m2) in a crate's shadow: each side of it is cast past its front face (4.16 m
// from the lens) or its back (4.17 m), whichever lies farther out, onto the wall 8.32 m
// away. The survey finds each side of the shadow to 0.4 cm: the area it gives is right
// to 0.4 cm times the shadow's outline, and to the 0.005 m2 it is printed to.
double CrateShadowM2(const Crate& c) {
  const double front = 832.0 / 416.0, back = 832.0 / 417.0;
  const auto span = [&](double centre) {
    const double lo = centre - c.side / 2, hi = centre + c.side / 2;
    return std::max(hi * front, hi * back) - std::min(lo * front, lo * back);
  };
  return span(c.x) * span(c.y) * 1e-4;
}
double CrateToleranceM2(const Crate& c) { return 0.004 * 4.0 * c.side * 2.0 / 100.0 + 0.005; }

TEST_F(SetupCheckProgram, ADeletedProjectorsFrameIsSaidAndManyBlockersAreCounted) {
  const Variant scenes[] = {
      {"deleted", Deleted}, {"boxes", [](BaseDocument* doc) { BoxesIn(doc, 2); }},
      {"deep", [](BaseDocument* doc) { BoxesIn(doc, 10); }},
      {"six crates", [](BaseDocument* doc) { CratesIn(doc, 6); }},
      {"seven crates", [](BaseDocument* doc) { CratesIn(doc, 7); }}};
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;

  // The plan of the three that remain is made, the report written, and the run ends well
  // (PlanRun expects status 0): the report line says which frame lost which camera. The
  // hall's report shows the plan view with Front Left's and Front Right's test cards on
  // its first page; the frame keeps its placeholder.
  const PlanOutcome& deleted = runs["deleted"];
  EXPECT_EQ(deleted.status, 0) << deleted.console;
  EXPECT_EQ(deleted.summary.find("First problem"), std::string::npos) << deleted.summary;
  EXPECT_FALSE(deleted.pdf.empty());
  EXPECT_NE(deleted.pdf.find("Missing camera"), std::string::npos) << deleted.pdf;
  const std::string report = LineOf(deleted.summary, "Report: ");
  EXPECT_NE(report.find(", 3 of 4 frames rendered; the report the scene keeps; page 1, the frame \"Plan view; test "
                        "cards from the left and right front projectors\" (2 of 3) lost its camera: the projector it "
                        "was seen from is no longer in the scene"),
            std::string::npos)
      << report;
  for (const char* setup : {"P1 Front Centre", "P2 Front Right", "P3 Side Stack"})
    EXPECT_EQ(deleted.setups.count(setup), 1u) << setup << "\n" << deleted.summary;

  // Of the boxes in Front Centre's beam, the largest are named, at most 5, and the rest
  // counted in one sentence; the report says the same words.
  const PlanOutcome& boxes = runs["boxes"];
  const std::string verdict = boxes.setups.count("P2 Front Centre") ? boxes.setups.at("P2 Front Centre") : "";
  EXPECT_LT(verdict.size(), 2000u) << verdict;
  size_t named = 0;
  for (size_t at = verdict.find("\" stands in the beam: "); at != std::string::npos;
       at = verdict.find("\" stands in the beam: ", at + 1))
    ++named;
  EXPECT_EQ(named, 5u) << verdict;
  std::smatch counted;
  ASSERT_TRUE(std::regex_search(verdict, counted,
                                std::regex(R"(; and ([0-9,]+) smaller objects stand in the beam: ([0-9]+) % of the )"
                                           R"(picture together \(([0-9.]+) m2 of "Front Wall"\) lies in their shadow$)")))
      << verdict;
  EXPECT_GT(std::stoi(std::regex_replace(counted[1].str(), std::regex(","), "")), 50) << verdict;
  EXPECT_NE(boxes.pdf.find(Collapsed("P2 Front Centre: " + verdict)), std::string::npos) << boxes.pdf.substr(0, 4000);
  // The lux lines: the 20 largest surfaces, the rest in one line, under headings that say
  // which lux is taken at the angle the light meets a face and which square to each beam.
  const size_t luxFrom = boxes.summary.find("\nLux per surface, at the angle the light meets each face (");
  const size_t sondesFrom = boxes.summary.find("\nLux at the Sondes (square to each beam):\n");
  ASSERT_NE(luxFrom, std::string::npos) << boxes.summary.substr(0, 4000);
  ASSERT_NE(sondesFrom, std::string::npos) << boxes.summary.substr(0, 4000);
  const std::string lux = boxes.summary.substr(luxFrom + 1, sondesFrom - luxFrom);
  EXPECT_EQ(std::count(lux.begin(), lux.end(), '\n'), 22) << lux;
  EXPECT_NE(lux.find("  Front Wall: "), std::string::npos) << lux;
  EXPECT_NE(lux.find("\n  and 9,983 smaller surfaces: "), std::string::npos) << lux;
  EXPECT_LT(boxes.summary.size(), 8000u);
  // Ten layers deep, most rays meet several boxes before the wall: the boxes are where
  // those rays land, the 5 largest named and the rest counted in the same sentence.
  const PlanOutcome& deep = runs["deep"];
  const std::string split = deep.setups.count("P2 Front Centre") ? deep.setups.at("P2 Front Centre") : "";
  EXPECT_LT(split.size(), 2000u) << split;
  EXPECT_TRUE(std::regex_search(split, std::regex(R"(on "[^"]+"(.*on "[^"]+"( [0-9.]+( to [0-9.]+)? m( from the lens)?)?){4}, )"
                                                  R"([a-z ]*[0-9]+ % on )"
                                                  R"([0-9,]+ smaller objects)")))
      << split;
  EXPECT_EQ(std::regex_search(split, std::regex(R"((on "Box [0-9]+".*){6})")), false) << split;
  EXPECT_NE(deep.pdf.find(Collapsed("P2 Front Centre: " + split)), std::string::npos);
  EXPECT_LT(deep.summary.size(), 8000u);

  // Where the count begins: 6 crates are all named, each with its share and shadow; of 7,
  // the 5 largest are named and the 2 smallest counted, their shares and shadows summed:
  // 0.251 + 0.161 = 0.412 m2 of the 15.21 m2 picture, 2.7 %. A sum that leaves one out or
  // counts one twice is off by at least 1 % of the picture (0.15 m2).
  const double pictureM2 = 5.20 * 2.925;
  for (const auto& [scene, count] : {std::pair<const char*, size_t>{"six crates", 6}, {"seven crates", 7}}) {
    SCOPED_TRACE(scene);
    const std::string v = runs[scene].setups.count("P2 Front Centre") ? runs[scene].setups.at("P2 Front Centre") : "";
    const size_t largest = count > 6 ? 5 : count;
    double restM2 = 0.0, restTolerance = 0.005;
    for (size_t i = 0; i < count; ++i) {
      const Crate& c = kCrates[i];
      const double tolerance = CrateToleranceM2(c);
      const std::regex said("\"" + std::string(c.name) + R"(" stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of "Front Wall"\))");
      std::smatch m;
      const bool found = std::regex_search(v, m, said);
      EXPECT_EQ(found, i < largest) << c.name << ": " << v;
      if (i >= largest) restM2 += CrateShadowM2(c), restTolerance += tolerance - 0.005;
      if (!found) continue;
      EXPECT_NEAR(std::stod(m[2]), CrateShadowM2(c), tolerance) << c.name << ": " << v;
      EXPECT_NEAR(std::stod(m[1]), 100.0 * CrateShadowM2(c) / pictureM2, 0.5 + 100.0 * tolerance / pictureM2)
          << c.name << ": " << v;
    }
    std::smatch rest;
    const bool summed = std::regex_search(v, rest, std::regex(R"(; and ([0-9,]+) smaller objects stand in the beam: )"
                                                              R"(([0-9]+) % of the picture together \(([0-9.]+) m2 of )"
                                                              R"("Front Wall"\) lies in their shadow$)"));
    ASSERT_EQ(summed, count > 6) << v;
    if (!summed) continue;
    EXPECT_EQ(rest[1].str(), std::to_string(count - largest)) << v;
    EXPECT_NEAR(std::stod(rest[2]), 100.0 * restM2 / pictureM2, 0.5 + 100.0 * restTolerance / pictureM2) << v;
    EXPECT_NEAR(std::stod(rest[3]), restM2, restTolerance) << v;
  }
}

}  // namespace

namespace {

// One flat polygon mesh of quads, its points given in world space.
void AddMesh(BaseDocument* doc, const char* name, const std::vector<Vector>& points, const std::vector<CPolygon>& quads) {
  PolygonObject* mesh = PolygonObject::Alloc(Int32(points.size()), Int32(quads.size()));
  ASSERT_NE(mesh, nullptr);
  std::copy(points.begin(), points.end(), mesh->GetPointW());
  std::copy(quads.begin(), quads.end(), mesh->GetPolygonW());
  mesh->SetName(String(name));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(mesh, nullptr, last);
}

// Front Centre, its target freed, 3 m farther back: its picture lands 11.32 m along its
// axis, beyond its throw of 8.32 m.
void FartherBack(BaseDocument* doc) {
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  Matrix m = centre->GetMl();
  m.off.z -= 300.0;
  centre->SetMl(m);
}

// Front Right turned 5 degrees towards the centre, Front Left 2 degrees: one past the
// keystone's 3 degrees, one short of it.
void SlightTurns(BaseDocument* doc) {
  Turn(Find(doc, "Front Right"), 5.0, 0.0);
  Turn(Find(doc, "Front Left"), -2.0, 0.0);
}

// A screen 10 cm before the front wall, one mesh of two faces in Front Centre's picture:
// its face (z 15.90 m, x -2.80 to 2.80 m, y 1.50 to 3.60 m) and a skirt folded 45 degrees
// down and towards the lens from its bottom side to z 15.30 m, y 0.90 m.
void FoldedScreen(BaseDocument* doc) {
  AddMesh(doc, "Screen",
          {Vector(-280, 90, 1530), Vector(-280, 150, 1590), Vector(-280, 360, 1590), Vector(280, 90, 1530),
           Vector(280, 150, 1590), Vector(280, 360, 1590)},
          {CPolygon(0, 1, 4, 3), CPolygon(1, 2, 5, 4)});
}

// A banner 1 x 1 m on the front wall in the middle of Front Left's picture, pleated: 20
// strips 5 cm across, 0.5 and 3.5 cm off the wall in turn, each turned 31 degrees from the
// wall (atan 3 / 5).
void PleatedBanner(BaseDocument* doc) {
  std::vector<Vector> points;
  std::vector<CPolygon> strips;
  for (Int32 k = 0; k <= 20; ++k) {
    const double x = -490.0 + 5.0 * k, z = k % 2 ? 1596.5 : 1599.5;
    points.push_back(Vector(x, 190, z));
    points.push_back(Vector(x, 290, z));
    if (k > 0) strips.push_back(CPolygon(2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k));
  }
  AddMesh(doc, "Pleated Banner", points, strips);
}

// Machines piled up in the VX rigging frame (7030 = 1003), which takes 3 on a table and
// 2 hung, and which the catalogue lists as shaded by the VX-15K's lens #10. Each rig's
// stored origin is the one its frame's pitch of 0.305 m gives: nothing moves it.
void InFrames(BaseDocument* doc) {
  const auto pile = [&](const char* name, Int32 rows) {
    BaseObject* op = Find(doc, name);
    ASSERT_NE(op, nullptr);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetBool(PROJ_STACK_ON, true);
    bc->SetInt32(PROJ_STACK_ROWS, rows);
    bc->SetInt32(PROJ_STACK_COLUMNS, 1);
    bc->SetInt32(PROJ_FRAME_CHOICE, 1003);
    bc->SetVector(PROJ_STACK_ORIGIN, Vector(0.0, (rows - 1) * 30.5 / 2.0, 0.0));
  };
  pile("Front Centre", 2);  // a VX-15K with lens #10: within the limit, shaded
  pile("Front Right", 4);   // a VX-15K with lens #10: beyond either mounting
  pile("Side Stack", 3);    // a VX-9000U: within the table mounting, beyond the hung
}

// Front Centre pitched 12 degrees down onto a plank on the floor's plane, the hall's walls
// and floor gone: its top edge meets the plane almost edge-on, 8.02 times as far along the
// ray as at its throw. The plank's right side runs from (2.00, 0, 13.00) m forward and to
// the left, its outward side turned 40 degrees from the picture's right.
void EdgeOn(BaseDocument* doc) {
  for (const char* name : {"Front Wall", "Side Wall", "Floor"}) {
    BaseObject* op = doc->SearchObject(String(name));
    ASSERT_NE(op, nullptr) << name;
    op->Remove();
    BaseObject::Free(op);
  }
  const double c = std::cos(40.0 * M_PI / 180.0), s = std::sin(40.0 * M_PI / 180.0);
  const auto side = [&](double k) { return Vector(200.0 - s * k, 0.0, 1300.0 + c * k); };
  const Vector back = side(-2000.0), front = side(10000.0);
  AddMesh(doc, "Plank", {back, front, Vector(-20000, 0, front.z), Vector(-20000, 0, back.z)}, {CPolygon(0, 3, 2, 1)});
  Turn(Find(doc, "Front Centre"), 0.0, -12.0);
}

// Front Left moved 1.50 m towards the side wall; SaveUnplaced then drops its own data, so
// that the first evaluation puts it back where its saved positions say.
void MovedAside(BaseDocument* doc) {
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  Matrix m = left->GetMl();
  m.off.x -= 150.0;
  left->SetMl(m);
}

TEST_F(SetupCheckProgram, EachRuleOfTheChecksHasARowThatFailsWithoutIt) {
  const Variant scenes[] = {{"farther", FartherBack},  {"slight", SlightTurns}, {"folded", FoldedScreen},
                          {"pleated", PleatedBanner}, {"frames", InFrames},    {"moved", MovedAside, [](const fs::path& file) { DropNodeData(file, "Front Left"); }},
                          {"edge on", EdgeOn}};
  const VerdictRow cases[] = {
      // 2 degrees from square is square enough.
      {"slight", "P1 Front Left", "holds"},
      // The frame's lens shadow, in the stacking tab's words; its limit, 3 on a table, is kept.
      {"frames", "P2 Front Centre",
       "does not hold: its frame \"VX rigging frame\" conflicts with its lens: \"The lens casts a shadow on this "
       "frame.\""},
      // 4 machines: beyond the 3 a table takes, and the lens's shadow.
      {"frames", "P3 Front Right",
       "does not hold: its stack of 4 piled up goes beyond the limit: \"The frame takes 3 on a table, 2 hung.\"; its "
       "frame \"VX rigging frame\" conflicts with its lens: \"The lens casts a shadow on this frame.\"..."},
      // 3 machines: a table takes them.
      {"frames", "P4 Side Stack", "holds"},
      // A projector without its own data goes back where its saved positions say: 1.50 m.
      {"moved", "P1 Front Left", "does not hold: the evaluation moved the projector 1.50 m from where the scene has it"},
  };
  std::vector<Figures> figures;
  const double deg = M_PI / 180.0;
  const double throwCm = 832.0, halfW = 260.0, halfH = 146.25, lensY = 240.0, wallTop = 400.0;
  const auto m = [](double cm) { return std::pair<double, double>(cm / 100.0, 0.006); };
  const auto share = [](double percent) { return std::pair<double, double>(percent, 2.0); };
  // Front Centre 11.32 m from the wall: the picture there is 1132 / 832 of its size, its
  // top edge 1.99 m above the lens, 2.40 m up: 0.39 m over the wall's top, 9.8 % of it.
  {
    const double at = 1132.0, top = lensY + halfH * at / throwCm;
    const double over = 100.0 * (top - wallTop) / (2.0 * halfH * at / throwCm);
    figures.push_back({"farther", "P2 Front Centre",
                       R"(^does not hold: the picture lands on "Front Wall" ([0-9.]+) m from the lens, not at its throw )"
                       R"(of ([0-9.]+) m; the image runs off "Front Wall" by ([0-9.]+) m at its top edge, measured in )"
                       R"(the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % on no surface$)",
                       {m(at), m(throwCm), m(top - wallTop), share(100.0 - over), share(over)}});
  }
  // Front Right turned 5 degrees to the left: its left edge lands farther along the axis
  // than its right; each edge is as high as its distance along the axis makes it.
  {
    const double turn = 5.0 * deg, half = std::atan(halfW / throwCm);
    const auto axial = [&](double dx) { return dx * std::sin(turn) + throwCm * std::cos(turn); };
    const double leftDx = throwCm * std::tan(turn + half), rightDx = throwCm * std::tan(turn - half);
    figures.push_back({"slight", "P3 Front Right",
                       R"(^does not hold: the picture meets "Front Wall" ([0-9]+) degrees from square: it lands )"
                       R"(keystoned, ([0-9.]+) m high at its left edge and ([0-9.]+) m at its right edge$)",
                       {{5.0, 0.51}, m(2.0 * halfH * axial(leftDx) / throwCm), m(2.0 * halfH * axial(rightDx) / throwCm)}});
  }
  // The screen's face is 8.22 m from Front Centre's lens, where the picture is 822 / 832 of
  // its size: 1.4449 m above and below the lens's height. Its top edge, 3.8449 m up, runs
  // 0.2449 m past the face's top (3.60 m) onto the wall behind: 8.5 % of the picture, which
  // spills beyond the screen onto the wall 10 cm behind it, said with its distance. Below
  // the face the picture lands on the skirt, in front of the face's plane: no run-off. The
  // screen folds across the picture: at its top edge the face, square to the beam; at its
  // bottom edge the skirt, 45 degrees from it, which takes the picture below the ray to
  // the fold (0.90 m below the lens 8.22 m away): (1.4625 - 0.90 x 8.32 / 8.22) / 2.925 =
  // 19 % of its height, more than an eighth, all on the skirt's one plane.
  {
    const double half = halfH * 822.0 / throwCm, over = lensY + half - 360.0;
    const double wall = 100.0 * over / (2.0 * half);
    figures.push_back({"folded", "P2 Front Centre",
                       R"(^does not hold: the image runs off "Screen" by ([0-9.]+) m at its top edge, measured in the )"
                       R"(surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % on "Front Wall" 8.32 m from )"
                       R"(the lens; the picture meets "Screen" across a crease: ([0-9]+) degrees from square at its top edge )"
                       R"(and ([0-9]+) degrees at its bottom edge$)",
                       {m(over), share(100.0 - wall), share(wall), {0.0, 0.51}, {45.0, 0.51}}});
  }
  // The pleated banner takes 1 x 1 m of Front Left's 5.20 x 2.925 m picture, 6.6 %: its
  // strips face 31 degrees from the wall, so it is not part of it.
  {
    const double banner = 100.0 * 100.0 * 100.0 / (2.0 * halfW * 2.0 * halfH);
    figures.push_back({"pleated", "P1 Front Left",
                       R"(^does not hold: ([0-9]+) % of the picture lands on "Front Wall", ([0-9]+) % on "Pleated Banner"$)",
                       {share(100.0 - banner), share(banner)}});
  }

  // Front Centre pitched 12 degrees down: a point (u, v) of its picture at its throw meets
  // the floor's plane at 2.40 / (8.32 sin 12 - v cos 12) times the way there; its top
  // corners at 8.019 times, 2 x 2.60 x 8.019 = 41.70 m apart. The plank's side that faces
  // the picture's right is 54.5 m short of the top right corner, further than the picture
  // reaches: the run-off is held to the picture's own size across, 41.70 m.
  {
    const double p = 12.0 * deg, across = 2.0 * halfW * lensY / (throwCm * std::sin(p) - halfH * std::cos(p));
    figures.push_back({"edge on", "P2 Front Centre", R"(the image runs off "Plank" by ([0-9.]+) m at its right edge)",
                       {m(across)}});
  }

  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;

  ExpectVerdicts(runs, cases);
  for (const Figures& f : figures) ExpectFigures(runs, f);
  const char* reasons[] = {"conflicts with its lens: \"", "the evaluation moved the projector",
                           "m from the lens, not at its throw of", "degrees from square: it lands keystoned"};
  ExpectEveryReasonSaid(runs, reasons);
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    // The report says each setup that does not hold in the summary's words: the frame and
    // its conflict included.
    ASSERT_FALSE(run.pdf.empty()) << "pdftotext read nothing";
    for (const auto& [projector, verdict] : run.setups) {
      if (verdict != "holds") {
        EXPECT_NE(run.pdf.find(Collapsed(projector + ": " + verdict)), std::string::npos) << run.pdf;
      }
    }
  }
  // The stacking tab says the same of the frame and its limit.
  EXPECT_NE(runs["frames"].frameText.at("Front Centre").find("VX rigging frame"), std::string::npos);
  EXPECT_NE(runs["frames"].frameText.at("Front Centre").find(" The lens casts a shadow on this frame."), std::string::npos);
  EXPECT_NE(runs["frames"].stackText.at("Side Stack").find("The frame takes 3 on a table, 2 hung."), std::string::npos);
}

}  // namespace

namespace {

// The demo's Front Wall (a 14 x 4 m box 10 cm deep, its face at z = 16 m) with its face
// made of 200 x 100 quads of 7 x 4 cm, each corner but the face's four up to 3 cm off the
// plane either way: no two neighbours lie in one plane, and a quad tilts up to 60 degrees
// (6 cm across 4 cm one way and 7 cm the other), as a scanned wall's do.
void UnevenWall(BaseDocument* doc) {
  PolygonObject* wall = nullptr;
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
    if (op->GetName().ToStdString() == "Front Wall" && op->GetType() == Opolygon) wall = static_cast<PolygonObject*>(op);
  ASSERT_NE(wall, nullptr);
  ASSERT_TRUE(bwtest::RebuildDemoWall(wall, 200, 100, 3.0));
}

// The lumens a surface receives as the summary says them; -1 where it says none.
double Received(const std::string& summary, const std::string& surface) {
  std::smatch m;
  if (!std::regex_search(summary, m, std::regex("\n  " + surface + R"(: [^\n]* \(([0-9,]+) lm received\))")))
    return -1.0;
  std::string digits = m[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return std::stod(digits);
}

// A wall whose quads lie a few cm off one plane is the flat wall a designer sees: the
// demo's verdicts stand on it. And no surface receives more of an image than the image
// sends: where the whole of each image lands on one flat face, it receives the image's
// lumens to 0.5 %.
TEST_F(SetupCheckProgram, AnUnevenWallHoldsAndNoSurfaceReceivesMoreLightThanIsSent) {
  const Variant scenes[] = {
      {"uneven", UnevenWall},
      // Front Right behind a 2 x 2 m panel whose face stands 0.67 m before its lens
      // (z 7.68 + 0.67 m); a 1 x 1 m banner 2 cm deep hung 1 cm off the front wall in
      // Front Left's picture.
      {"near",
       [](BaseDocument* doc) {
         AddBox(doc, "Panel", Vector(200, 200, 10), Vector(440, 240, 840));
         AddBox(doc, "Banner", Vector(100, 100, 2), Vector(-440, 240, 1598));
       }},
      // Front Right pitched straight down onto the floor, 2.40 m below its lens.
      {"down", [](BaseDocument* doc) { Turn(Find(doc, "Front Right"), 0.0, -90.0); }},
      // A curved screen of 40 quads 6 m tall round Front Centre's lens (0, 2.40, 7.68 m),
      // radius 8.32 m, from -60 to 60 degrees: it touches the front wall at its middle
      // and lies within 0.2 % of the way (1.7 cm) of it over 1 m, and every picture
      // lands on it.
      {"screen",
       [](BaseDocument* doc) {
         std::vector<Vector> points;
         std::vector<CPolygon> quads;
         for (int k = 0; k <= 40; ++k) {
           const double a = (-60.0 + 3.0 * k) * M_PI / 180.0;
           points.emplace_back(832.0 * std::sin(a), -60.0, 768.0 + 832.0 * std::cos(a));
           points.emplace_back(832.0 * std::sin(a), 540.0, 768.0 + 832.0 * std::cos(a));
           if (k > 0) quads.emplace_back(2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k);
         }
         AddMesh(doc, "Curved Screen", points, quads);
       }},
      // A 60 x 400 x 60 cm pillar 4 m before Front Centre's lens, in the left of its beam;
      // two flats 10 cm deep side by side, their faces 4.30 m before Front Right's lens
      // (4.40, 2.40, 7.68 m), from x = 2.40 to 4.30 m and 4.50 to 5.90 m.
      {"before",
       [](BaseDocument* doc) {
         AddBox(doc, "Pillar", Vector(60, 400, 60), Vector(-80, 200, 1198));
         AddBox(doc, "Flat A", Vector(190, 400, 10), Vector(335, 240, 1203));
         AddBox(doc, "Flat B", Vector(140, 400, 10), Vector(520, 240, 1203));
       }},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;

  // The demo's verdicts on the uneven wall: every picture lands wholly on it, square.
  for (const char* projector : {"P1 Front Left", "P2 Front Centre", "P3 Front Right", "P4 Side Stack"}) {
    SCOPED_TRACE(projector);
    const auto line = runs["uneven"].setups.find(projector);
    ASSERT_NE(line, runs["uneven"].setups.end()) << runs["uneven"].console;
    EXPECT_EQ(line->second, "holds") << runs["uneven"].summary;
  }

  // Each surface's lumens against what the images that reach it send (each front
  // projector 15,000 lm), and the exact figure where every image lands whole on one
  // flat face.
  struct Light {
    const char* scene;
    std::vector<const char*> surfaces;  // received together
    double sent;   // 0: no one surface
    double exact;  // 0: not landing whole on one face
  };
  const Light lights[] = {
      // Three pictures wholly on the uneven wall.
      {"uneven", {"Front Wall"}, 45000.0, 45000.0},
      // Front Right's picture, 0.42 x 0.24 m, wholly on the panel's face.
      {"near", {"Panel"}, 15000.0, 15000.0},
      // The banner keeps 1 m2 of Front Left's picture off the wall and takes it itself.
      {"near", {"Front Wall"}, 30000.0, 0.0},
      {"near", {"Banner"}, 15000.0, 0.0},
      // Together, within 0.5 % of both pictures: the banner's shadow on the wall is sampled
      // along its edges, each a surface of its own.
      {"near", {"Front Wall", "Banner"}, 0.0, 30000.0},
      // Straight down: the whole picture on the floor, 1.50 x 0.84 m.
      {"down", {"Floor"}, 15000.0, 15000.0},
      {"down", {"Front Wall"}, 30000.0, 30000.0},
      // All three pictures on the screen.
      {"screen", {"Curved Screen"}, 45000.0, 45000.0},
      // The pillar and the flats take part of two pictures, the wall behind them the rest:
      // each part counted once.
      {"before", {"Front Wall", "Pillar", "Flat A", "Flat B"}, 45000.0, 45000.0},
  };
  for (const Light& l : lights) {
    const PlanOutcome& run = runs[l.scene];
    double received = 0.0;
    std::string named;
    for (const char* surface : l.surfaces) {
      const double r = Received(run.summary, surface);
      EXPECT_GE(r, 0.0) << surface << "\n" << run.summary;
      received += r;
      named += std::string(named.empty() ? "" : " + ") + surface;
    }
    SCOPED_TRACE(std::string(l.scene) + ": " + named);
    // Each surface is printed to the lumen.
    if (l.sent > 0.0) {
      EXPECT_LE(received, l.sent + 0.5 * double(l.surfaces.size())) << run.summary;
    }
    if (l.exact > 0.0) {
      EXPECT_NEAR(received, l.exact, l.exact * 0.005) << run.summary;
    }
  }
  // No ray reaches the wall behind the screen.
  EXPECT_NE(runs["screen"].summary.find("\n  Front Wall: not lit ("), std::string::npos) << runs["screen"].summary;
}

}  // namespace

namespace {

// What stops a projector's light, as the checks say it: another projector's body in a
// beam, a picture split over two panels, a bracket before a screen before the wall.

// Front Right freed and set on Front Centre's axis 3.32 m ahead of its lens, facing the
// front wall as before.
void BodyInBeam(BaseDocument* doc) {
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  right->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  Matrix m = right->GetMl();
  m.off = Vector(0, 240, 1100);
  right->SetMl(m);
}

// The same, Front Right hung below a Null "Truss" 0.60 m above and 1.00 m behind where it
// stands: the body is the projector's, and is named by it, not by what holds it.
void BodyBelowATruss(BaseDocument* doc) {
  BodyInBeam(doc);
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  BaseObject* truss = BaseObject::Alloc(Onull);
  ASSERT_NE(truss, nullptr);
  truss->SetName(String("Truss"));
  truss->SetRelPos(Vector(0, 300, 1000));
  // In its place in the document: the projectors keep their numbers.
  doc->InsertObject(truss, nullptr, right);
  right->Remove();
  doc->InsertObject(right, truss, nullptr);
  Matrix m = right->GetMl();
  m.off = Vector(0, -60, 100);
  right->SetMl(m);
}

// Front Centre swung 30 degrees about its aim point: its body stands 1.1 m before Front
// Right's lens.
void SwungAboutItsAim(BaseDocument* doc) {
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
  Matrix m = HPBToMatrix(Vector(30.0 * M_PI / 180.0, 0.0, 0.0));
  m.off = Vector(416, 240, 879.5);
  centre->SetMl(m);
}

// Front Right turned 90 degrees across the hall: its light crosses Front Centre's and
// Front Left's bodies on its way to the side wall.
void AcrossTheHall(BaseDocument* doc) { Turn(Find(doc, "Front Right"), 90.0, 0.0); }

// Two panels, each in a third of Front Centre's picture, mirror images of each other.
void SplitOverPanels(BaseDocument* doc) {
  AddBox(doc, "Panel A", Vector(110, 400, 5), Vector(-95, 200, 1200));
  AddBox(doc, "Panel B", Vector(110, 400, 5), Vector(95, 200, 1200));
}

// Front Centre turned to face the back of the hall, where nothing stands behind two panels
// that take its picture between them, 3.00 and 3.50 m from its lens: the nearer one, left
// of x 0.20 m, takes the larger part.
void OnTwoPanels(BaseDocument* doc) {
  Turn(Find(doc, "Front Centre"), 180.0, 0.0);
  AddBox(doc, "Panel Near", Vector(170, 400, 5), Vector(-65, 240, 768 - 300 - 2.5));
  AddBox(doc, "Panel Far", Vector(180, 400, 5), Vector(110, 240, 768 - 350 - 2.5));
}

// A screen 1 m before the front wall in Front Centre's picture, and a bracket 2 m before
// the screen.
void ScreenAndBracket(BaseDocument* doc) {
  AddBox(doc, "Screen", Vector(200, 150, 4), Vector(0, 240, 1500));
  AddBox(doc, "Bracket", Vector(20, 20, 2), Vector(0, 240, 1300));
}

// A 1 x 1 m panel in the left of Front Centre's beam, halfway to the wall, all its faces a
// slide's ("diapo", as a beam box's slide is): the light passes it.
void SlideInBeam(BaseDocument* doc) {
  AddBox(doc, "Slide", Vector(100, 100, 2), Vector(-80, 240, 1200));
  auto* panel = static_cast<PolygonObject*>(doc->SearchObject(String("Slide")));
  ASSERT_NE(panel, nullptr);
  auto* slide = SelectionTag::Alloc(Tpolygonselection);
  ASSERT_NE(slide, nullptr);
  slide->SetName(String("diapo"));
  for (Int32 i = 0; i < panel->GetPolygonCount(); ++i) slide->GetWritableBaseSelect()->Select(i);
  panel->InsertTag(slide);
}

// A Sonde with its body where the panel stood.
void SondeWhereThePanelStood(BaseDocument* doc) {
  BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
  ASSERT_NE(sonde, nullptr);
  sonde->SetName(String("Sonde In The Beam"));
  sonde->SetRelPos(Vector(-80, 240, 1200));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(sonde, nullptr, last);
}

// The share of the picture and the area of the wall in a blocker's shadow, read from the
// sentence; shares of "under 1 %" read as 0.
struct Shadow {
  double percent = -1.0, m2 = -1.0;
};
Shadow ShadowOf(const std::string& verdict, const std::string& blocker) {
  const std::regex said("\"" + blocker + R"(" stands in the beam: (under 1|[0-9]+) % of the picture \(([0-9.]+) m2 of )");
  std::smatch m;
  if (!std::regex_search(verdict, m, said)) return {};
  return {m[1] == "under 1" ? 0.0 : std::stod(m[1]), std::stod(m[2])};
}

TEST_F(SetupCheckProgram, EveryObjectThatStopsAProjectorsLightIsABlocker) {
  const Variant scenes[] = {{"body", BodyInBeam},
                                                   {"truss", BodyBelowATruss},
                                                   {"swung", SwungAboutItsAim},
                                                   {"across", AcrossTheHall},
                                                   {"split", SplitOverPanels},
                                                   {"two", OnTwoPanels},
                                                   {"screen", ScreenAndBracket},
                                                   {"slide", SlideInBeam},
                                                   {"sonde", SondeWhereThePanelStood}};
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run.setups.count("P2 Front Centre"), 1u) << run.console;
  }
  const auto verdict = [&](const char* scene, const char* projector) { return runs[scene].setups[projector]; };

  // The front wall's face is at z 16 m, Front Centre's lens at (0, 2.40, 7.68) m: its 5.20 x
  // 2.925 m picture, 15.21 m2, lands square on it 8.32 m away.
  const double throwCm = 832.0, pictureM2 = 5.20 * 2.925;

  // Front Right's body, seen from behind on Front Centre's axis. Its casing, the
  // catalogue's box of 0.62 x 0.25 x 0.70 m, ends 0.20 m behind its lens (the barrel's
  // length): with the lens at z 11.00 m, the casing's back stands at 10.10 m, 2.42 m from
  // Front Centre's lens. It shades 0.62 x 0.25 x (8.32 / 2.42)^2 = 1.83 m2 of the wall,
  // 12.0 % of the picture; the barrel and the vent on top lie within that outline.
  // Hung below a truss, it stands where it stood and is named the same.
  for (const char* scene : {"body", "truss"}) {
    const std::string v = verdict(scene, "P2 Front Centre");
    const Shadow s = ShadowOf(v, "Front Right");
    EXPECT_EQ(v.rfind("does not hold: \"Front Right\" stands in the beam: ", 0), 0u) << scene << ": " << v;
    EXPECT_EQ(v.find("Truss"), std::string::npos) << v;
    const double body = 0.62 * 0.25 * std::pow(throwCm / 242.0, 2);
    EXPECT_NEAR(s.m2, body, 0.011) << scene << ": " << v;
    EXPECT_NEAR(s.percent, 100.0 * body / pictureM2, 0.51) << scene << ": " << v;
  }
  // Its picture lands whole at its throw, 12 % of it in the casing's shadow: the distance
  // stands, and the lux on the image is the plan's, marked as a picture split is.
  {
    const std::string placement = TableRow(runs["body"].pdfLayout, "Placement", "P2");
    EXPECT_TRUE(std::regex_search(placement, std::regex("8,3 m .*~986 .*planned"))) << placement;
    EXPECT_EQ(placement.find("planned"), placement.rfind("planned")) << "the distance unmarked: " << placement;
  }
  // Front Centre's body in Front Right's beam, and the bodies of both in Front Right's
  // when it is turned across the hall: each named as the user named the projector.
  EXPECT_EQ(verdict("swung", "P3 Front Right").rfind("does not hold: the picture lands on \"Front Centre\" ", 0), 0u)
      << verdict("swung", "P3 Front Right");
  for (const char* body : {"\"Front Centre\" stands in the beam: ", "\"Front Left\" stands in the beam: "})
    EXPECT_NE(verdict("across", "P3 Front Right").find(body), std::string::npos) << verdict("across", "P3 Front Right");

  // Each panel, 5 cm thick, stands 4.295 to 4.345 m from the lens, its inner side 0.40 m
  // off the axis: the rays past its back inner corner meet the wall 0.40 x 8.32 / 4.345 =
  // 0.766 m off the axis, so it shades the wall from there to the picture's edge, 2.60 m:
  // 1.834 x 2.925 = 5.36 m2, 35.3 % of the picture. Both are named, and only as blockers:
  // the picture lands at its throw on the wall behind them.
  {
    const double from = 40.0 * throwCm / 434.5;
    const double share = (260.0 - from) / 520.0;
    for (const char* panel : {"Panel A", "Panel B"}) {
      const Shadow s = ShadowOf(verdict("split", "P2 Front Centre"), panel);
      EXPECT_NEAR(s.percent, 100.0 * share, 0.51) << panel << ": " << verdict("split", "P2 Front Centre");
      EXPECT_NEAR(s.m2, share * pictureM2, 0.011) << panel;
    }
    EXPECT_EQ(verdict("split", "P2 Front Centre").find("not at its throw"), std::string::npos)
        << verdict("split", "P2 Front Centre");
    // The report's placement names the surface the sentences name.
    EXPECT_NE(runs["split"].pdfText.find("\nP2\n\nFront\nWall"), std::string::npos) << runs["split"].pdfText;
    // The panels take 2 x 35.3 = 71 % of the picture: the wall's distance and lux hold for
    // the lesser part of it, so they are the plan's; the panels have a row of their own
    // among the surfaces, with their share.
    const std::string placement = TableRow(runs["split"].pdfLayout, "Placement", "P2");
    // Both marks may wrap onto the row's next line.
    EXPECT_TRUE(std::regex_search(placement, std::regex("8,3 m .*~986 .*planned.*planned"))) << placement;
    const std::string panels = TableRow(runs["split"].pdfLayout, "Projection surfaces", "Panel");
    EXPECT_NE(panels.find("P2 (" + std::to_string(int(std::lround(200.0 * share))) + " % of"), std::string::npos)
        << panels << "\n" << runs["split"].pdfLayout;
  }
  // Turned to the back of the hall, the picture is 2.60 x 3.00 / 8.32 = 0.94 m either side
  // of the axis on the nearer panel's face, which takes it from its left edge to x 0.20 m:
  // (0.94 + 0.20) / 1.875 = 61 % of it; the farther panel takes the rest. Both are named
  // with their shares, the larger first, and the report's placement names both.
  {
    const std::string v = verdict("two", "P2 Front Centre");
    const double nearShare = (2.60 * 300.0 / throwCm + 0.20) / (2 * 2.60 * 300.0 / throwCm);
    const std::string said = "the picture lands on \"Panel Near\" 3.00 m from the lens (" +
                             std::to_string(int(std::lround(100.0 * nearShare))) + " % of the picture), on \"Panel Far\" 3.50 m (" +
                             std::to_string(int(std::lround(100.0 * (1.0 - nearShare)))) + " %), not at its throw of 8.32 m";
    EXPECT_NE(v.find(said), std::string::npos) << said << "\n" << v;
    // The surfaces table's cell wraps before "Far", beside the next cells' words.
    EXPECT_TRUE(std::regex_search(runs["two"].pdf, std::regex(R"(Panel Near, Panel( \S+){0,6} Far)"))) << runs["two"].pdfText;
  }
  // The bracket's face, 5.31 m from the lens, shades a square of 0.20 x 8.32 / 5.31 =
  // 0.313 m of the wall: 0.098 m2, under 1 % of the picture. The screen's face, 7.30 m
  // away, shades 2.00 x 1.50 m x (8.32 / 7.30)^2 = 3.90 m2 but for the bracket's part. The
  // finest rays meet the wall 0.8 cm apart: each of the screen's edges is found to 0.4 cm.
  {
    const std::string v = verdict("screen", "P2 Front Centre");
    const double bracket = std::pow(20.0 * throwCm / 531.0, 2) * 1e-4;
    const double screen = 200.0 * 150.0 * std::pow(throwCm / 730.0, 2) * 1e-4 - bracket;
    const Shadow b = ShadowOf(v, "Bracket"), s = ShadowOf(v, "Screen");
    EXPECT_NEAR(b.m2, bracket, 0.006) << v;
    EXPECT_EQ(b.percent, 0.0) << v;
    EXPECT_NEAR(s.m2, screen, 0.004 * 2.0 * (2.28 + 1.71) + 0.005) << v;
    EXPECT_NEAR(s.percent, 100.0 * screen / pictureM2, 0.51) << v;
  }
  // A slide lets the light through; a Sonde measures the beam and never fails its setup.
  EXPECT_EQ(verdict("slide", "P2 Front Centre"), "holds");
  EXPECT_EQ(verdict("sonde", "P2 Front Centre"), "holds");
  // A share and the area beside it are one measure: on a wall square to the beam, the
  // share is the area over the picture's, to the point printed.
  for (const char* scene : {"body", "split", "screen"}) {
    const std::string v = verdict(scene, "P2 Front Centre");
    static const std::regex said(R"(stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of "Front Wall"\))");
    for (std::sregex_iterator it(v.begin(), v.end(), said), end; it != end; ++it)
      EXPECT_NEAR(std::stod((*it)[1]), 100.0 * std::stod((*it)[2]) / pictureM2, 0.51) << scene << ": " << it->str();
  }
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    // A stack's own machines never stand in its own light.
    EXPECT_EQ(run.setups.at("P4 Side Stack"), "holds") << run.summary;
    // Every sentence reaches the report word for word.
    for (const auto& [projector, v] : run.setups) {
      if (v == "holds") continue;
      EXPECT_NE(run.pdf.find(Collapsed(projector + ": " + v)), std::string::npos) << v;
    }
  }
}

}  // namespace

namespace {

// What stands in a beam whether it gives light or not, and figures the checks contradict:
// a projector switched off (or its lamp off) in another's beam, a projector's own frame
// in its beam, lenses that cannot make the picture the scene has, and a resolution held
// at load.

// Front Left freed and set on Front Centre's axis 3.32 m ahead of its lens, facing the
// front wall as before, with its switch as given.
Change StandingInTheBeam(int sw, bool on) {
  return [sw, on](BaseDocument* doc) {
    BaseObject* left = Find(doc, "Front Left");
    ASSERT_NE(left, nullptr);
    left->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
    if (sw > 0) left->GetDataInstance()->SetBool(sw, on);
    Matrix m = left->GetMl();
    m.off = Vector(0, 240, 1100);
    left->SetMl(m);
  };
}

// Front Centre in a custom frame 4 m deep, centred on its casing as every custom frame is,
// its bars 3 cm thick: its front stands ahead of the lens, in the beam.
void DeepFrame(BaseDocument* doc) {
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetInt32(PROJ_FRAME_CHOICE, FRAME_CHOICE_CUSTOM);
  centre->GetDataInstance()->SetFloat(PROJ_FRAME_DEPTH, 400.0);
}

// Front Centre 0.50 m from the front wall, its picture kept: 0.10:1.
void HalfAMetreFromTheWall(BaseDocument* doc) { ThrowFrom(Find(doc, "Front Centre"), 50.0); }

// Front Centre under a null that moves it 1 m nearer the wall: 7.32 / 5.20 = 1.41:1 for a
// 1.50-2.00:1 lens, which makes 1.50:1 at the least.
void NearerByItsParent(BaseDocument* doc) {
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  BaseObject* parent = BaseObject::Alloc(Onull);
  ASSERT_NE(parent, nullptr);
  parent->SetName(String("Truss"));
  parent->SetRelPos(Vector(0, 0, 100));
  // After the hall's objects, so that the projectors keep their labels.
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(parent, nullptr, last);
  // Where it stood in the hall, now under the truss; its aim point stays on the wall.
  const Matrix placed = centre->GetMg();
  centre->Remove();
  centre->InsertUnder(parent);
  centre->SetMl(placed);
}

// Front Right as a custom projector whose file holds a resolution of 4000000 x 2000000.
void HeldResolution(BaseDocument* doc) {
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  BaseContainer* bc = right->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 1);
  bc->SetFloat(PROJ_TR_MIN, 1.5);
  bc->SetFloat(PROJ_TR_MAX, 2.0);
  bc->SetInt32(PROJ_RES_X, 4000000);
  bc->SetInt32(PROJ_RES_Y, 2000000);
}

std::array<int, 3> Pixel(const fs::path& png, int x, int y) {
  HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
  EXPECT_EQ(bmp->Init(Filename(png.string().c_str())), IMAGERESULT::OK) << png;
  UInt16 red = 0, green = 0, blue = 0;
  if (x < bmp->GetBw() && y < bmp->GetBh()) bmp->GetPixel(x, y, &red, &green, &blue);
  return {red, green, blue};
}

TEST_F(SetupCheckProgram, AMachineSwitchedOffStillStandsAndALensGivesThePictureItMakesThere) {
  const Variant scenes[] = {{"off", StandingInTheBeam(BW_SWITCH_ACTIVE, false)},
                            {"lamp", StandingInTheBeam(BW_SWITCH_LAMP, false)},
                            {"on", StandingInTheBeam(0, true)},
                            // Switched off at its generator, it builds nothing: no body stands.
                            {"generator",
                             [](BaseDocument* doc) {
                               StandingInTheBeam(0, true)(doc);
                               Find(doc, "Front Left")->SetDeformMode(false);
                             }},
                            {"frame", DeepFrame},
                            {"half", HalfAMetreFromTheWall},
                            {"parent", NearerByItsParent},
                            {"held", HeldResolution}};
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const auto verdict = [&](const char* scene, const char* projector) { return runs[scene].setups[projector]; };
  const double throwCm = 832.0, pictureM2 = 5.20 * 2.925;
  // The renders kept where a person can look at them.
  const fs::path pictures = fs::path(BW_TEST_OUTPUT_DIR) / "setup_check_standing";
  fs::create_directories(pictures);
  for (const char* scene : {"off", "lamp", "on", "frame"})
    fs::copy_file(folder.path() / scene / "plan" / "render-P2 Front Centre.png",
                  pictures / (std::string(scene) + " P2 Front Centre.png"), fs::copy_options::overwrite_existing);

  // Front Left's casing, 0.62 x 0.25 m, its back 2.42 m from Front Centre's lens, shades
  // 0.62 x 0.25 x (8.32 / 2.42)^2 = 1.83 m2 of the wall, 12.0 % of the picture: switched
  // off, its lamp off or giving light, the same.
  const double body = 0.62 * 0.25 * std::pow(throwCm / 242.0, 2);
  for (const char* scene : {"off", "lamp", "on"}) {
    SCOPED_TRACE(scene);
    const std::string v = verdict(scene, "P2 Front Centre");
    EXPECT_EQ(v.rfind("does not hold: \"Front Left\" stands in the beam: ", 0), 0u) << v;
    const Shadow s = ShadowOf(v, "Front Left");
    EXPECT_NEAR(s.m2, body, 0.011) << v;
    EXPECT_NEAR(s.percent, 100.0 * body / pictureM2, 0.51) << v;
  }
  EXPECT_EQ(verdict("off", "P1 Front Left"), "does not hold: switched off: gives no light");
  // A machine off at its generator builds no body: nothing of it stands in the beam.
  EXPECT_EQ(verdict("generator", "P2 Front Centre"), "holds") << runs["generator"].summary;
  // The lux survey's account: the wall receives Front Right's 15,000 lm and what of Front
  // Centre's the casing leaves it, where as if it were not there it got 30,000 lm. The
  // survey casts shadows along rays that leave from the whole lens, not its centre, so a
  // casing this near the lens shades some 13 % less than the figure above.
  for (const char* scene : {"off", "lamp"}) {
    const double received = Received(runs[scene].summary, "Front Wall");
    EXPECT_GE(received, 15000.0 + 15000.0 * (1.0 - body / pictureM2) - 150.0) << scene << "\n" << runs[scene].summary;
    EXPECT_LE(received, 15000.0 + 15000.0 * (1.0 - 0.8 * body / pictureM2)) << scene << "\n" << runs[scene].summary;
  }
  // Front Centre's view: the casing stands in it, lit by Front Centre, brighter than the
  // card on the wall: inside its outline (0.62 x 0.25 m at 2.42 m: 525 x 211 pixels about
  // the view's centre, 1280 x 720 for the 5.20 x 2.925 m picture), at (790, 410), the
  // casing shows where without it the card does.
  {
    const auto at = [&](const char* scene, int x, int y) {
      return Pixel(pictures / (std::string(scene) + " P2 Front Centre.png"), x, y);
    };
    const auto card = at("frame", 790, 410);
    for (const std::string scene : {"off", "lamp", "on"}) {
      const auto seen = at(scene.c_str(), 790, 410);
      EXPECT_GE(std::min({seen[0], seen[1], seen[2]}) - std::max({card[0], card[1], card[2]}), 12)
          << scene << ": " << seen[0] << " " << seen[1] << " " << seen[2] << " against the card's " << card[0];
      // Outside the outline, the card as in every view where Front Left gives no light.
      if (scene != "on") {
        EXPECT_EQ(at(scene.c_str(), 320, 150), at("frame", 320, 150)) << scene;
      }
    }
  }

  // The deep frame's front ring stands ahead of the lens, its bars crossing the picture
  // along its top and bottom edges: in the render, bands 48 pixels high at the top and the
  // bottom of the 720, 13.3 % of the picture, and bars 3 pixels wide at its sides, 0.5 %:
  // 13.8 % in all, which the sentence gives, with the area it shades.
  {
    const std::string v = verdict("frame", "P2 Front Centre");
    EXPECT_EQ(v.rfind("does not hold: its own frame or rig stands in the beam: ", 0), 0u) << v;
    static const std::regex said(R"(its own frame or rig stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(v, m, said)) << v;
    EXPECT_NEAR(std::stod(m[1]), 100.0 * (2 * 48.0 / 720.0 + 2 * 3.0 / 1280.0), 1.51) << v;
    EXPECT_NEAR(std::stod(m[1]), 100.0 * std::stod(m[2]) / pictureM2, 0.51) << v;
    // The bands' edges in the render; between them, the card as without the frame.
    const auto framed = [&](int x, int y) { return Pixel(pictures / "frame P2 Front Centre.png", x, y); };
    const auto plain = [&](int x, int y) { return Pixel(pictures / "off P2 Front Centre.png", x, y); };
    for (const int y : {12, 56, 656, 700}) {
      const auto a = framed(320, y), b = plain(320, y);
      EXPECT_GT(std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}), 12) << "row " << y;
    }
    EXPECT_EQ(framed(320, 150), plain(320, 150));
  }
  // A stack's own machines, a projector's body and lens never stand in its own light.
  // The label a projector has in a scene ("P2"), its line's key, and its verdict.
  const auto keyOf = [&](const char* scene, const std::string& name) {
    for (const auto& [key, v] : runs[scene].setups)
      if (key.ends_with(" " + name)) return key;
    return std::string();
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(verdict(name.c_str(), keyOf(name.c_str(), "Side Stack").c_str()), "holds") << run.summary;
  }

  // A picture no lens of it makes from where it stands: the lens holds the ratio at its
  // wide end there, which makes a smaller picture, said in the setup; the summary's line
  // and the report's tables give that picture and its lux, unmarked. Its 15,000 lm: 0.50 m
  // from the wall the wide end is 1.5 x 0.50 / 0.48 = 1.5625:1, a picture 50 / 1.5625 =
  // 32.0 x 18.0 cm at 260,417 lx; 7.32 m away, the 1.50:1 the catalogue lists (its formula
  // gives 1.5041:1 there), 488.0 x 274.5 cm at 1,120 lx.
  struct Made {
    const char* scene;
    const char* verdict;
    const char* line;
    const char* lux;
  };
  const Made made[] = {
      {"half", "does not hold: the lens makes 1.56:1 at the least: the picture is 0.32 m wide where the scene asks "
               "5.20 m at 0.10:1",
       "throw 0.50 m (1.56:1), image 0.32 m x 0.18 m, 260417 lx on the image", "~260 417"},
      {"parent", "does not hold: the lens makes 1.50:1 at the least: the picture is 4.88 m wide where the scene asks "
                 "5.20 m at 1.41:1",
       "throw 7.32 m (1.50:1), image 4.88 m x 2.75 m, 1120 lx on the image", "~1 120"},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.scene);
    const PlanOutcome& run = runs[m.scene];
    // Under the truss, the projectors are labelled in another order.
    const std::string key = keyOf(m.scene, "Front Centre"), label = key.substr(0, key.find(' '));
    EXPECT_EQ(verdict(m.scene, key.c_str()), m.verdict);
    const std::string line = LineOf(run.summary, "  " + key + ": ");
    EXPECT_NE(line.find(m.line), std::string::npos) << line;
    EXPECT_EQ(line.find("planned"), std::string::npos) << line;
    const std::string row = TableRow(run.pdfLayout, "Placement", label);
    EXPECT_NE(row.find(m.lux), std::string::npos) << row;
    EXPECT_EQ(row.find("planned"), std::string::npos) << row;
    EXPECT_EQ(TableRow(run.pdfLayout, "Projection surfaces", "Front").find("planned"), std::string::npos)
        << TableRow(run.pdfLayout, "Projection surfaces", "Front");
  }

  // A resolution held at load: said in the summary's setups and in the report.
  {
    const std::string held = "its resolution 4000000 x 2000000 lies beyond what a projector has; read as 1000000 x 500000, "
                             "the stored value kept";
    EXPECT_NE(verdict("held", "P3 Front Right").find(held), std::string::npos) << verdict("held", "P3 Front Right");
    EXPECT_NE(runs["held"].pdf.find(held), std::string::npos) << runs["held"].pdf;
  }
}

// Boards side by side at one depth, 3.00 m before Front Centre turned to the back of the
// hall, where nothing stands behind them; each 5 cm deep, their faces in one plane. Each
// is given by its left and right x (cm).
void BoardsAtOneDepth(BaseDocument* doc, const std::vector<std::pair<double, double>>& spans) {
  Turn(Find(doc, "Front Centre"), 180.0, 0.0);
  const char* names[] = {"Board A", "Board B", "Board C"};
  for (size_t k = 0; k < spans.size(); ++k) {
    const auto [from, to] = spans[k];
    AddBox(doc, names[k], Vector(to - from, 400, 5), Vector(0.5 * (from + to), 240, 768 - 300 - 2.5));
  }
}

// The demo's side-wall Sonde, its body shown, set in Front Centre's beam 3.32 m before its
// lens to measure it.
void SondeInBeam(BaseDocument* doc) {
  BaseObject* sonde = doc->SearchObject(String("Sonde Side Wall"));
  ASSERT_NE(sonde, nullptr);
  ASSERT_EQ(sonde->GetType(), ID_SONDE);
  sonde->GetDataInstance()->SetBool(SONDE_BODY, true);
  sonde->SetRelPos(Vector(0, 240, 1100));
}

TEST_F(SetupCheckProgram, EachObjectThePictureLandsOnIsNamedAndALightMeterIsNoneOfThem) {
  const Variant scenes[] = {
      {"two", [](BaseDocument* doc) { BoardsAtOneDepth(doc, {{-150, 20}, {20, 150}}); }},
      {"three", [](BaseDocument* doc) { BoardsAtOneDepth(doc, {{-150, -40}, {-40, 40}, {40, 150}}); }},
      {"sonde", SondeInBeam},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  // Boards meeting flush in one plane are one part of the picture: each is named, in the
  // document's order, and the part is said at their one distance.
  const Figures figures[] = {
      {"two", "P2 Front Centre",
       R"(^does not hold: the picture lands on "Board A" and "Board B" ([0-9.]+) m from the lens, not at its throw of )"
       R"(8.32 m$)",
       {{3.00, 0.006}}},
      {"three", "P2 Front Centre",
       R"(^does not hold: the picture lands on "Board A", "Board B" and "Board C" ([0-9.]+) m from the lens, not at its )"
       R"(throw of 8.32 m$)",
       {{3.00, 0.006}}},
  };
  for (const Figures& f : figures) ExpectFigures(runs, f);
  // A Sonde in the beam measures it: it neither fails the setup nor takes the picture.
  const PlanOutcome& sonde = runs["sonde"];
  for (const auto& [projector, v] : sonde.setups) {
    SCOPED_TRACE(projector);
    EXPECT_EQ(v, "holds") << sonde.summary;
    EXPECT_EQ(v.find("Sonde"), std::string::npos) << v;
  }
}

}  // namespace

namespace {

// One account of each picture: every part of it counted once, on the surface, on another
// object, in a blocker's shadow or on nothing, and every sentence's shares read from it.

// Front Centre 3 m farther back (its picture 11.32 m away, its top over the wall's) with a
// pillar 0.60 x 4.00 x 0.60 m from the floor up on its axis, 6 m before its lens.
void PillarBeforeFartherBack(BaseDocument* doc) {
  FartherBack(doc);
  AddBox(doc, "Pillar", Vector(60, 400, 60), Vector(0, 200, 468 + 600));
}

// Six posts 0.20 x 4.00 x 0.20 m from the floor up across Front Centre's beam, centred at
// z 13 m: the outer two stand by the picture's sides and shade only its outer 5 cm.
constexpr double kPostX[] = {-176, -100, -30, 30, 100, 176};
void Posts(BaseDocument* doc) {
  for (size_t k = 0; k < std::size(kPostX); ++k)
    AddBox(doc, ("Post " + std::to_string(k + 1)).c_str(), Vector(20, 400, 20), Vector(kPostX[k], 200, 1300));
}

// Front Centre turned to the back of the hall, where nothing stands, onto three boards 5 cm
// deep: "Board B" 5.30 m from the lens, 1.20 m wide on its axis; "Board A" 4.30 m away on
// one side and "Board C" 6.30 m away on the other, each from the ray past Board B's side
// outwards. Every part of the picture lands on a board.
constexpr double kBoardB = 60.0 / 530.0;  // the slope of the rays past Board B's sides
void ThreeBoardsAtThreeDepths(BaseDocument* doc) {
  Turn(Find(doc, "Front Centre"), 180.0, 0.0);
  const auto board = [&](const char* name, double from, double to, double distance) {
    AddBox(doc, name, Vector(to - from, 400, 5), Vector(0.5 * (from + to), 240, 768 - distance - 2.5));
  };
  board("Board B", -60, 60, 530);
  board("Board A", -300, -kBoardB * 430, 430);
  board("Board C", kBoardB * 630, 300, 630);
}

// A dome over Front Centre: 24 flat panels with their corners on a sphere of 7.20 m about
// its lens, in three rings (14 to 22, 22 to 30 and 30 to 46 degrees from straight up) of
// eight (every 12 degrees from 48 degrees left of the hall's axis to 48 right). Front
// Centre is pitched 60 degrees up, its axis 30 degrees from straight up: it meets the
// corner the middle ring shares with the outer one on the hall's axis.
constexpr double kDomeCm = 720.0;
constexpr double kDomeRings[] = {14, 22, 30, 46};
const Vector kDomeCentre(0, 240, 768);
// A point of the dome, by its angle from straight up and its angle from the hall's axis.
Vector DomePoint(double fromUp, double around) {
  const double t = fromUp * M_PI / 180.0, a = around * M_PI / 180.0;
  return kDomeCentre + Vector(std::sin(t) * std::sin(a), std::cos(t), std::sin(t) * std::cos(a)) * kDomeCm;
}
void DomeOverhead(BaseDocument* doc) {
  int n = 0;
  for (size_t r = 0; r + 1 < std::size(kDomeRings); ++r)
    for (int k = 0; k < 8; ++k) {
      const double a0 = -48.0 + 12.0 * k, a1 = a0 + 12.0;
      const std::string name = "Dome " + std::to_string(++n);
      AddMesh(doc, name.c_str(),
              {DomePoint(kDomeRings[r], a0), DomePoint(kDomeRings[r], a1), DomePoint(kDomeRings[r + 1], a1),
               DomePoint(kDomeRings[r + 1], a0)},
              {CPolygon(0, 1, 2, 3)});
    }
  Turn(Find(doc, "Front Centre"), 0.0, 60.0);
}

// The parts of the picture a sentence gives as "N %", in order; "under 1 %" read as 0.
std::vector<int> PercentsSaid(const std::string& text) {
  std::vector<int> out;
  static const std::regex said(R"((under 1|[0-9]+) %)");
  for (std::sregex_iterator it(text.begin(), text.end(), said), end; it != end; ++it)
    out.push_back((*it)[1] == "under 1" ? 0 : std::stoi((*it)[1]));
  return out;
}

TEST_F(SetupCheckProgram, EachPictureHasOneAccountThatEverySentenceReads) {
  const Variant scenes[] = {{"pillar", PillarBeforeFartherBack},
                            {"posts", Posts},
                            {"boards", ThreeBoardsAtThreeDepths},
                            {"dome", DomeOverhead}};
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double throwCm = 832.0, halfW = 260.0, halfH = 146.25, lumens = 15000.0;
  const auto m = [](double cm) { return std::pair<double, double>(cm / 100.0, 0.006); };

  // The pillar's face, 5.70 m from the lens and 0.60 m wide, catches the picture's middle
  // 0.60 / 5.70 x 8.32 of its 5.20 m width, top to bottom (the picture there is 1.40 to
  // 3.40 m up): 16.84 %. At 11.32 m the picture is 3.98 m high from 0.41 m up; the wall's
  // top (4.00 m) cuts its top 9.80 %. So of the picture 0.8316 x 0.9020 = 75.0 % lands on
  // the wall, 0.8316 x 0.0980 = 8.1 % on nothing, and the pillar catches 16.8 %: printed
  // 75, 8 and 17, adding up to 100. Its shadow on the wall is 0.60 / 5.70 x 11.32 = 1.19 m
  // wide, from the picture's bottom to the wall's top, 3.59 m: 4.28 m2. The lux lines give
  // the pillar what it catches of Front Centre's 15,000 lm (the only beam that reaches it).
  {
    const double at = 1132.0, pillar = 60.0 / 570.0 * throwCm / (2.0 * halfW);
    const double half = halfH * at / throwCm, over = (240.0 + half - 400.0) / (2.0 * half);
    const double width = 60.0 / 570.0 * at, high = 400.0 - (240.0 - half);
    const Figures f{"pillar", "P2 Front Centre",
                    R"(; ([0-9]+) % of the picture lands on it, ([0-9]+) % on no surface; "Pillar" stands in the beam: )"
                    R"(([0-9]+) % of the picture \(([0-9.]+) m2 of "Front Wall"\) lies in its shadow$)",
                    {{100.0 * (1.0 - pillar) * (1.0 - over), 0.51},
                     {100.0 * (1.0 - pillar) * over, 0.51},
                     {100.0 * pillar, 0.51},
                     {width * high * 1e-4, 0.02}}};
    ExpectFigures(runs, f);
    const std::string v = runs["pillar"].setups["P2 Front Centre"];
    const std::vector<int> parts = PercentsSaid(v.substr(v.find("; ") + 2));
    EXPECT_EQ(std::accumulate(parts.begin(), parts.end(), 0), 100) << v;
    EXPECT_NEAR(100.0 * Received(runs["pillar"].summary, "Pillar") / lumens, 100.0 * pillar, 1.0) << runs["pillar"].summary;
  }
  // Each post shades the wall between the rays past the outermost of its corners seen from
  // the lens, its face 5.22 m away and its back 5.42 m, cut at the picture's sides (2.60 m
  // off the axis); the picture, square on the wall 8.32 m away, lies within the posts'
  // height. The outer posts shade the wall from 1.66 / 5.42 x 8.32 = 2.548 m out to the
  // picture's side: 5 cm, less than half of a grid cell, in the cells along the border.
  // The lux lines give each post what it catches of Front Centre's light.
  {
    const std::string v = runs["posts"].setups["P2 Front Centre"];
    for (size_t k = 0; k < std::size(kPostX); ++k) {
      double lo = 1e9, hi = -1e9;
      for (double x : {kPostX[k] - 10.0, kPostX[k] + 10.0})
        for (double z : {1290.0, 1310.0}) lo = std::min(lo, x / (z - 768.0)), hi = std::max(hi, x / (z - 768.0));
      const double width = std::min(hi * throwCm, halfW) - std::max(lo * throwCm, -halfW);
      const std::string name = "Post " + std::to_string(k + 1);
      SCOPED_TRACE(name);
      const Shadow s = ShadowOf(v, name);
      // The finest rays meet the wall 0.8 cm apart: each side of a shadow is found to 0.4 cm.
      EXPECT_NEAR(s.m2, width * 2.0 * halfH * 1e-4, 2.0 * 0.004 * 2.925 + 0.005) << v;
      const double percent = 100.0 * width / (2.0 * halfW);
      if (percent < 1.0) {
        EXPECT_EQ(s.percent, 0.0) << v;
      } else {
        EXPECT_NEAR(s.percent, percent, 0.51) << v;
      }
      EXPECT_NEAR(100.0 * Received(runs["posts"].summary, name) / lumens, percent, 1.0)
          << runs["posts"].summary;
    }
  }
  // Board B takes the picture between the rays past its sides, 2 x 0.60 / 5.30 of the
  // picture's 2 x 2.60 / 8.32 across: 36.2 %; Boards A and C the rest, 31.9 % each side.
  // Board A is 5 cm deep: the rays past Board B's side meet its inner side 4.30 to 4.35 m
  // from the lens. Every part lands on a board, each named with its share: none runs off.
  {
    const double b = 100.0 * kBoardB * throwCm / halfW, side = 0.5 * (100.0 - b);
    ExpectFigures(runs, {"boards", "P2 Front Centre",
                         R"(^does not hold: the picture lands on "Board B" 5.30 m from the lens \(([0-9]+) % of the )"
                         R"(picture\), on "Board A" 4.30 to 4.35 m \(([0-9]+) %\), on "Board C" 6.30 m \(([0-9]+) %\), )"
                         R"(not at its throw of 8.32 m$)",
                         {{b, 0.51}, {side, 0.51}, {side, 0.51}}});
  }
  // The dome: where the rays of the picture's outline meet the panels, and the panels'
  // corners within the picture, found by intersecting each ray with each panel's plane.
  // Along the lens's axis, the farthest is the corner on the axis, 7.20 m; the nearest lies
  // on the outline. The panels take the whole picture, all of it nearer than its throw.
  {
    const double up = 60.0 * M_PI / 180.0;
    const Vector axis(0, std::sin(up), std::cos(up)), above(0, std::cos(up), -std::sin(up)), side(1, 0, 0);
    std::vector<std::array<Vector, 4>> panels;
    for (size_t r = 0; r + 1 < std::size(kDomeRings); ++r)
      for (int k = 0; k < 8; ++k) {
        const double a0 = -48.0 + 12.0 * k, a1 = a0 + 12.0;
        panels.push_back({DomePoint(kDomeRings[r], a0), DomePoint(kDomeRings[r], a1), DomePoint(kDomeRings[r + 1], a1),
                          DomePoint(kDomeRings[r + 1], a0)});
      }
    // Along the axis to where the ray through (u, v) of the picture at its throw meets a
    // panel; 0 where it meets none.
    const auto along = [&](double u, double v) {
      const Vector d = axis * throwCm + side * u + above * v;
      for (const auto& q : panels) {
        const Vector n = maxon::Cross(q[1] - q[0], q[3] - q[0]);
        const double t = maxon::Dot(n, q[0] - kDomeCentre) / maxon::Dot(n, d);
        const Vector p = kDomeCentre + d * t;
        bool inside = t > 0.0;
        for (int i = 0; i < 4 && inside; ++i) inside = maxon::Dot(maxon::Cross(q[(i + 1) % 4] - q[i], p - q[i]), n) >= -1e-9 * maxon::Dot(n, n);
        if (inside) return maxon::Dot(p - kDomeCentre, axis);
      }
      return 0.0;
    };
    double nearest = 1e9, farthest = 0.0;
    const int n = 2000;
    for (int i = 0; i <= n; ++i) {
      const double s = -1.0 + 2.0 * i / n;
      for (const auto& [u, v] : {std::pair(s * halfW, halfH), std::pair(s * halfW, -halfH), std::pair(halfW, s * halfH),
                                 std::pair(-halfW, s * halfH)}) {
        const double a = along(u, v);
        ASSERT_GT(a, 0.0) << u << " " << v;
        nearest = std::min(nearest, a), farthest = std::max(farthest, a);
      }
    }
    for (const auto& q : panels)
      for (const Vector& c : q) {
        const double a = maxon::Dot(c - kDomeCentre, axis);
        const double u = maxon::Dot(c - kDomeCentre, side) * throwCm / a, v = maxon::Dot(c - kDomeCentre, above) * throwCm / a;
        if (std::abs(u) <= halfW && std::abs(v) <= halfH) nearest = std::min(nearest, a), farthest = std::max(farthest, a);
      }
    EXPECT_NEAR(farthest, kDomeCm, 0.01);
    const PlanOutcome& dome = runs["dome"];
    const std::string v = dome.setups.at("P2 Front Centre");
    // Panels meeting flush are one part, named together.
    EXPECT_TRUE(std::regex_search(v, std::regex(R"(^does not hold: the picture lands on "Dome [0-9]+"((, "Dome [0-9]+")*)"
                                                R"(( and "Dome [0-9]+"| and [0-9]+ more objects))? [0-9.]+ to [0-9.]+ m )"
                                                R"(from the lens \((over )?[0-9]+ % of the picture\)(, on "Dome [0-9]+" [0-9.]+( to )"
                                                R"([0-9.]+)? m \((under 1|[0-9]+) %\))+(, on [0-9]+ smaller objects [0-9.]+ to [0-9.]+ m )"
                                                R"(\((under 1|[0-9]+) %\))?, not at its throw of 8.32 m)")))
        << v;
    ExpectFigures(runs, {"dome", "P2 Front Centre", R"(not at its throw of ([0-9.]+) m)", {m(throwCm)}});
    // The projector's line says the nearest and farthest over all the panels.
    std::smatch lands;
    const std::string line = LineOf(dome.summary, "  P2 Front Centre: ");
    ASSERT_TRUE(std::regex_search(line, lands, std::regex(R"(it lands ([0-9.]+) to ([0-9.]+) m from the lens)"))) << line;
    EXPECT_NEAR(std::stod(lands[1]), nearest / 100.0, 0.006) << line;
    EXPECT_NEAR(std::stod(lands[2]), farthest / 100.0, 0.006) << line;
  }
  for (const auto& [name, run] : runs)
    for (const auto& [projector, v] : run.setups) {
      SCOPED_TRACE(name + " " + projector);
      if (projector != "P2 Front Centre") {
        EXPECT_EQ(v, "holds") << run.summary;
      } else {
        EXPECT_NE(run.pdf.find(Collapsed(projector + ": " + v)), std::string::npos) << v;
      }
    }
}

// The demo's Front Wall, its face remade by `remake` (test_meshes.h).
template <class Remake>
Change FrontWall(const Remake& remake) {
  return [remake](BaseDocument* doc) {
    PolygonObject* wall = nullptr;
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      if (op->GetName().ToStdString() == "Front Wall" && op->GetType() == Opolygon) wall = static_cast<PolygonObject*>(op);
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(remake(wall));
  };
}

// A surface's lux line as the summary prints it, with an overlap of images.
struct LuxLine {
  double lit = 0.0, faces = 0.0, lumens = 0.0;
  double singleMin = 0.0, singleMax = 0.0, overlap = 0.0, overlapMin = 0.0, overlapMax = 0.0;
};
bool ReadLuxLine(const std::string& summary, const std::string& surface, LuxLine& line) {
  std::smatch m;
  const std::regex pattern("\n  " + surface +
                           R"(: ([0-9.]+) m2 lit of ([0-9.]+) m2 of faces, [0-9]+ lx average \(([0-9,]+) lm received\); )"
                           R"(one image: ([0-9]+)(?: to ([0-9]+))? lx; blend overlap ([0-9.]+) m2: ([0-9]+)(?: to ([0-9]+))? lx unblended\n)");
  if (!std::regex_search(summary, m, pattern)) return false;
  std::string lumens = m[3];
  lumens.erase(std::remove(lumens.begin(), lumens.end(), ','), lumens.end());
  line = {std::stod(m[1]), std::stod(m[2]), std::stod(lumens), std::stod(m[4]), std::stod(m[5].matched ? m[5] : m[4]),
          std::stod(m[6]), std::stod(m[7]), std::stod(m[8].matched ? m[8] : m[7])};
  return true;
}

// The lux lines read a front wall uneven by 6 or 10 cm, in quads of 50 cm, as the flat
// wall it stands for, and a wall folded 3 degrees as the fold makes it: each figure
// against the geometry worked by hand.
TEST_F(SetupCheckProgram, TheLuxLinesReadAnUnevenWallAsTheWallAndAFoldAsItIs) {
  const double tilt = std::tan(1.5 * M_PI / 180.0);
  const Variant scenes[] = {
      {"uneven 6", FrontWall([](PolygonObject* wall) { return bwtest::RebuildDemoWall(wall, 28, 8, 6.0); })},
      {"uneven 10", FrontWall([](PolygonObject* wall) { return bwtest::RebuildDemoWall(wall, 28, 8, 10.0); })},
      // z = 16 m + |x| tan 1.5 degrees: the wall's ends 18.3 cm farther than its middle.
      {"folded", FrontWall([tilt](PolygonObject* wall) {
         return bwtest::RebuildDemoWallAs(wall, 28, 8, [tilt](double x, double) { return std::abs(x) * tilt; });
       })},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;

  // The demo: three 15,000 lm pictures of 5.20 x 2.925 m at 8.32 m, square to the wall from
  // lenses 2.40 m up at x = -4.40, 0 and 4.40 m, z = 7.68 m: 986.19 lx each; the wall
  // 14 x 4 m, its pictures side by side over its whole width, overlapping 0.80 m twice.
  const double sent = 45000.0, throwCm = 832.0, e0 = 15000.0 / (5.20 * 2.925);
  const double halfW = 260.0 / throwCm, halfH = 146.25 / throwCm;  // tangents of the half angles

  // Uneven by b: a point b nearer or farther along a ray gets e0 (8.32 / (8.32 -+ b))^2,
  // as a flat wall there would. The wall's outline and its plane are the flat wall's: its
  // faces 115.60 m2 as the demo's. A picture's edge moves across the plane by at most b
  // times its half angle's tangent: the lit area is the flat wall's 40.95 m2 but for
  // strips that wide along the pictures' outline (two sides 2.925 m, top and bottom
  // 14 m), the overlaps 4.68 m2 but for four sides of 2.925 m and four of 0.80 m.
  for (const auto& [scene, bump] : {std::pair<const char*, double>{"uneven 6", 6.0}, {"uneven 10", 10.0}}) {
    SCOPED_TRACE(scene);
    const PlanOutcome& run = runs[scene];
    for (const char* projector : {"P1 Front Left", "P2 Front Centre", "P3 Front Right", "P4 Side Stack"})
      EXPECT_EQ(run.setups.count(projector) ? run.setups.at(projector) : "", "holds") << projector;
    LuxLine line;
    ASSERT_TRUE(ReadLuxLine(run.summary, "Front Wall", line)) << run.summary;
    const double nearest = e0 * std::pow(throwCm / (throwCm - bump), 2.0);
    const double farthest = e0 * std::pow(throwCm / (throwCm + bump), 2.0);
    const double b = bump / 100.0;
    EXPECT_NEAR(line.faces, 115.60, 0.005) << run.summary;
    EXPECT_NEAR(line.lit, 40.95, 2 * 2.925 * b * halfW + 2 * 14.0 * b * halfH) << run.summary;
    EXPECT_NEAR(line.overlap, 4.68, 4 * 2.925 * b * halfW + 4 * 0.80 * b * halfH) << run.summary;
    EXPECT_GE(line.singleMin, std::floor(farthest)) << run.summary;
    EXPECT_LE(line.singleMax, std::ceil(nearest)) << run.summary;
    EXPECT_GE(line.overlapMin, std::floor(2.0 * farthest)) << run.summary;
    EXPECT_LE(line.overlapMax, std::ceil(2.0 * nearest)) << run.summary;
    // Every picture lands on the wall: all of its light, to 0.5 %, and never more.
    EXPECT_LE(line.lumens, sent) << run.summary;
    EXPECT_GE(line.lumens, sent * 0.995) << run.summary;
  }

  // Folded: at x the wall stands 832 + |x| tan 1.5 cm along each beam, a picture there as
  // high as that makes it, and every x of the wall lit: the lit area is the integral of
  // that height over 14 m, seen along each half's plane (1 / cos 1.5):
  // 2 halfH (832 x 1400 + tan 1.5 x 700^2) / cos 1.5 = 41.42 m2. Front Left's right edge
  // meets the wall where x = -180 - 0.3125 tan 1.5 x, at -178.54; Front Centre's left edge
  // where x = -260 + 0.3125 tan 1.5 x, at -262.14: each overlap is the integral between,
  // 2.463 m2. A projector's light is even over its picture's plane at the throw, so Front
  // Left loses to the wall's end the part of it whose rays pass x = -7 m at 850.3 cm
  // along the beam: (260 - 260 x 832 / 850.3) / 520 of 15,000 lm, 162 lm, and Front Right
  // as much. Where one picture lands the lux runs from Front Left's at the wall's end to
  // Front Centre's at the fold; in the overlap from its end nearer the wall's end to the
  // other.
  {
    const PlanOutcome& run = runs["folded"];
    LuxLine line;
    ASSERT_TRUE(ReadLuxLine(run.summary, "Front Wall", line)) << run.summary;
    const double secant = std::sqrt(1.0 + tilt * tilt);
    // A projector's lux at x (cm) of the wall: e0 (832 / D)^2 on a plane square to the
    // beam D along it, times the cosine the folded half meets the light at over the
    // cosine of the light's angle from the beam's axis.
    const auto lux = [&](double lens, double x) {
      const double along = throwCm + std::abs(x) * tilt, across = x - lens, ray = std::hypot(across, along);
      const double cosine = (along + across * (x < 0 ? tilt : -tilt)) / (secant * ray);
      return e0 * std::pow(throwCm / along, 2.0) * cosine / (along / ray);
    };
    const double lit = 2.0 * halfH * (throwCm * 1400.0 + tilt * 700.0 * 700.0) * secant * 1e-4;
    const double right = -180.0 / (1.0 + halfW * tilt), left = -260.0 / (1.0 - halfW * tilt);
    const double overlap = 2.0 * 2.0 * halfH *
                           (throwCm * (right - left) + tilt * (left * left - right * right) / 2.0) * secant * 1e-4;
    const double lost = 2.0 * 15000.0 * (260.0 - 260.0 * throwCm / (throwCm + 700.0 * tilt)) / 520.0;
    EXPECT_NEAR(lit, 41.42, 0.005);
    EXPECT_NEAR(overlap, 4.93, 0.005);
    EXPECT_NEAR(sent - lost, 44676.0, 1.0);
    EXPECT_NEAR(line.faces, 115.60 + 56.00 * (secant - 1.0), 0.01) << run.summary;
    EXPECT_NEAR(line.lit, lit, 0.05) << run.summary;
    EXPECT_NEAR(line.overlap, overlap, 0.05) << run.summary;
    EXPECT_NEAR(line.lumens, sent - lost, (sent - lost) * 0.005) << run.summary;
    // Nothing stands before the folded wall that stops light (the Sonde at the blend,
    // 5.8 cm before it, is a light meter): the wall receives what reaches it to the
    // sampling's 0.05 %, 22 lm, however its edge cells fall.
    EXPECT_LE(line.lumens, (sent - lost) * 1.0005) << run.summary;
    // 936 to 986 lx, 1937 to 1952 lx in the overlap, to 0.5 %: the face that straddles
    // the fold is measured along its own plane.
    EXPECT_NEAR(line.singleMin, lux(-440.0, -700.0), 5.0) << run.summary;
    EXPECT_NEAR(line.singleMax, lux(0.0, 0.0), 5.0) << run.summary;
    EXPECT_NEAR(line.overlapMin, lux(-440.0, left) + lux(0.0, left), 10.0) << run.summary;
    EXPECT_NEAR(line.overlapMax, lux(-440.0, right) + lux(0.0, right), 10.0) << run.summary;
  }
}

// Every polygon of the mesh from `first` on, `count` of them, its corners listed the other
// way round: its front by the winding turned to its back.
void TurnPolygons(PolygonObject* mesh, Int32 first, Int32 count) {
  CPolygon* f = mesh->GetPolygonW();
  for (Int32 i = first; i < first + count && i < mesh->GetPolygonCount(); ++i)
    f[i] = f[i].c == f[i].d ? CPolygon(f[i].a, f[i].c, f[i].b, f[i].b) : CPolygon(f[i].a, f[i].d, f[i].c, f[i].b);
}

// Front Centre turned to the back of the hall, where nothing stands, onto a one-sided
// screen 6 x 4 m at its throw (z = -0.64 m), whose front faces the hall beyond it: the
// picture lands on the screen's back, as on a rear projection screen.
void RearScreen(BaseDocument* doc) {
  Turn(Find(doc, "Front Centre"), 180.0, 0.0);
  PolygonObject* screen = PolygonObject::Alloc(4, 1);
  ASSERT_NE(screen, nullptr);
  Vector* p = screen->GetPointW();
  p[0] = Vector(-300, 40, -64), p[1] = Vector(300, 40, -64), p[2] = Vector(300, 440, -64), p[3] = Vector(-300, 440, -64);
  screen->GetPolygonW()[0] = CPolygon(0, 3, 2, 1);
  screen->SetName(String("RP Screen"));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(screen, nullptr, last);
}

// Whichever way a surface's polygons list their corners, the light that reaches it is
// said alike by the setups, the lux lines and the report's surfaces table: a rear screen
// lit from behind; the demo's front wall (a closed box) with every polygon turned; its
// face remade of 28 x 8 quads all turned away from the lenses, as a scan whose normals
// came out the wrong way. Each picture lands whole on its surface, square to it: the
// surface receives all its projectors send, to the sampling's 0.5 %, at their 986 lx.
TEST_F(SetupCheckProgram, ASurfaceMetFromBehindIsLitAlikeInTheSetupsTheLuxLinesAndTheReport) {
  const Variant scenes[] = {
      {"rear screen", RearScreen},
      {"wall turned", FrontWall([](PolygonObject* wall) {
         TurnPolygons(wall, 0, wall->GetPolygonCount());
         return true;
       })},
      {"face turned", FrontWall([](PolygonObject* wall) {
         if (!bwtest::RebuildDemoWall(wall, 28, 8, 0.0)) return false;
         TurnPolygons(wall, 0, 28 * 8);
         return true;
       })},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const struct Case {
    const char* scene;
    const char* surface;
    const char* labels;  // the projectors the report's row names
    double sent;         // lm
  } cases[] = {{"rear screen", "RP Screen", "P2", 15000.0},
               {"wall turned", "Front Wall", "P1, P2, P3", 45000.0},
               {"face turned", "Front Wall", "P1, P2, P3", 45000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const PlanOutcome& run = runs[c.scene];
    for (const auto& [projector, v] : run.setups) EXPECT_EQ(v, "holds") << projector << "\n" << run.summary;
    EXPECT_EQ(run.setups.size(), 4u) << run.summary;
    const double received = Received(run.summary, c.surface);
    EXPECT_LE(received, c.sent) << run.summary;
    EXPECT_GE(received, 0.995 * c.sent) << run.summary;
    EXPECT_EQ(run.summary.find(std::string(c.surface) + ": not lit"), std::string::npos) << run.summary;
    const std::string row = TableRow(run.pdfLayout, "Projection surfaces", c.surface);
    EXPECT_NE(row.find(std::string(" ") + c.labels + " "), std::string::npos) << row;
    EXPECT_NE(row.find("~986 lux"), std::string::npos) << row;
    EXPECT_EQ(row.find("planned"), std::string::npos) << row;
  }
}

// Surfaces that are not one plane: a screen curved round Front Centre's lens, the front
// wall folded at its middle, and the front wall uneven by up to 10 cm in large quads.

// The demo hall's Front Wall made again with its face of cols x rows quads, each point
// `off(x, y)` cm farther from the hall than the flat face (x from -700 to 700, y from 0 at
// the floor to 400 cm).
void ShapeFrontWall(BaseDocument* doc, int cols, int rows, const std::function<double(double, double)>& off) {
  FrontWall([&](PolygonObject* wall) {
    return bwtest::RebuildDemoWallAs(wall, cols, rows, [&](double x, double y) { return off(x, y + 200.0); });
  })(doc);
}

// The front wall folded at x = 0 away from the hall, each half turned `half` degrees:
// z = 16 m + |x| tan(half), in 28 x 8 quads.
void FoldedWall(BaseDocument* doc, double half) {
  ShapeFrontWall(doc, 28, 8, [half](double x, double) { return std::abs(x) * std::tan(half * M_PI / 180.0); });
}

// The front wall in 28 x 8 quads, each inner point up to `bump` cm off its plane either way
// in a fixed pseudo-random pattern; its two ends in the plane, tapering in over 0.50 m,
// where the outer front projectors' pictures end.
void UnevenWallBy(BaseDocument* doc, double bump) {
  ShapeFrontWall(doc, 28, 8, [bump](double x, double y) {
    const double i = (x + 700.0) / 50.0, j = y / 50.0;
    const double ends = std::min(1.0, (700.0 - std::abs(x)) / 50.0);
    return ends * bump * std::sin(i * 12.9898 + j * 78.233 + std::sin(i * 3.1 + j));
  });
}

// A screen 6 m tall (y -0.60 to 5.40 m) curved round the vertical through Front Centre's
// lens (x 0, z 7.68 m) at its throw, 8.32 m, from 60 degrees left to 60 degrees right in
// 40 flat quads of 3 degrees; it touches the front wall at its middle.
// Or one whose top stands `top` cm up, named `name`.
constexpr double kCurveRadius = 832.0;
void CurvedScreenTo(BaseDocument* doc, double top, const char* name) {
  std::vector<Vector> points;
  std::vector<CPolygon> quads;
  for (int k = 0; k <= 40; ++k) {
    const double a = (-60.0 + 3.0 * k) * M_PI / 180.0;
    points.emplace_back(kCurveRadius * std::sin(a), -60.0, 768.0 + kCurveRadius * std::cos(a));
    points.emplace_back(kCurveRadius * std::sin(a), top, 768.0 + kCurveRadius * std::cos(a));
    if (k > 0) quads.emplace_back(2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k);
  }
  AddMesh(doc, name, points, quads);
}
void CurvedScreen(BaseDocument* doc) { CurvedScreenTo(doc, 540.0, "Curved Screen"); }

// The curved screen's two edge angles as a verdict says them; {-1, -1} where it says none.
std::pair<int, int> CurveDegrees(const std::string& verdict) {
  static const std::regex said(
      R"(on a curve: ([0-9]+) degrees from square at its left edge and ([0-9]+) degrees at its right edge)");
  std::smatch m;
  if (!std::regex_search(verdict, m, said)) return {-1, -1};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST_F(SetupCheckProgram, ASurfaceThatIsNotOnePlaneIsMeasuredWhereThePictureLies) {
  const Variant scenes[] = {
      {"curved", CurvedScreen},
      // Front Left and Front Right turned 15 degrees each onto the middle of the screen.
      {"curved turned",
       [](BaseDocument* doc) {
         CurvedScreen(doc);
         Turn(Find(doc, "Front Left"), -15.0, 0.0);
         Turn(Find(doc, "Front Right"), 15.0, 0.0);
       }},
      {"fold 3", [](BaseDocument* doc) { FoldedWall(doc, 1.5); }},
      {"fold 10", [](BaseDocument* doc) { FoldedWall(doc, 5.0); }},
      {"uneven 10", [](BaseDocument* doc) { UnevenWallBy(doc, 10.0); }},
      // Front Right turned 5 degrees towards the middle on the same wall.
      {"uneven 10 turned",
       [](BaseDocument* doc) {
         UnevenWallBy(doc, 10.0);
         Turn(Find(doc, "Front Right"), 5.0, 0.0);
       }},
      // Front Right's picture moved a tenth of its width past the wall's end by the lens
      // shift, where nothing stands beyond.
      {"uneven 10 shifted",
       [](BaseDocument* doc) {
         UnevenWallBy(doc, 10.0);
         BaseObject* right = Find(doc, "Front Right");
         ASSERT_NE(right, nullptr);
         right->GetDataInstance()->SetFloat(PROJ_SHIFT_X, 0.1);
       }},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double deg = M_PI / 180.0;
  const double throwCm = 832.0, halfW = 260.0, halfH = 146.25, half = std::atan(halfW / throwCm);

  // A front projector's lens at x (cm), its axis turned `axis` radians towards +x: the ray
  // at `ray` radians from +x meets the (smooth) screen where its normal points back at the
  // lens's vertical at asin(x' / r); the screen there turns that far less the axis from the
  // picture's plane. The screen's quads turn 3 degrees each; the edge's angle is carried on
  // from the halves and quarters of the picture it takes, within a degree of the smooth one.
  const auto meet = [](double lensX, double ray) {
    const double s = std::sin(ray);
    const double t = -lensX * s + std::sqrt(lensX * lensX * s * s - lensX * lensX + kCurveRadius * kCurveRadius);
    return std::pair<double, double>(t, std::asin((lensX + t * s) / kCurveRadius));
  };
  const auto edgeDeg = [&](double lensX, double axis, double ray) {
    return std::pair<double, double>(std::abs(meet(lensX, ray).second - axis) / deg, 1.0);
  };
  std::vector<Figures> figures;
  // Front Centre: every ray meets the screen square across, and at its throw; the screen
  // turns atan(2.60 / 8.32) = 17.4 degrees from the picture's plane at either edge.
  figures.push_back({"curved", "P2 Front Centre",
                     R"(^does not hold: the picture meets "Curved Screen" on a curve: ([0-9]+) degrees from square at )"
                     R"(its left edge and ([0-9]+) degrees at its right edge$)",
                     {edgeDeg(0.0, 0.0, -half), edgeDeg(0.0, 0.0, half)}});
  // Front Left, 4.40 m left of the axis and aimed along it: its left edge meets the screen
  // 5.60 m along its axis, where the screen turns 48 degrees; its right edge 8.11 m along
  // it, turned 13 degrees.
  {
    const double x = -440.0;
    const auto along = [&](double ray) { return std::pair<double, double>(meet(x, ray).first * std::cos(ray) / 100.0, 0.011); };
    figures.push_back({"curved", "P1 Front Left",
                       R"(^does not hold: the picture lands on "Curved Screen" ([0-9.]+) to ([0-9.]+) m from the lens, )"
                       R"(not at its throw of 8.32 m; the picture meets "Curved Screen" on a curve: ([0-9]+) degrees )"
                       R"(from square at its left edge and ([0-9]+) degrees at its right edge$)",
                       {along(-half), along(half), edgeDeg(x, 0.0, -half), edgeDeg(x, 0.0, half)}});
  }
  // Turned 15 degrees onto the screen's middle, its edges' rays 2.4 degrees left and 32.4
  // degrees right of the hall's axis.
  figures.push_back({"curved turned", "P1 Front Left",
                     R"(the picture meets "Curved Screen" on a curve: ([0-9]+) degrees from square at its left edge )"
                     R"(and ([0-9]+) degrees at its right edge$)",
                     {edgeDeg(-440.0, 15.0 * deg, 15.0 * deg - half), edgeDeg(-440.0, 15.0 * deg, 15.0 * deg + half)}});
  // Folded 5 degrees each side of the middle: each half of Front Centre's picture lies on
  // one half of the wall, turned 5 degrees from it; it runs off no part of the wall.
  figures.push_back({"fold 10", "P2 Front Centre",
                     R"(^does not hold: the picture meets "Front Wall" on a curve: ([0-9]+) degrees from square at its )"
                     R"(left edge and ([0-9]+) degrees at its right edge$)",
                     {{5.0, 0.51}, {5.0, 0.51}}});
  // Front Left and Front Right each lie on one half of a folded wall, as mirror images. The
  // outer edge's ray (x = -4.40 - 0.3125 s at s along the axis) meets the half z = 16 +
  // |x| tan(half) m at s = (8.32 + 4.40 tan h) / (1 - 0.3125 tan h), past the wall's end at
  // 7 m by the rest, in the half's plane: 0.0578 m folded 1.5 degrees, 0.1976 m folded 5;
  // the inner edge's at s = (8.32 + 4.40 tan h) / (1 + 0.3125 tan h). Each edge is as high
  // as s makes it; the part of the picture past the end is (2.60 - u) / 5.20 of it, where
  // the ray to the end passes u = 2.60 x 8.32 / (z(end) - 7.68) m from the axis at the throw.
  for (const bool left : {true, false}) {
    const char* projector = left ? "P1 Front Left" : "P3 Front Right";
    const std::string outer = left ? "left" : "right";
    const auto s = [](double h, double sign) { return (832.0 + 440.0 * std::tan(h)) / (1.0 - sign * 0.3125 * std::tan(h)); };
    const auto past = [&](double h) { return (440.0 + 0.3125 * s(h, 1.0) - 700.0) / std::cos(h) / 100.0; };
    // The share past the end (%), by the half's turn.
    const auto beyondAt = [&](double h) {
      const double end = 1600.0 + 700.0 * std::tan(h);
      return 100.0 * (halfW - 260.0 * throwCm / (end - 768.0)) / (2.0 * halfW);
    };
    figures.push_back({"fold 3", projector,
                       "^does not hold: the image runs off \"Front Wall\" by ([0-9.]+) m at its " + outer +
                           " edge, measured in the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % "
                           "on no surface$",
                       {{past(1.5 * deg), 0.006}, {100.0 - beyondAt(1.5 * deg), 1.0}, {beyondAt(1.5 * deg), 1.0}}});
    const double h = 5.0 * deg;
    const double beyond = beyondAt(h);
    const std::pair<double, double> high[2] = {{2.0 * halfH * s(h, 1.0) / throwCm / 100.0, 0.006},
                                               {2.0 * halfH * s(h, -1.0) / throwCm / 100.0, 0.006}};
    figures.push_back({"fold 10", projector,
                       "^does not hold: the image runs off \"Front Wall\" by ([0-9.]+) m at its " + outer +
                           " edge, measured in the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % "
                           "on no surface; the picture meets \"Front Wall\" ([0-9]+) degrees from square: it lands "
                           "keystoned, ([0-9.]+) m high at its left edge and ([0-9.]+) m at its right edge$",
                       {{past(h), 0.006}, {100.0 - beyond, 1.0}, {beyond, 1.0}, {5.0, 0.51}, high[left ? 0 : 1],
                        high[left ? 1 : 0]}});
  }
  // On the uneven wall, Front Right turned 5 degrees reads as on the flat wall: keystoned,
  // each edge as high as its distance along the axis makes it; its top and bottom edges
  // are equally wide, so no width is said. The bumps of 0.10 m move each edge's height
  // within 0.03 m.
  {
    const double turn = 5.0 * deg;
    const auto axial = [&](double dx) { return dx * std::sin(turn) + throwCm * std::cos(turn); };
    const double leftDx = throwCm * std::tan(turn + half), rightDx = throwCm * std::tan(turn - half);
    figures.push_back({"uneven 10 turned", "P3 Front Right",
                       R"(^does not hold: the picture meets "Front Wall" ([0-9]+) degrees from square: it lands )"
                       R"(keystoned, ([0-9.]+) m high at its left edge and ([0-9.]+) m at its right edge$)",
                       {{5.0, 0.51},
                        {2.0 * halfH * axial(leftDx) / throwCm / 100.0, 0.03},
                        {2.0 * halfH * axial(rightDx) / throwCm / 100.0, 0.03}}});
  }
  // Front Right's picture, square to the wall and shifted 0.52 m (a tenth of its width)
  // past its end, runs off it by as much, measured from where its light leaves the wall:
  // the bumpy quads it lands on short of the end are no end of it.
  figures.push_back({"uneven 10 shifted", "P3 Front Right",
                     R"(^does not hold: the image runs off "Front Wall" by ([0-9.]+) m at its right edge, measured in )"
                     R"(the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % on no surface$)",
                     {{0.52, 0.011}, {90.0, 1.0}, {10.0, 1.0}}});
  for (const Figures& f : figures) ExpectFigures(runs, f);

  // Mirror images read as mirror images: what one says of its left edge, the other says of
  // its right, and the rest word for word.
  for (const char* scene : {"curved", "curved turned"}) {
    SCOPED_TRACE(scene);
    const std::string l = runs[scene].setups["P1 Front Left"], r = runs[scene].setups["P3 Front Right"];
    const auto [ll, lr] = CurveDegrees(l);
    const auto [rl, rr] = CurveDegrees(r);
    EXPECT_GE(ll, 0) << l;
    EXPECT_EQ(ll, rr) << l << "\n" << r;
    EXPECT_EQ(lr, rl) << l << "\n" << r;
    EXPECT_EQ(l.substr(0, l.find(" on a curve")), r.substr(0, r.find(" on a curve")));
  }
  // A fold of 1.5 degrees each side under Front Centre's picture, and a wall uneven by
  // 0.10 m, are the wall: nothing runs off it, and it is square to what is square to it.
  EXPECT_EQ(runs["fold 3"].setups["P2 Front Centre"], "holds") << runs["fold 3"].summary;
  for (const char* projector : {"P1 Front Left", "P2 Front Centre", "P3 Front Right", "P4 Side Stack"}) {
    SCOPED_TRACE(projector);
    EXPECT_EQ(runs["uneven 10"].setups[projector], "holds") << runs["uneven 10"].summary;
  }
  for (const auto& [name, run] : runs)
    for (const auto& [projector, v] : run.setups)
      if (v != "holds") {
        EXPECT_NE(run.pdf.find(Collapsed(projector + ": " + v)), std::string::npos) << name << ": " << v;
      }
}


// A projector at the deepest level a scene file keeps: the camera the plug-in builds below
// it stands one level deeper. The scene saves and loads, and saves again after each
// evaluation has built the camera anew: the file leaves the camera out and the save says so.
TEST_F(SetupCheckProgram, AProjectorAtTheDepthLimitSavesWithTheCameraItBuilds) {
  constexpr int kDeepest = 200;  // levels below the top objects a scene file keeps
  const fs::path dir = folder.path() / "depth_limit";
  fs::create_directories(dir);
  const fs::path first = dir / "deep.bws";
  SaveVariant(first, [](BaseDocument* doc) {
    BaseObject* left = Find(doc, "Front Left");
    ASSERT_NE(left, nullptr);
    BaseObject* parent = nullptr;
    for (int i = 0; i < kDeepest; ++i) {
      BaseObject* null = BaseObject::Alloc(Onull);
      if (parent) null->InsertUnder(parent);
      else doc->InsertObject(null, nullptr, nullptr);
      parent = null;
    }
    left->Remove();
    left->InsertUnder(parent);
  });
  fs::path scene = first;
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    const fs::path saved = dir / ("saved-" + std::to_string(save) + ".bws");
    const bwtest::HostRun r = bwtest::RunHostProgram(
        BWHOST_RUN,
        "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (dir / "prefs.bwp").string() +
            "\" --time-limit 300 --quiet --scene \"" + scene.string() + "\" --save-scene \"" + saved.string() + "\"",
        (dir / "run").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Scene \"" + saved.filename().string() + "\" saved without object "), std::string::npos) << r.err;
    String error;
    bwtest::DocPtr doc(LoadDocument(Filename(saved.string().c_str()), SCENEFILTER::OBJECTS, nullptr, &error));
    ASSERT_TRUE(doc) << error.ToStdString();
    BaseObject* left = Find(doc.get(), "Front Left");
    ASSERT_NE(left, nullptr);
    int depth = 0;
    for (BaseObject* up = left->GetUp(); up; up = up->GetUp()) ++depth;
    EXPECT_EQ(depth, kDeepest);
    scene = saved;
  }
}

}  // namespace

namespace {

// Venues built from nothing round Front Centre, the hall's walls, floor and other
// projectors gone: its lens at (0, 2.40, 7.68) m, free, throwing a 5.20 x 2.925 m picture
// 8.32 m along +z, x -2.60 to 2.60 m and y 0.9375 to 3.8625 m at z 16 m.
void Bare(BaseDocument* doc) {
  doc->GetDataInstance()->RemoveData(kRbStorageId);
  for (const char* name : {"Front Left", "Front Right", "Side Stack"}) {
    BaseObject* op = Find(doc, name);
    ASSERT_NE(op, nullptr);
    op->Remove();
    BaseObject::Free(op);
  }
  for (const char* name : {"Front Wall", "Side Wall", "Floor"}) {
    BaseObject* op = doc->SearchObject(String(name));
    ASSERT_NE(op, nullptr) << name;
    op->Remove();
    BaseObject::Free(op);
  }
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
}

// A slab 14 m wide from z to z + depth, as two objects meeting flush: "Wall" its front left
// of x = cut, "Wall part" the rest of its faces with the back, which rays on "Wall" go on to.
void AddCutSlab(BaseDocument* doc, double cut, double z, double depth) {
  const double back = z + depth;
  const std::vector<Vector> points{{-700, -260, z},   {cut, -260, z},    {cut, 740, z},      {-700, 740, z},
                                   {700, -260, z},    {700, 740, z},     {-700, -260, back}, {700, -260, back},
                                   {700, 740, back},  {-700, 740, back}};
  AddMesh(doc, "Wall", points, {CPolygon(0, 1, 2, 3), CPolygon(6, 0, 3, 9)});
  AddMesh(doc, "Wall part", points,
          {CPolygon(1, 4, 5, 2), CPolygon(7, 6, 9, 8), CPolygon(0, 4, 7, 6), CPolygon(3, 9, 8, 5), CPolygon(4, 5, 8, 7)});
}

// Five flats 1.04 x 2.60 m, 5 cm deep, 2 cm apart, their faces at the throw (z 16 m),
// x -2.64 to 2.64 m, y 1.10 to 3.70 m; `deeper` cm farther back for the second and
// fourth. The picture's sides lie on the outer two; its top and bottom 16.25 cm pass
// over and under them.
constexpr double kFlatX[] = {-212, -106, 0, 106, 212};
void Flats(BaseDocument* doc, double deeper) {
  Bare(doc);
  for (size_t k = 0; k < std::size(kFlatX); ++k)
    AddBox(doc, ("Flat " + std::to_string(k + 1)).c_str(), Vector(104, 260, 5),
           Vector(kFlatX[k], 240, 1602.5 + (k % 2 ? deeper : 0.0)));
}
// A back wall behind them, its face 1.00 m farther (z 17 m), `width` cm wide.
void BackWall(BaseDocument* doc, double width) {
  AddBox(doc, "Back Wall", Vector(width, 600, 10), Vector(0, 300, 1705));
}

// A wall as one mesh of 10 cm quads with its face at the throw, 14 x 4 m, the opening x0
// to x1, y0 to y1 cut out (on the quads' lines); the quads right of x = cut, where given,
// a second sheet "Wall part".
void HoledWall(BaseDocument* doc, double x0, double x1, double y0, double y1, double cut = HUGE_VAL) {
  std::vector<Vector> points;
  std::vector<CPolygon> quads, past;
  const int cols = 140, rows = 40;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) points.emplace_back(-700.0 + 10.0 * i, 10.0 * j, 1600.0);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const double x = -700.0 + 10.0 * i + 5.0, y = 10.0 * j + 5.0;
      if (x > x0 && x < x1 && y > y0 && y < y1) continue;
      const Int32 a = j * (cols + 1) + i;
      (x < cut ? quads : past).emplace_back(a, a + cols + 1, a + cols + 2, a + 1);
    }
  AddMesh(doc, "Wall", points, quads);
  if (!past.empty()) AddMesh(doc, "Wall part", points, past);
}

// The wall with a window 1.20 x 1.80 m cut out at x -1.60 to -0.40 m, y 1.50 to 3.30 m, and
// a corridor's wall 2 m behind.
void WallWithAnOpening(BaseDocument* doc) {
  Bare(doc);
  HoledWall(doc, -160.0, -40.0, 150.0, 330.0);
  AddBox(doc, "Corridor", Vector(600, 400, 10), Vector(-100, 200, 1805));
}

// A corner of two boxes: "Front" with its face 7.978 m ahead of the lens, from x -8.55 m to
// 2.849 m, and "Right" with its face 2.849 m to the lens's right, from z 4.26 m to the
// corner; both 4.56 m high about the lens. Front Centre turned 19 degrees to the right.
// The corner lies 19.65 degrees right of the hall's axis, 0.65 degrees right of the
// picture's, 9.44 cm right of its middle at its throw.
constexpr double kCornerX = 284.9, kCornerZ = 768.0 + 797.8;
void RoomCorner(BaseDocument* doc) {
  Bare(doc);
  AddBox(doc, "Front", Vector(kCornerX + 854.8, 456, 10), Vector(0.5 * (kCornerX - 854.8), 240, kCornerZ + 5.0));
  AddBox(doc, "Right", Vector(10, 456, kCornerZ - 426.1), Vector(kCornerX + 5.0, 240, 0.5 * (kCornerZ + 426.1)));
  Turn(Find(doc, "Front Centre"), -19.0, 0.0);
}

// A corner deeper than the throw: "Far" square to the lens's axis, its face 10 m ahead (z
// 17.68 m), from x -10 m to the corner; "Side" with its face 1 m to the lens's right (x
// 1.00 m), from z 9.68 m to the corner; both 7 m high about the lens.
void DeepCorner(BaseDocument* doc) {
  Bare(doc);
  AddBox(doc, "Far", Vector(1110, 700, 10), Vector(-445, 240, 768 + 1005));
  AddBox(doc, "Side", Vector(10, 700, 800), Vector(105, 240, 768 + 600));
}

// The share said for each object a verdict names ("18 % on "Flat 2"", "18 % of the picture
// lands on "Flat 3""), and the distance said with it ("" where none is).
struct SaidShare {
  int percent = -1;
  std::string distance;
};
std::map<std::string, SaidShare> SharesSaid(const std::string& verdict) {
  std::map<std::string, SaidShare> out;
  static const std::regex said(R"re(([0-9]+) % (?:of the picture lands )?on "([^"]+)"( [0-9.]+(?: to [0-9.]+)? m)?)re");
  for (std::sregex_iterator it(verdict.begin(), verdict.end(), said), end; it != end; ++it)
    out[(*it)[2]] = {std::stoi((*it)[1]), (*it)[3].matched ? (*it)[3].str().substr(1) : std::string()};
  return out;
}

TEST_F(SetupCheckProgram, WherePicturesLandOnTheVenuesDesignersBuild) {
  const Variant scenes[] = {
      {"flats", [](BaseDocument* doc) { Flats(doc, 0.0), BackWall(doc, 1400.0); }},
      {"staggered", [](BaseDocument* doc) { Flats(doc, 10.0), BackWall(doc, 1400.0); }},
      {"nearly flush", [](BaseDocument* doc) { Flats(doc, 7.0), BackWall(doc, 1400.0); }},
      // A floor under it all (y 0, z 0 to 40 m): with the back wall and the flats, seven
      // objects are named, none counted among smaller ones.
      {"narrow",
       [](BaseDocument* doc) {
         Flats(doc, 0.0), BackWall(doc, 300.0);
         AddBox(doc, "Floor", Vector(4000, 2, 4000), Vector(0, -1, 2000));
       }},
      {"flats alone", [](BaseDocument* doc) { Flats(doc, 0.0); }},
      {"opening", WallWithAnOpening},
      {"corner", RoomCorner},
      {"deep corner", DeepCorner},
      // The demo's Front Centre hung upside down (banked 180 degrees), its lens shift -0.2
      // of its width: the picture moves 1.04 m up the wall, its top 0.90 m over the wall's.
      {"upside down",
       [](BaseDocument* doc) {
         BaseObject* centre = Find(doc, "Front Centre");
         ASSERT_NE(centre, nullptr);
         centre->GetDataInstance()->SetBool(PROJ_FREE_TARGET, true);
         centre->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, -0.2);
         Matrix m = HPBToMatrix(Vector(0.0, 0.0, M_PI));
         m.off = centre->GetMl().off;
         centre->SetMl(m);
       }},
      // Eight boards side by side 3 m before the lens, 0.25 m wide, across the whole
      // picture (1.875 m wide there): every one of them takes a part.
      {"crowd",
       [](BaseDocument* doc) {
         Bare(doc);
         for (int k = 0; k < 8; ++k)
           AddBox(doc, ("Board " + std::to_string(k + 1)).c_str(), Vector(25, 400, 5),
                  Vector(-100.0 + 25.0 * k + 12.5, 240, 768 + 300 + 2.5));
       }},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double picture = 520.0 * 292.5;
  const auto percent = [&](double cm2) { return 100.0 * cm2 / picture; };
  const auto verdict = [&](const char* scene) { return runs[scene].setups["P1 Front Centre"]; };
  // Each share said within 1 of its figure by hand, with its distance where one is said.
  const auto expectShares = [&](const char* scene, const std::map<std::string, std::pair<double, std::string>>& hand) {
    SCOPED_TRACE(scene);
    const std::string v = verdict(scene);
    const std::map<std::string, SaidShare> said = SharesSaid(v);
    for (const auto& [name, figure] : hand) {
      const auto it = said.find(name);
      ASSERT_NE(it, said.end()) << name << " in " << v;
      EXPECT_NEAR(it->second.percent, figure.first, 1.0) << name << " in " << v;
      EXPECT_EQ(it->second.distance, figure.second) << name << " in " << v;
    }
    EXPECT_EQ(said.size(), hand.size()) << v;
  };

  // The flats take the picture at its throw: the outer two 1.00 m of its width each, the
  // inner three 1.04 m, each 2.60 m of its 2.925 m height. Through the four gaps and over
  // and under them, 12.48 % passes on to the back wall 9.32 m from the lens; the picture's
  // top and bottom run 16.25 cm past the flats. No flat stands in the beam.
  const double outer = percent(100.0 * 260.0), inner = percent(104.0 * 260.0);
  const std::string runOff = "the image runs off \"Flat [1-5]\", \"Flat [1-5]\", \"Flat [1-5]\", \"Flat [1-5]\" and \"Flat "
                             "[1-5]\" by 0.16 m at its top edge, 0.16 m at its bottom edge, measured in the surface's "
                             "plane; ";
  EXPECT_TRUE(std::regex_search(verdict("flats"), std::regex("^does not hold: " + runOff))) << verdict("flats");
  expectShares("flats", {{"Flat 1", {outer, ""}},
                         {"Flat 2", {inner, ""}},
                         {"Flat 3", {inner, ""}},
                         {"Flat 4", {inner, ""}},
                         {"Flat 5", {outer, ""}},
                         {"Back Wall", {100.0 - 2.0 * outer - 3.0 * inner, "9.32 m"}}});
  EXPECT_EQ(verdict("flats").find("stands in the beam"), std::string::npos) << verdict("flats");
  // Two of them 10 cm farther back: each flat's distance said, the back wall's too.
  {
    const std::map<std::string, SaidShare> said = SharesSaid(verdict("staggered"));
    // A ray through a gap meets the flat's side a few cm farther.
    for (const char* flat : {"Flat 1", "Flat 3", "Flat 5"})
      EXPECT_EQ(said.at(flat).distance.rfind("8.32", 0), 0u) << flat << " in " << verdict("staggered");
    for (const char* flat : {"Flat 2", "Flat 4"})
      EXPECT_EQ(said.at(flat).distance.rfind("8.42", 0), 0u) << flat << " in " << verdict("staggered");
    EXPECT_EQ(said.at("Back Wall").distance, "9.32 m") << verdict("staggered");
    EXPECT_EQ(verdict("staggered").find("stands in the beam"), std::string::npos) << verdict("staggered");
  }
  // Two of them 7 cm farther back, under 1 % of the distance: flush as a designer reads
  // them, whatever scale the venue is drawn at, so no flat's distance is said.
  for (const auto& [flat, said] : SharesSaid(verdict("nearly flush")))
    EXPECT_TRUE(flat == "Back Wall" || said.distance.empty()) << flat << " in " << verdict("nearly flush");
  // A back wall 3 m wide: it takes what passes within x +-1.50 m at z 17 m, +-1.339 m of
  // the picture at its throw: the strips over and under the flats that wide and the two
  // inner gaps. The rest of the strips and the outer gaps meet nothing.
  {
    const double wall = percent(2.0 * 133.9 * 2.0 * 16.25 + 2.0 * 2.0 * 260.0);
    const std::map<std::string, SaidShare> said = SharesSaid(verdict("narrow"));
    for (const char* flat : {"Flat 1", "Flat 5"}) EXPECT_NEAR(said.at(flat).percent, outer, 1.0) << verdict("narrow");
    for (const char* flat : {"Flat 2", "Flat 3", "Flat 4"}) EXPECT_NEAR(said.at(flat).percent, inner, 1.0) << verdict("narrow");
    EXPECT_NEAR(said.at("Back Wall").percent, wall, 1.0) << verdict("narrow");
    EXPECT_EQ(said.at("Back Wall").distance, "9.32 m") << verdict("narrow");
    // What passes under the flats and beside the back wall lands on the floor, far off.
    ASSERT_TRUE(said.count("Floor")) << verdict("narrow");
    EXPECT_FALSE(said.at("Floor").distance.empty()) << verdict("narrow");
    EXPECT_EQ(verdict("narrow").find("smaller objects"), std::string::npos) << verdict("narrow");
    EXPECT_TRUE(std::regex_search(verdict("narrow"), std::regex("^does not hold: " + runOff))) << verdict("narrow");
    const std::vector<int> parts = PercentsSaid(verdict("narrow"));
    EXPECT_EQ(std::accumulate(parts.begin(), parts.end(), 0), 100) << verdict("narrow");
    EXPECT_NE(verdict("narrow").find("% on no surface"), std::string::npos) << verdict("narrow");
  }
  // Without the back wall, the picture runs off only at its top and bottom: its sides lie
  // on the outer flats.
  {
    EXPECT_TRUE(std::regex_search(verdict("flats alone"), std::regex("^does not hold: " + runOff))) << verdict("flats alone");
    expectShares("flats alone", {{"Flat 1", {outer, ""}},
                                 {"Flat 2", {inner, ""}},
                                 {"Flat 3", {inner, ""}},
                                 {"Flat 4", {inner, ""}},
                                 {"Flat 5", {outer, ""}}});
  }
  // The wall takes the picture at its throw but for the window's 1.20 x 1.80 m, through
  // which 14.2 % lands on the corridor's wall 10.32 m from the lens. Nothing runs off.
  {
    const double window = percent(120.0 * 180.0);
    ExpectFigures(runs, {"opening", "P1 Front Centre",
                         R"(^does not hold: ([0-9]+) % of the picture lands on "Wall", ([0-9]+) % on "Corridor" )"
                         R"(10.32 m from the lens$)",
                         {{100.0 - window, 1.0}, {window, 1.0}}});
  }
  // Across the corner: "Front" left of the corner's ray, 51.8 %, from the picture's left
  // edge (1.65 degrees right of the hall's axis, 7.62 m along the lens's axis) to the
  // corner (8.47 m); "Right" the rest, from its right edge (36.35 degrees, 4.81 m away,
  // 4.59 m along the axis) to the corner. Front meets the picture 19 degrees from square,
  // as far as the axis is turned; Right, square to Front, the other 71.
  {
    const double front = 100.0 * (260.0 + 832.0 * std::tan(0.65 * M_PI / 180.0)) / 520.0;
    ExpectFigures(runs, {"corner", "P1 Front Centre",
                         R"(^does not hold: ([0-9]+) % of the picture lands on "Front" ([0-9.]+) to ([0-9.]+) m from )"
                         R"(the lens, ([0-9]+) % on "Right" ([0-9.]+) to ([0-9.]+) m; the )"
                         R"(picture meets "Front" ([0-9]+) degrees from square: it lands keystoned; the picture meets )"
                         R"("Right" ([0-9]+) degrees from square: it lands keystoned$)",
                         {{front, 1.0},
                          {7.62, 0.011},
                          {8.47, 0.011},
                          {100.0 - front, 1.0},
                          {4.59, 0.011},
                          {8.47, 0.011},
                          {19.0, 0.0},
                          {71.0, 0.0}}});
  }
  // Into a corner deeper than the throw: left of the ray through the corner (0.10 of the
  // throw right of the axis, 0.832 m of the picture's 2.60 m half width) the picture lands
  // on "Far" 10 m away; right of it on "Side", from the corner to 3.20 m along the axis at
  // its right edge (1 m at 0.3125 of the throw across), through the throw. Each is said
  // with all it takes, the two adding to the whole.
  {
    const double far = 100.0 * (260.0 + 83.2) / 520.0;
    ExpectFigures(runs, {"deep corner", "P1 Front Centre",
                         R"(^does not hold: the picture lands on "Far" ([0-9.]+) m from the lens \(([0-9]+) % of the )"
                         R"(picture\), on "Side" ([0-9.]+) to ([0-9.]+) m \(([0-9]+) %\), not at its throw of 8.32 m)",
                         {{10.0, 0.006}, {far, 1.0}, {3.20, 0.011}, {10.0, 0.011}, {100.0 - far, 1.0}}});
  }
  // Hung upside down, the picture's top in the room is its image's bottom: the edge over
  // the wall's top is its top edge. 0.9025 / 2.925 of it passes over the wall.
  ExpectFigures(runs, {"upside down", "P2 Front Centre",
                       R"(^does not hold: the image runs off "Front Wall" by ([0-9.]+) m at its top edge, measured in )"
                       R"(the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % on no surface$)",
                       {{0.90, 0.006}, {100.0 - 100.0 * 90.25 / 292.5, 1.0}, {100.0 * 90.25 / 292.5, 1.0}}});
  // A crowd of boards meeting flush is one part, said as a long list is: five named in the
  // document's order, the rest counted.
  EXPECT_EQ(verdict("crowd"), "does not hold: the picture lands on \"Board 1\", \"Board 2\", \"Board 3\", \"Board 4\", "
                              "\"Board 5\" and 3 more objects 3.00 m from the lens, not at its throw of 8.32 m");
  // A picture not whole on its surface is marked planned in the summary's line; the
  // placement row marks its lux so too.
  EXPECT_NE(LineOf(runs["opening"].summary, "  P1 Front Centre: ").find("; planned: throw"), std::string::npos)
      << runs["opening"].summary;
  EXPECT_TRUE(std::regex_search(TableRow(runs["opening"].pdfLayout, "Placement", "P1"), std::regex("~[0-9]+ .*planned")))
      << TableRow(runs["opening"].pdfLayout, "Placement", "P1");
  // The report's placement row names the surfaces the sentence names.
  EXPECT_NE(TableRow(runs["opening"].pdfLayout, "Placement", "P1").find("Wall"), std::string::npos)
      << TableRow(runs["opening"].pdfLayout, "Placement", "P1");
  EXPECT_EQ(TableRow(runs["opening"].pdfLayout, "Placement", "P1").find("Corridor"), std::string::npos)
      << TableRow(runs["opening"].pdfLayout, "Placement", "P1");
  for (const char* flat : {"Flat 1", "Flat 3", "Flat 5"})
    EXPECT_NE(TableRow(runs["flats"].pdfLayout, "Placement", "P1").find(flat), std::string::npos)
        << TableRow(runs["flats"].pdfLayout, "Placement", "P1");
  for (const auto& [name, run] : runs)
    for (const auto& [projector, v] : run.setups)
      if (v != "holds") {
        EXPECT_NE(run.pdf.find(Collapsed(projector + ": " + v)), std::string::npos) << name << ": " << v;
      }
}

}  // namespace

namespace {

// A screen concave to the lens, a circle of 12 m about a vertical 2.50 m right of Front
// Centre's lens and 2.00 m behind it, 40 quads from 40 degrees left to 40 degrees right,
// 4.60 m tall (y -0.60 to 4.00 m); Front Centre turned 12 degrees to the left.
constexpr double kConcaveR = 1200.0;
const Vector kConcaveCentre(250.0, 0.0, 568.0);
void ConcaveScreen(BaseDocument* doc) {
  Bare(doc);
  std::vector<Vector> points;
  std::vector<CPolygon> quads;
  for (int k = 0; k <= 40; ++k) {
    const double a = (-40.0 + 2.0 * k) * M_PI / 180.0;
    points.emplace_back(kConcaveCentre.x + kConcaveR * std::sin(a), -60.0, kConcaveCentre.z + kConcaveR * std::cos(a));
    points.emplace_back(kConcaveCentre.x + kConcaveR * std::sin(a), 400.0, kConcaveCentre.z + kConcaveR * std::cos(a));
    if (k > 0) quads.emplace_back(2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k);
  }
  AddMesh(doc, "Screen", points, quads);
  Turn(Find(doc, "Front Centre"), 12.0, 0.0);
}

// The demo's front wall in 56 x 16 quads, each inner point up to 3 cm off its plane, with
// a niche 0.20 m deep where x -0.75 to 0.75 m and y 1.90 to 2.90 m.
void WallWithANiche(BaseDocument* doc) {
  ShapeFrontWall(doc, 56, 16, [](double x, double y) {
    const bool niche = x >= -75.0 && x <= 75.0 && y >= 190.0 && y <= 290.0;
    const double i = (x + 700.0) / 25.0, j = y / 25.0;
    return (niche ? 20.0 : 0.0) + 3.0 * std::sin(i * 12.9898 + j * 78.233);
  });
}

// A convex column, radius 5 m about a vertical 13.32 m ahead of Front Centre's lens (its
// front 8.32 m away), 72 facets, one centred on the lens's axis, 6 m tall; or another of
// radius r, its front as far.
constexpr double kColumnR = 500.0;
void Column(BaseDocument* doc, double r = kColumnR) {
  Bare(doc);
  std::vector<Vector> points;
  std::vector<CPolygon> quads;
  for (int k = 0; k <= 72; ++k) {
    const double a = (-180.0 + 2.5 + 5.0 * k) * M_PI / 180.0;
    points.emplace_back(r * std::sin(a), 0.0, 768.0 + 832.0 + r - r * std::cos(a));
    points.emplace_back(r * std::sin(a), 600.0, 768.0 + 832.0 + r - r * std::cos(a));
    if (k > 0) quads.emplace_back(2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k);
  }
  AddMesh(doc, "Column", points, quads);
}

TEST_F(SetupCheckProgram, RunOffAndAnglesAreReadWhereThePictureLands) {
  const Variant scenes[] = {{"concave", ConcaveScreen},
                            {"niche", WallWithANiche},
                            {"column", [](BaseDocument* doc) { Column(doc); }},
                            {"narrow column", [](BaseDocument* doc) { Column(doc, 100.0); }}};
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double deg = M_PI / 180.0, halfAngle = std::atan(260.0 / 832.0);
  // The concave screen: a ray `left` radians left of the hall's axis meets the circle t
  // along it; the screen's normal there against the picture's axis (12 degrees left).
  const auto meet = [&](double left) {
    const double dx = -std::sin(left), dz = std::cos(left);
    const double cx = 0.0 - kConcaveCentre.x, cz = 768.0 - kConcaveCentre.z;
    const double b = cx * dx + cz * dz, c = cx * cx + cz * cz - kConcaveR * kConcaveR;
    const double t = -b + std::sqrt(b * b - c);
    const double px = cx + t * dx, pz = cz + t * dz;
    const double angle = std::acos((px * -std::sin(12.0 * deg) + pz * std::cos(12.0 * deg)) / kConcaveR) / deg;
    return std::pair<double, double>(t * std::cos(halfAngle), angle);
  };
  // Its left edge meets the screen 8.56 m along the axis, 23.1 degrees from square; its
  // right edge 9.49 m along, 4.5 degrees: the whole of both edges lands on it. Only its
  // top runs over the screen's top, where the right edge stands 4.00 - (2.40 + 1.4625 x
  // 9.49 / 8.32) m over it. Nothing runs off at its sides.
  {
    const auto [nearCm, leftDeg] = meet(12.0 * deg + halfAngle);
    const auto [farCm, rightDeg] = meet(12.0 * deg - halfAngle);
    ExpectFigures(runs, {"concave", "P1 Front Centre",
                         R"(^does not hold: the picture lands on "Screen" ([0-9.]+) to [0-9.]+ m from the lens, not at its )"
                         R"(throw of 8.32 m; the image runs off "Screen" by ([0-9.]+) m at its top edge, measured in the )"
                         R"(surface's plane; [0-9a-z ]+ % of the picture lands on it, [0-9a-z ]+ % on no surface; the )"
                         R"(picture meets "Screen" on a curve: ([0-9]+) degrees from square at its left edge and ([0-9]+) )"
                         R"(degrees at its right edge$)",
                         {{nearCm / 100.0, 0.011},
                          {(240.0 + 146.25 * farCm / 832.0 - 400.0) / 100.0, 0.011},
                          {leftDeg, 1.0},
                          {rightDeg, 1.0}}});
  }
  // A niche 0.20 m deep in a wall uneven by 3 cm: every picture holds, Front Centre's
  // across the niche and Front Left's a metre from it.
  for (const auto& [projector, v] : runs["niche"].setups) EXPECT_EQ(v, "holds") << projector << "\n" << runs["niche"].summary;
  // The column turns across the picture's width, square at its middle: at either edge the
  // ray (17.35 degrees off the axis) meets it 35.3 degrees from square, on the facet
  // turned 35 degrees. Along its height it does not turn: no curve across it is said.
  {
    const double d = 832.0 + kColumnR, s = d * std::sin(halfAngle);
    const double t = d * std::cos(halfAngle) - std::sqrt(kColumnR * kColumnR - s * s);
    const double edge = std::asin(t * std::sin(halfAngle) / kColumnR) / deg;
    ExpectFigures(runs, {"column", "P1 Front Centre",
                         R"(^does not hold: the picture meets "Column" on a curve: ([0-9]+) degrees from square at its )"
                         R"(left edge and ([0-9]+) degrees at its right edge$)",
                         {{edge, 3.0}, {edge, 3.0}}});
  }
  // A column of 1 m, narrower than the picture: its sides, where the rays touch it (1 /
  // 9.32 of the way round), lie 0.8979 m either side of the picture's middle at its throw.
  // The light passing them meets nothing, and the column's sides there are met edge-on:
  // the picture runs off 1.702 m of its width at each side, measured across it.
  {
    const double side = 832.0 * std::tan(std::asin(100.0 / 932.0));
    ExpectFigures(runs, {"narrow column", "P1 Front Centre",
                         R"(^does not hold: the image runs off "Column" by ([0-9.]+) m of the picture's width at its )"
                         R"(left edge, ([0-9.]+) m of the picture's width at its right edge; ([0-9]+) % of the picture )"
                         R"(lands on it, ([0-9]+) % on no surface)",
                         {{(260.0 - side) / 100.0, 0.011}, {(260.0 - side) / 100.0, 0.011}, {100.0 * side / 260.0, 1.0}, {100.0 - 100.0 * side / 260.0, 1.0}}});
  }
}


// A ball of radius 1.20 m, 48 facets round and 24 from pole to pole, its front at Front
// Centre's throw on the lens's axis, lifted `up` cm.
void Ball(BaseDocument* doc, double up) {
  Bare(doc);
  constexpr int kAround = 48, kRings = 24;
  constexpr double r = 120.0;
  const Vector centre(0.0, 240.0 + up, 768.0 + 832.0 + r);
  std::vector<Vector> points;
  for (int i = 0; i <= kRings; ++i)
    for (int k = 0; k < kAround; ++k) {
      const double t = M_PI * i / kRings, a = 2.0 * M_PI * k / kAround;
      points.push_back(centre + Vector(std::sin(t) * std::sin(a), std::cos(t), -std::sin(t) * std::cos(a)) * r);
    }
  std::vector<CPolygon> quads;
  for (int i = 0; i < kRings; ++i)
    for (int k = 0; k < kAround; ++k) {
      const int a = i * kAround + k, b = i * kAround + (k + 1) % kAround;
      quads.emplace_back(a, b, b + kAround, a + kAround);
    }
  AddMesh(doc, "Ball", points, quads);
}

// A ball narrower than the picture (its outline 1.06 m about the picture's middle) runs off
// across the picture at the left and right edges, as far as where its outline turns from
// the rows. Slid up along those edges by parts of the rows' spacing (9.14 cm at the throw),
// its outline meets the rows elsewhere between them; how far it runs off does not move.
TEST_F(SetupCheckProgram, RunOffAcrossABallDoesNotMoveAsTheBallSlidesAlongTheEdge) {
  constexpr double kRowsCm = 292.5 / 32.0;
  std::vector<std::string> names;
  std::vector<Variant> scenes;
  for (int k = 0; k < 5; ++k) names.push_back("ball up " + std::to_string(k) + " fifths of a row");
  for (int k = 0; k < 5; ++k)
    scenes.push_back({names[size_t(k)].c_str(), [k](BaseDocument* doc) { Ball(doc, kRowsCm * k / 5.0); }});
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const std::regex sides(R"(runs off "Ball" by ([0-9.]+) m of the picture's width at its left edge, ([0-9.]+) m of )"
                         R"(the picture's width at its right edge)");
  std::optional<std::pair<double, double>> first;
  for (const std::string& name : names) {
    const std::string& verdict = runs[name].setups["P1 Front Centre"];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(verdict, m, sides)) << name << ": " << verdict;
    const std::pair<double, double> said(std::stod(m[1]), std::stod(m[2]));
    if (!first) first = said;
    // The printed centimetre either side, and one more for reading between the rows.
    EXPECT_NEAR(said.first, first->first, 0.02) << name << ": " << verdict;
    EXPECT_NEAR(said.second, first->second, 0.02) << name << ": " << verdict;
  }
}

}  // namespace

namespace {

// One quad, its corners given in world space.
void AddQuad(BaseDocument* doc, const char* name, const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
  AddMesh(doc, name, {a, b, c, d}, {CPolygon(0, 1, 2, 3)});
}

// Two boards meeting at the throw across Front Centre's picture: "Left" square to it,
// x -6 to 0 m, and "Right" from there turned `deg` towards the lens; both 15 m high.
void Fold(BaseDocument* doc, double deg) {
  Bare(doc);
  const double c = 600.0 * std::cos(deg * M_PI / 180.0), s = 600.0 * std::sin(deg * M_PI / 180.0);
  AddQuad(doc, "Left", Vector(-600, -500, 1600), Vector(0, -500, 1600), Vector(0, 1000, 1600), Vector(-600, 1000, 1600));
  AddQuad(doc, "Right", Vector(0, -500, 1600), Vector(c, -500, 1600 - s), Vector(c, 1000, 1600 - s), Vector(0, 1000, 1600));
}


// Each rule of the survey with a scene it decides, worked by hand. Front Centre's lens
// stands at (0, 2.40, 7.68) m and throws a 5.20 x 2.925 m picture 8.32 m along +z; where
// the hall's walls and the other projectors are taken away, it is P1.
TEST_F(SetupCheckProgram, EachRuleOfTheSurveyHasARowThatFailsWithoutIt) {
  const Variant scenes[] = {
      // Nothing at the throw: a 1 m crate, its face 7.00 m from the lens, before a wall at 12 m.
      {"crate",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Back", Vector(3000, 1000, 10), Vector(0, 240, 768 + 1205));
         AddBox(doc, "Crate", Vector(100, 100, 50), Vector(0, 240, 768 + 725));
       }},
      // Nothing at the throw: a board slanting from the picture's left edge 4.00 m along the
      // axis to its middle 7.50 m along, and a wall at 10 m on its right half.
      {"slant",
       [](BaseDocument* doc) {
         Bare(doc);
         AddQuad(doc, "Slant", Vector(-125, -500, 768 + 400), Vector(0, -500, 768 + 750), Vector(0, 1000, 768 + 750),
                 Vector(-125, 1000, 768 + 400));
         AddBox(doc, "Far", Vector(600, 1000, 10), Vector(300, 240, 768 + 1005));
       }},
      // A wall at the throw on the picture's left half; on its right half a step 46 cm
      // nearer, out of the throw's band (5 %, 41.6 cm), nothing behind it.
      {"step",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Front", Vector(800, 1000, 10), Vector(-400, 240, 1605));
         AddBox(doc, "Step", Vector(600, 1000, 10), Vector(300, 240, 1559));
       }},
      {"fold 45", [](BaseDocument* doc) { Fold(doc, 45.0); }},
      {"fold 20", [](BaseDocument* doc) { Fold(doc, 20.0); }},
      // A wall at the throw with an opening x 0.20 to 2.40 m, y 2.50 to 3.80 m, and behind it
      // a board turned 40 degrees from the wall, hinged 5 cm behind the opening's left side.
      {"board",
       [](BaseDocument* doc) {
         Bare(doc);
         HoledWall(doc, 20.0, 240.0, 250.0, 380.0);
         const double c = 390.0 * std::cos(40.0 * M_PI / 180.0), s = 390.0 * std::sin(40.0 * M_PI / 180.0);
         AddQuad(doc, "Board", Vector(20, 245, 1605), Vector(20 + c, 245, 1605 + s), Vector(20 + c, 440, 1605 + s),
                 Vector(20, 440, 1605));
       }},
      // A screen at the throw whose corner by the picture's top right corner is cut along
      // x + y = 6.3625 m: 10 cm of the picture's top and right edges pass it.
      {"bevel",
       [](BaseDocument* doc) {
         Bare(doc);
         AddMesh(doc, "Screen",
                 {Vector(-400, 0, 1600), Vector(400, 0, 1600), Vector(400, 236.25, 1600), Vector(-400, 236.25, 1600),
                  Vector(136.25, 500, 1600), Vector(-400, 500, 1600)},
                 {CPolygon(0, 1, 2, 3), CPolygon(3, 2, 4, 5)});
       }},
      // A wall at the throw with a door 1.20 m wide and 1.50 m high from its foot, across
      // the picture's bottom edge (0.9375 m up), a corridor's wall 2 m behind it.
      {"door",
       [](BaseDocument* doc) {
         Bare(doc);
         HoledWall(doc, -60.0, 60.0, 0.0, 150.0);
         AddBox(doc, "Corridor", Vector(600, 400, 10), Vector(0, 200, 1805));
       }},
      // The same door with nothing behind it.
      {"door to nowhere",
       [](BaseDocument* doc) {
         Bare(doc);
         HoledWall(doc, -60.0, 60.0, 0.0, 150.0);
       }},
      // A window 1.00 x 0.50 m holding the picture's top right corner, the wall going on
      // above and right of it, with nothing behind (the wall whole, and cut through the
      // window into two sheets), and with a corridor's wall 2 m behind.
      {"corner window",
       [](BaseDocument* doc) {
         Bare(doc);
         HoledWall(doc, 200.0, 300.0, 340.0, 390.0);
       }},
      {"corner window, two sheets",
       [](BaseDocument* doc) {
         Bare(doc);
         HoledWall(doc, 200.0, 300.0, 340.0, 390.0, 250.0);
       }},
      {"corner window, corridor",
       [](BaseDocument* doc) {
         Bare(doc);
         HoledWall(doc, 200.0, 300.0, 340.0, 390.0);
         AddBox(doc, "Corridor", Vector(600, 600, 10), Vector(250, 300, 1805));
       }},
      // The demo's Front Centre banked 150 degrees, its picture's up 60 degrees below level,
      // its lens shift -0.2 of its width.
      {"tilted",
       [](BaseDocument* doc) {
         BaseObject* centre = Find(doc, "Front Centre");
         ASSERT_NE(centre, nullptr);
         centre->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, -0.2);
         Turn(centre, 0.0, 0.0, 150.0);
       }},
      // The demo's Front Centre on its side, banked a quarter turn either way: a portrait
      // picture 2.925 m wide and 5.20 m high.
      {"on its side", [](BaseDocument* doc) { Turn(Find(doc, "Front Centre"), 0.0, 0.0, 90.0); }},
      {"on its other side", [](BaseDocument* doc) { Turn(Find(doc, "Front Centre"), 0.0, 0.0, -90.0); }},
      // A 1 x 1 m panel hung 10 cm before the demo's front wall, its face 12 cm before it.
      {"panel", [](BaseDocument* doc) { AddBox(doc, "Panel", Vector(100, 100, 2), Vector(0, 240, 1589)); }},
      // The curved screen round the lens's vertical, its top 3.50 m up; Front Centre banked
      // 25 degrees, so that the screen's top crosses the picture's rows.
      {"curve top",
       [](BaseDocument* doc) {
         Bare(doc);
         CurvedScreenTo(doc, 350.0, "Screen");
         Turn(Find(doc, "Front Centre"), 0.0, 0.0, -25.0);
       }},
      // The front wall as two sheets meeting flush at x = 0.
      {"sheets",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Wall left", Vector(700, 1000, 10), Vector(-350, 240, 1605));
         AddBox(doc, "Wall right", Vector(700, 1000, 10), Vector(350, 240, 1605));
       }},
      // A screen of two sheets meeting flush at x = -1 m, from -2 to 2 m at the throw: the
      // picture (-2.60 to 2.60 m) runs off both; the second in the document takes the more.
      {"narrow sheets",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Sheet left", Vector(100, 1000, 10), Vector(-150, 240, 1605));
         AddBox(doc, "Sheet right", Vector(300, 1000, 10), Vector(50, 240, 1605));
       }},
      // The front wall as one box of two objects meeting flush at x = 1 m: "Wall" its front's
      // left part, "Wall part" the rest of its faces, the back among them, so the rays on
      // "Wall" go on to "Wall part" 10 cm behind.
      {"split box",
       [](BaseDocument* doc) {
         Bare(doc);
         AddCutSlab(doc, 100, 1600, 10);
       }},
      // The crate as two boxes meeting flush at x = 0.10 m, the wall behind as two sheets
      // meeting flush at x = -1 m.
      {"crate in parts",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Back left", Vector(1400, 1000, 10), Vector(-800, 240, 768 + 1205));
         AddBox(doc, "Back right", Vector(1600, 1000, 10), Vector(700, 240, 768 + 1205));
         AddBox(doc, "Crate", Vector(60, 100, 50), Vector(-20, 240, 768 + 725));
         AddBox(doc, "Crate side", Vector(40, 100, 50), Vector(30, 240, 768 + 725));
       }},
      // A board standing from the picture's left edge 8.00 m along the axis, in the
      // throw's band, to 15 m beyond its right edge, turned 43.03 degrees from square, cut
      // in two meeting flush across the picture's middle.
      {"board in parts",
       [](BaseDocument* doc) {
         Bare(doc);
         AddQuad(doc, "Board", Vector(-250, 240, 768 + 800), Vector(500, 240, 768 + 1500), Vector(500, 1000, 768 + 1500),
                 Vector(-250, 1000, 768 + 800));
         AddQuad(doc, "Board low", Vector(-250, -500, 768 + 800), Vector(500, -500, 768 + 1500),
                 Vector(500, 240, 768 + 1500), Vector(-250, 240, 768 + 800));
       }},
      // A sheet turned 60 degrees from the wall, crossing it at the throw 40 cm left of
      // the axis: nearer than the wall on the picture's left, behind it on its right.
      {"through",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Wall", Vector(3000, 1000, 10), Vector(0, 240, 1605));
         const double c = 400.0, s = 400.0 * std::sqrt(3.0);
         AddQuad(doc, "Sheet", Vector(-40 - c, -500, 1600 - s), Vector(-40 + c, -500, 1600 + s),
                 Vector(-40 + c, 1000, 1600 + s), Vector(-40 - c, 1000, 1600 - s));
       }},
      // A 2 m screen at the throw, the picture 5.20 m wide across it, and a wall at 12 m
      // behind taking the rest.
      {"spill",
       [](BaseDocument* doc) {
         Bare(doc);
         AddBox(doc, "Screen", Vector(200, 1000, 10), Vector(0, 240, 1605));
         AddBox(doc, "Far", Vector(3000, 1000, 10), Vector(0, 240, 768 + 1205));
       }},
      // Two sheets in an X, each turned 30 degrees from square, crossing at the throw 30 cm
      // left of the axis; nothing behind them.
      {"x",
       [](BaseDocument* doc) {
         Bare(doc);
         const double c = 400.0 * std::sqrt(3.0) / 2.0, s = 200.0;
         AddQuad(doc, "A", Vector(-30 - c, -500, 1600 - s), Vector(-30 + c, -500, 1600 + s), Vector(-30 + c, 1000, 1600 + s),
                 Vector(-30 - c, 1000, 1600 - s));
         AddQuad(doc, "B", Vector(-30 - c, -500, 1600 + s), Vector(-30 + c, -500, 1600 - s), Vector(-30 + c, 1000, 1600 - s),
                 Vector(-30 - c, 1000, 1600 + s));
       }},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double picture = 520.0 * 292.5, deg = M_PI / 180.0;
  const auto share = [&](double cm2) { return std::pair<double, double>(100.0 * cm2 / picture, 1.0); };
  const auto m = [](double cm) { return std::pair<double, double>(cm / 100.0, 0.006); };
  const auto degrees = [](double d) { return std::pair<double, double>(d, 0.51); };
  // Where the picture's left and right edges (0.3125 of the throw off the axis) meet a
  // board turned `d` degrees towards the lens from the throw at the axis: along it s =
  // 2.60 / (cos d + 0.3125 sin d), s sin d nearer.
  // The banked picture's top corner: its place in the picture, and how far over the curved
  // screen's top (3.50 m) its ray meets the screen.
  const double cornerX = 260.0 * std::cos(25.0 * deg) - 146.25 * std::sin(25.0 * deg);
  const double cornerY = 260.0 * std::sin(25.0 * deg) + 146.25 * std::cos(25.0 * deg);
  const double upOver = 240.0 + cornerY * kCurveRadius / std::hypot(cornerX, kCurveRadius) - 350.0;
  const auto foldNear = [&](double d) { return 832.0 - 260.0 * std::sin(d * deg) / (std::cos(d * deg) + 0.3125 * std::sin(d * deg)); };
  const char* const kOnItsSide =
      R"(^does not hold: the image runs off "Front Wall" and "Floor" by ([0-9.]+) m at its top edge, measured in the )"
      R"(surface's plane; ([0-9]+) % of the picture lands on "Front Wall" 8.32 m from the lens, ([0-9]+) % on "Floor" )"
      R"(([0-9.]+) to 8.32 m, ([0-9]+) % on no surface)";
  const std::vector<std::pair<double, double>> onItsSide = {
      m(100.0), share(292.5 * 400.0), share(292.5 * 20.0), {8.32 * 240.0 / 260.0, 0.011}, share(292.5 * 100.0)};
  const Figures rows[] = {
      // The band nearest the throw is reached by an object standing before nothing: the
      // crate stands before the wall, which takes the picture at 12 m; the crate (1 m at
      // 7 m, 1.1886 m at the throw) stands in its beam, its shadow 1.714 m square on it.
      {"crate", "P1 Front Centre",
       R"(^does not hold: the picture lands on "Back" ([0-9.]+) m from the lens, not at its throw of 8.32 m; "Crate" )"
       R"(stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of "Back"\) lies in its shadow$)",
       {m(1200.0), {100.0 * 118.86 * 118.86 / picture, 1.5}, {171.43 * 171.43 * 1e-4, 0.011}}},
      // An object short of the throw takes the band at its far point: the slant's 7.50 m
      // is nearer the throw (by 8.32 / 7.50) than the wall's 10 m; its near point 4.00 m
      // is not. It meets the picture atan(3.50 / 1.25) = 70.3 degrees from square.
      {"slant", "P1 Front Centre",
       R"(^does not hold: the picture lands on "Slant" ([0-9.]+) to ([0-9.]+) m from the lens, not at its throw of )"
       R"(8.32 m; ([0-9]+) % of the picture lands on "Slant", ([0-9]+) % on "Far" ([0-9.]+) m from the lens; the )"
       R"(picture meets "Slant" ([0-9]+) degrees from square: it lands keystoned$)",
       {m(400.0), m(750.0), share(0.5 * picture), share(0.5 * picture), m(1000.0), degrees(std::atan(350.0 / 125.0) / deg)}},
      // Two objects join where their points either side of the seam lie within 5 cm: the
      // step's edge lies 46 cm before the wall's, so it is no part of the wall's surface
      // and gives it no angle.
      {"step", "P1 Front Centre",
       R"(^does not hold: the picture lands on "Step" ([0-9.]+) m from the lens, not at its throw of 8.32 m; ([0-9]+) % )"
       R"(of the picture lands on "Front", ([0-9]+) % on "Step"$)",
       {m(786.0), share(0.5 * picture), share(0.5 * picture)}},
      // Boards that meet turned more than 30 degrees are two surfaces, each met at its own
      // angle (of equal shares, the one first in the document named first); turned less,
      // one surface turning across the picture, its share not split.
      {"fold 45", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Left" ([0-9.]+) m from the lens, ([0-9]+) % on "Right" )"
       R"(([0-9.]+) to ([0-9.]+) m; the picture meets "Right" ([0-9]+) degrees from square: it lands keystoned$)",
       {share(0.5 * picture), m(832.0), share(0.5 * picture), m(foldNear(45.0)), m(832.0), degrees(45.0)}},
      {"fold 20", "P1 Front Centre",
       R"(^does not hold: the picture meets "[LR][a-z]+" on a curve: ([0-9]+) degrees from square at its left edge )"
       R"(and ([0-9]+) degrees at its right edge$)",
       {degrees(0.0), degrees(20.0)}},
      // A surface facing another way is said with its own angle where it takes 15 % of the
      // picture: the board seen through the opening, 2.20 x 1.30 m of it, 18.8 %, at no
      // edge's middle.
      {"board", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall" 8.32 m from the lens, ([0-9]+) % on "Board" )"
       R"(([0-9.]+) to [0-9.]+ m; the picture meets "Board" ([0-9]+) degrees from square: it lands keystoned$)",
       {share(picture - 220.0 * 130.0), share(220.0 * 130.0), {8.37, 0.011}, degrees(40.0)}},
      // A corner of the picture whose neighbour along an edge lands leaves across the other
      // edge there: the cut corner runs off 10 / sqrt 2 cm at the right edge alone.
      {"bevel", "P1 Front Centre",
       R"(^does not hold: the image runs off "Screen" by ([0-9.]+) m at its right edge, measured in the surface's )"
       R"(plane; over 99 % of the picture lands on it, under 1 % on no surface$)",
       {m(10.0 / std::sqrt(2.0))}},
      // Light through a door between edge samples that land on the wall lands beyond, said
      // with its share, 1.20 x (1.50 - 0.9375) m: no run-off at the bottom edge.
      {"door", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall", ([0-9]+) % on "Corridor" 10.32 m from the lens$)",
       {share(picture - 120.0 * 56.25), share(120.0 * 56.25)}},
      // Light through the door leaves the wall within its outline whatever lies behind: with
      // nothing there, it lands on no surface and still runs off at no edge.
      {"door to nowhere", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall", ([0-9]+) % on no surface$)",
       {share(picture - 120.0 * 56.25), share(120.0 * 56.25)}},
      // Light through a window at the picture's corner leaves the wall within its outline,
      // whatever lies behind: the picture runs off at neither edge. The window holds 0.60 x
      // 0.4625 m of the picture.
      {"corner window", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall", ([0-9]+) % on no surface$)",
       {share(picture - 60.0 * 46.25), share(60.0 * 46.25)}},
      {"corner window, two sheets", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall" and "Wall part", ([0-9]+) % on no surface$)",
       {share(picture - 60.0 * 46.25), share(60.0 * 46.25)}},
      {"corner window, corridor", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall", ([0-9]+) % on "Corridor" ([0-9.]+) m from the )"
       R"(lens$)",
       {share(picture - 60.0 * 46.25), share(60.0 * 46.25), m(1032.0)}},
      // A picture whose up points more than 30 degrees below level names its edges as the
      // room sees them: the edge over the wall's top is its top. Its centre 0.90 m above the
      // lens (1.04 m along the picture's up, 30 degrees from the room's down), its highest
      // corner 2.60 sin 30 + 1.4625 cos 30 = 2.567 m above that: 1.867 m over the wall's top
      // (4 m). The part over it: where 0.5 u + 0.866 v > 0.70 m over u, v of the picture,
      // 4.0231 m2 of its 15.21 m2.
      {"tilted", "P2 Front Centre",
       R"(^does not hold: the image runs off "Front Wall" by ([0-9.]+) m at its top edge, measured in the surface's )"
       R"(plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % on no surface$)",
       {m(186.7), share(picture - 40231.0), share(40231.0)}},
      // On its side, the picture's edges are named as the room sees them, whichever way it
      // turned: the edge over the wall's top is its top, 2.60 m above the lens's 2.40 m,
      // 1.00 m over the wall's 4 m; its bottom 0.20 m under the floor lands on it, from
      // 2.40 / 2.60 of the throw.
      {"on its side", "P2 Front Centre", kOnItsSide, onItsSide},
      {"on its other side", "P2 Front Centre", kOnItsSide, onItsSide},
      // A screen hangs before a wall only where it takes more of the picture than the wall
      // does: the panel (1.0146 m square at the throw) and the wall are both the surface.
      {"panel", "P2 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Front Wall" 8.32 m from the lens, ([0-9]+) % on "Panel" )"
       R"(([0-9.]+) m$)",
       {share(picture - 101.46 * 101.46), share(101.46 * 101.46), m(820.0)}},
      // A row of the picture whose light leaves the surface more than a sample spacing from
      // where its neighbours' does leaves through the edge beside: the rows by the right
      // edge's top leave over the screen's top, 25 degrees across them, and the right edge
      // runs off nothing. The top corner (1.738, 2.424) m from the picture's middle meets the
      // screen 8.32 / 8.4996 as far out, 4.773 m up: 1.273 m over its top, 1.273 / cos 25 m
      // along the picture's up in the screen's plane.
      {"curve top", "P1 Front Centre",
       R"(^does not hold: the image runs off "Screen" by ([0-9.]+) m at its top edge, measured in the surface's plane; )",
       {{upOver / std::cos(25.0 * deg) / 100.0, 0.011}}},
      // Objects meeting flush, with no gap and no crease, are one surface: the picture
      // wholly on it, square, holds.
      {"sheets", "P1 Front Centre", R"(^holds$)", {}},
      // A flush part's objects are named in the document's order, whichever takes more.
      {"narrow sheets", "P1 Front Centre",
       R"(^does not hold: the image runs off "Sheet left" and "Sheet right" by ([0-9.]+) m at its left edge)",
       {m(60.0)}},
      {"split box", "P1 Front Centre", R"(^holds$)", {}},
      // Objects meeting flush are one thing to a designer wherever they stand: the crate of
      // two boxes one object in the beam, said of the box that catches more; the wall of
      // two sheets one surface off the throw.
      {"crate in parts", "P1 Front Centre",
       R"(^does not hold: the picture lands on "Back left" and "Back right" ([0-9.]+) m from the lens, not at its )"
       R"(throw of 8.32 m; "Crate" stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of "Back right"\) lies )"
       R"(in its shadow$)",
       {m(1200.0), {100.0 * 118.86 * 118.86 / picture, 1.5}, {171.43 * 171.43 * 1e-4, 0.011}}},
      // Both parts of the board reach the throw's band, as the whole board does: most of
      // the picture lands beyond it, on the board from 8.00 m to where the right edge meets
      // it, 500 / 531.25 of the way along (a hair less: the edge is traced just inside).
      {"board in parts", "P1 Front Centre",
       R"(^does not hold: the picture lands on "Board" and "Board low" ([0-9.]+) to ([0-9.]+) m from the lens, not at )"
       R"(its throw of 8.32 m; the picture meets "Board(?: low)?" ([0-9]+) degrees from square: it lands keystoned)",
       {m(800.0), {(800.0 + 700.0 * 500.0 / 531.25) / 100.0, 0.011}, degrees(std::atan(700.0 / 750.0) / deg)}},
      // Two objects that cross each take the picture where they are met first, either side
      // of where they cross, and neither stands in the other's beam. The sheet meets the
      // picture's left edge where -0.40 + s / 2 = -0.3125 (8.32 + s sin 60) m along it.
      {"through", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Wall" ([0-9.]+) m from the lens, ([0-9]+) % on "Sheet" )"
       R"(([0-9.]+) to ([0-9.]+) m; the picture meets "Sheet" ([0-9]+) degrees from square: it lands keystoned$)",
       {share(300.0 / 520.0 * picture), m(832.0), share(220.0 / 520.0 * picture),
        m(832.0 + std::sin(60.0 * deg) * -220.0 / (0.5 + 0.3125 * std::sin(60.0 * deg))), m(832.0), degrees(60.0)}},
      // The screen is at the throw: what passes its edges runs off it onto the far wall,
      // however much of the picture that is, and is said there; the picture does not land
      // past its throw.
      {"spill", "P1 Front Centre",
       R"(^does not hold: the image runs off "Screen" by ([0-9.]+) m at its left edge, ([0-9.]+) m at its right edge, )"
       R"(measured in the surface's plane; ([0-9]+) % of the picture lands on it, ([0-9]+) % on "Far" ([0-9.]+) m from )"
       R"(the lens$)",
       {m(160.0), m(160.0), share(200.0 / 520.0 * picture), share(320.0 / 520.0 * picture), m(1200.0)}},
      // In an X, "A" nearer on the left, "B" on the right, each at its own angle: A meets the
      // left edge where -0.30 + s cos 30 = -0.3125 (8.32 + s / 2) m along it, B the right.
      {"x", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "B" ([0-9.]+) to ([0-9.]+) m from the lens, ([0-9]+) % on )"
       R"("A" ([0-9.]+) to ([0-9.]+) m; the picture meets "B" ([0-9]+) degrees from square: it lands keystoned; the )"
       R"(picture meets "A" ([0-9]+) degrees from square: it lands keystoned$)",
       {share(290.0 / 520.0 * picture), m(832.0 - 0.5 * 290.0 / (std::cos(30.0 * deg) + 0.15625)), m(832.0),
        share(230.0 / 520.0 * picture), m(832.0 - 0.5 * 230.0 / (std::cos(30.0 * deg) + 0.15625)), m(832.0), degrees(30.0),
        degrees(30.0)}},
  };
  for (const Figures& row : rows) ExpectFigures(runs, row);
}

// A face cut into objects meeting flush is one surface however the picture meets it:
// where the cut lies in a shadow or behind a flat, where one part's rays go on to the
// other's back.
TEST_F(SetupCheckProgram, AFaceCutIntoObjectsIsOneSurfaceWhereNoRayCrossesTheCut) {
  // A sheet of the front wall's plane, z = 1600, from x0 to x1 across the picture.
  const auto sheet = [](BaseDocument* doc, const char* name, double x0, double x1, double z = 1600.0) {
    AddQuad(doc, name, Vector(x0, -260, z), Vector(x1, -260, z), Vector(x1, 740, z), Vector(x0, 740, z));
  };
  const Variant scenes[] = {
      // The wall as three sheets meeting at x = -0.20 and 0.20 m, a 0.60 m pillar halfway
      // to it across both cuts: none of them takes most of its shadow.
      {"cut in a shadow",
       [&](BaseDocument* doc) {
         Bare(doc);
         sheet(doc, "Wall left", -700, -20);
         sheet(doc, "Wall middle", -20, 20);
         sheet(doc, "Wall right", 20, 700);
         AddBox(doc, "Pillar", Vector(60, 1000, 60), Vector(0, 240, 1184));
       }},
      // A slab 60 cm deep, 4 m beyond the throw, cut across its face at x = -1 m: "Wall" the
      // face's left part, "Wall part" the rest with the back, which the rays on "Wall" go on
      // to meet.
      {"cut slab",
       [](BaseDocument* doc) {
         Bare(doc);
         AddCutSlab(doc, -100, 2000, 60);
       }},
      // Flats at the throw with gaps at x = -1.00 to -0.60 m and 0.60 to 1.00 m; 2 m behind,
      // a wall of two sheets meeting at x = 0, behind the middle flat.
      {"cut behind a flat",
       [&](BaseDocument* doc) {
         Bare(doc);
         sheet(doc, "Flat left", -300, -100);
         sheet(doc, "Flat middle", -60, 60);
         sheet(doc, "Flat right", 100, 300);
         sheet(doc, "Back left", -700, 0, 1800);
         sheet(doc, "Back right", 0, 700, 1800);
       }},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double picture = 520.0 * 292.5;
  // The pillar's front edges, 30 cm off the axis 3.86 m from the lens, cast its shadow
  // 0.6466 m either side of it at the throw, wholly on the wall (as sampled, to 1 %).
  const double shadow = 2.0 * 30.0 * 832.0 / 386.0 * 292.5;
  const Figures rows[] = {
      // The pillar stands in the beam, its whole shadow on the wall, not on a part of it
      // beside a surface of its own.
      {"cut in a shadow", "P1 Front Centre",
       R"(^does not hold: "Pillar" stands in the beam: ([0-9]+) % of the picture \(([0-9.]+) m2 of "Wall [a-z]+"\) lies )"
       R"(in its shadow$)",
       {{100.0 * shadow / picture, 1.0}, {shadow * 1e-4, 0.03}}},
      // Neither part stands before the other, nor lies on it: the picture lands on the
      // slab's face, not on its back through the face's left part.
      {"cut slab", "P1 Front Centre",
       R"(^does not hold: the picture lands on "Wall" and "Wall part" ([0-9.]+) m from the lens, not at its throw of )"
       R"(8.32 m$)",
       {{12.32, 0.006}}},
      // The wall seen through both gaps, 0.80 m of the picture's 5.20 m width, is one part.
      {"cut behind a flat", "P1 Front Centre",
       R"(^does not hold: ([0-9]+) % of the picture lands on "Flat left", ([0-9]+) % on "Flat right", ([0-9]+) % on )"
       R"("Flat middle", ([0-9]+) % on "Back left" and "Back right" ([0-9.]+) m from the lens$)",
       {{100.0 * 160.0 / 520.0, 1.0}, {100.0 * 160.0 / 520.0, 1.0}, {100.0 * 120.0 / 520.0, 1.0},
        {100.0 * 80.0 / 520.0, 1.0}, {10.32, 0.006}}},
  };
  for (const Figures& row : rows) ExpectFigures(runs, row);
}

}  // namespace

namespace {

// The demo's front wall's face as 1 m quads, each with points of its own, corner
// `corner` of each (2: the third, its top right seen from the hall) pulled `pull` cm
// towards the hall: each quad's corners in the wall's own axes.
std::vector<std::array<Vector, 4>> PulledQuadCorners(double pull, int corner) {
  return bwtest::PulledQuadCorners(14, 4, pull, corner);
}

// The demo's front wall with its face made again of those quads.
bool PulledQuads(PolygonObject* wall, double pull, int corner = 2) { return bwtest::PulledQuads(wall, 14, 4, pull, corner); }

// A quad out of its plane is met on the two triangles the ray tests split it into, and its
// angles are theirs: with the third corner pulled 30 cm, the triangle through it (third,
// fourth, second corners) turns atan(30 / 70.71) = 23.0 degrees from the wall, the other
// lies in it. Each front picture lands on both, square to the one and 23 degrees from
// the other: in folds 0 to 23 degrees. Read by the plane between them, a picture was said
// met 12 degrees from square, or square. A pull of 0.1 cm is the flat wall.
TEST_F(SetupCheckProgram, AQuadPulledOutOfItsPlaneIsMetAtItsTrianglesAngles) {
  const Variant scenes[] = {
      {"pulled 30", FrontWall([](PolygonObject* wall) { return PulledQuads(wall, 30.0); })},
      {"pulled 0.1", FrontWall([](PolygonObject* wall) { return PulledQuads(wall, 0.1); })},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double tilted = std::atan(30.0 / (100.0 / std::sqrt(2.0))) * 180.0 / M_PI;
  for (const char* projector : {"P1 Front Left", "P2 Front Centre", "P3 Front Right"}) {
    ExpectFigures(runs, {"pulled 30", projector,
                         R"(the picture meets "Front Wall" in folds ([0-9]+) to ([0-9]+) degrees from square$)",
                         {{0.0, 0.51}, {tilted, 0.51}}});
    EXPECT_EQ(runs["pulled 0.1"].setups[projector], "holds") << runs["pulled 0.1"].summary;
  }
}


// The share of each front picture's light (P1, P2, P3) whose rays pass every triangle of
// the quads (in the wall's axes, its face 16 m into the hall and its middle 2 m up), each
// quad met across its second diagonal as the render meets it. Each picture is traced from
// its lens, 2.40 m up and 7.68 m into the hall at x = -4.40, 0 and 4.40 m, its light even
// over its plane 8.32 m on, by 1,009 x 2,003 rays: the slits along the rows of quads are
// thin where the rays meet the wall near square, and coarser rows miss some of them.
std::array<double, 3> PassingShares(const std::vector<std::array<Vector, 4>>& quads) {
  constexpr int kCols = 1009, kRows = 2003;
  const Vector wall(0, 200, 1605);
  const double lenses[3] = {-440.0, 0.0, 440.0};
  std::array<double, 3> shares{};
  for (size_t k = 0; k < 3; ++k) {
    long passing = 0;
    for (int b = 0; b < kRows; ++b)
      for (int a = 0; a < kCols; ++a) {
        const Vector d((a + 0.5) / kCols * 520.0 - 260.0, (b + 0.5) / kRows * 292.5 - 146.25, 832.0);
        passing += std::none_of(quads.begin(), quads.end(), [&](const std::array<Vector, 4>& q) {
          return bwtest::RayMeetsQuad(Vector(lenses[k], 240, 768) - wall, d, q);
        });
      }
    shares[k] = double(passing) / (double(kCols) * kRows);
  }
  return shares;
}

// A front wall of quads pulled out of their plane receives the front pictures' light
// that their rays find it with, and no setup says light lands on no surface where none
// passes it. Sealed (its quads sharing their points, those of odd column and row pulled
// 30 cm, so that every quad has one corner pulled, in each of its four places across the
// wall), the wall receives all 45,000 lm, to 0.1 %; the pictures' bottom edges pass 6.25
// cm under the row of points pulled 1 m up. Torn (each quad's points its own, its third
// or second corner pulled), light passes between a pulled side and its neighbour's, 2.2 %
// of it pulled towards the hall, 1.7 % away: the wall receives the rest, to 0.1 % (0.25 %
// more was lost where the pictures' bottom edges pass under the pulled corners). Each
// setup says the share its rays find passing, to a point either side (whole percents,
// and the survey's finer rays on each bent quad's cells); every picture lies within the
// wall's outline (the outer ones' outer edges 0.26 cm inside its ends), slits and a
// ragged end aside, so none runs off it. Each meets the wall in folds at its triangles'
// angles from square: a third corner pulled leaves one triangle in the wall and turns the
// other atan(30 / 70.71) = 23 degrees; a second corner lies in both, each turned
// atan(30 / 100) = 16.7 degrees.
TEST_F(SetupCheckProgram, AWallOfQuadsPulledOutOfTheirPlaneReceivesTheLightItsRaysFind) {
  const auto sealed = [](double pull) {
    return FrontWall([pull](PolygonObject* wall) {
      return bwtest::RebuildDemoWallAs(wall, 14, 4, [pull](double x, double y) {
        const int i = int(std::lround((x + 700.0) / 100.0)), j = int(std::lround((y + 200.0) / 100.0));
        return i % 2 == 1 && j % 2 == 1 ? -pull : 0.0;
      });
    });
  };
  const auto torn = [](double pull, int corner) {
    return FrontWall([pull, corner](PolygonObject* wall) { return PulledQuads(wall, pull, corner); });
  };
  const Variant scenes[] = {
      {"sealed towards", sealed(30.0)},       {"sealed away", sealed(-30.0)},
      {"third towards", torn(30.0, 2)},       {"third away", torn(-30.0, 2)},
      {"second towards", torn(30.0, 1)},      {"second away", torn(-30.0, 1)},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  const double sent = 45000.0;
  for (const Variant& v : scenes) {
    SCOPED_TRACE(v.name);
    const PlanOutcome& run = runs[v.name];
    LuxLine line;
    ASSERT_TRUE(ReadLuxLine(run.summary, "Front Wall", line)) << run.summary;
    EXPECT_LE(line.lumens, sent) << run.summary;
    const std::string name = v.name;
    const char* const projectors[3] = {"P1 Front Left", "P2 Front Centre", "P3 Front Right"};
    for (const char* projector : projectors)
      EXPECT_EQ(run.setups.at(projector).find("runs off"), std::string::npos) << projector << ": " << run.setups.at(projector);
    if (name.starts_with("sealed")) {
      EXPECT_GE(line.lumens, sent * 0.999) << run.summary;
      for (const char* projector : projectors)
        EXPECT_EQ(run.setups.at(projector).find("no surface"), std::string::npos) << run.setups.at(projector);
      continue;
    }
    const bool towards = name.ends_with("towards");
    const std::array<double, 3> passes =
        PassingShares(PulledQuadCorners(towards ? 30.0 : -30.0, name.starts_with("third") ? 2 : 1));
    const double passing = (passes[0] + passes[1] + passes[2]) / 3.0;
    EXPECT_NEAR(passing, towards ? 0.0218 : 0.0167, 0.0005);
    EXPECT_NEAR(line.lumens, sent * (1.0 - passing), sent * 0.001) << run.summary;
    // The two triangles the ray tests split a quad into, across its second diagonal, and
    // how far each turns from the front lenses' axis (square to the wall).
    const std::array<Vector, 4> q = PulledQuadCorners(towards ? 30.0 : -30.0, name.starts_with("third") ? 2 : 1)[0];
    double fromSquare[2];
    for (int t = 0; t < 2; ++t) {
      const Vector& a = q[t == 0 ? 0 : 2];
      const Vector n = maxon::Cross(q[t == 0 ? 1 : 3] - a, q[t == 0 ? 3 : 1] - a);
      fromSquare[t] = std::acos(std::abs(n.z) / n.GetLength()) * 180.0 / M_PI;
    }
    static const std::regex folds(R"(in folds(?:, each ([0-9]+)| ([0-9]+) to ([0-9]+)) degrees from square)");
    static const std::regex said(R"(, ([0-9]+) % on no surface)");
    for (size_t k = 0; k < 3; ++k) {
      const std::string& verdict = run.setups.at(projectors[k]);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(verdict, m, said)) << projectors[k] << ": " << verdict;
      EXPECT_NEAR(std::stod(m[1]), 100.0 * passes[k], 1.0) << projectors[k] << ": " << verdict;
      ASSERT_TRUE(std::regex_search(verdict, m, folds)) << projectors[k] << ": " << verdict;
      const double lo = std::stod(m[1].matched ? m[1] : m[2]), hi = std::stod(m[1].matched ? m[1] : m[3]);
      EXPECT_NEAR(lo, std::min(fromSquare[0], fromSquare[1]), 0.51) << projectors[k] << ": " << verdict;
      EXPECT_NEAR(hi, std::max(fromSquare[0], fromSquare[1]), 0.51) << projectors[k] << ": " << verdict;
    }
  }
}

}  // namespace

namespace {

// A mesh of 280 x 80 quads of 5 cm, each cut into two triangles, 20 cm before the demo's
// front wall and as large as its face (within the throw's band): connected, or as a soup,
// each triangle with points of its own and up to 2 cm before or behind the plane; wound
// one way (facing the hall), or every triangle drawn to be wound either way.
void AddTriangles(BaseDocument* doc, bool soup, bool eitherWay) {
  PolygonObject* mesh = bwtest::TrianglesBeforeTheFrontWall(soup, eitherWay);
  ASSERT_NE(mesh, nullptr);
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(mesh, nullptr, last);
}

// A triangle soup (an export's triangles sharing no points, a few cm apart in depth, wound
// either way) is the surface the same mesh connected is: light that finds its way between
// two triangles at different depths crosses the plane the soup stands for, on it, and
// lands there, not on the wall behind.
TEST_F(SetupCheckProgram, ATriangleSoupIsTheSurfaceTheSameMeshConnectedIs) {
  const Variant scenes[] = {
      {"connected", [](BaseDocument* doc) { AddTriangles(doc, false, false); }},
      {"connected either way", [](BaseDocument* doc) { AddTriangles(doc, false, true); }},
      {"soup", [](BaseDocument* doc) { AddTriangles(doc, true, false); }},
      {"soup either way", [](BaseDocument* doc) { AddTriangles(doc, true, true); }},
  };
  std::map<std::string, PlanOutcome> runs = PlanVariants(folder.path(), scenes);
  if (HasFatalFailure()) return;
  // The mesh is the front pictures' surface, within their throw's band, flat and square.
  for (const char* projector : {"P1 Front Left", "P2 Front Centre", "P3 Front Right"})
    EXPECT_EQ(runs["connected"].setups[projector], "holds") << runs["connected"].summary;
  for (const char* scene : {"connected either way", "soup", "soup either way"})
    for (const auto& [projector, verdict] : runs["connected"].setups) {
      SCOPED_TRACE(std::string(scene) + " " + projector);
      EXPECT_EQ(runs[scene].setups[projector], verdict) << runs[scene].summary;
    }
  // The lux lines alike: light that passes between the triangles stops on the soup, so
  // the wall behind gets none, as behind the connected mesh.
  const auto luxLine = [](const std::string& summary, const std::string& surface) {
    const size_t from = summary.find("\nLux per surface, at the angle the light meets each face (");
    return from == std::string::npos ? "" : LineOf(summary.substr(from + 1), "  " + surface + ": ");
  };
  const std::string wall = luxLine(runs["connected"].summary, "Front Wall");
  EXPECT_NE(wall, "") << runs["connected"].summary;
  for (const char* scene : {"connected either way", "soup", "soup either way"})
    EXPECT_EQ(luxLine(runs[scene].summary, "Front Wall"), wall) << scene;
  // How each triangle is wound changes nothing: the mesh takes the light it takes wound one way.
  const std::string mesh = luxLine(runs["connected"].summary, "Triangles");
  EXPECT_NE(mesh, "") << runs["connected"].summary;
  EXPECT_EQ(luxLine(runs["connected either way"].summary, "Triangles"), mesh);
  // The soup takes the light the connected mesh wound as it is takes, its lux but for the
  // 2 cm of its triangles' depths.
  for (const auto& [soup, connected] : {std::pair<const char*, const char*>{"soup", "connected"},
                                        {"soup either way", "connected either way"}}) {
    SCOPED_TRACE(soup);
    LuxLine a, b;
    ASSERT_TRUE(ReadLuxLine(runs[soup].summary, "Triangles", a)) << runs[soup].summary;
    ASSERT_TRUE(ReadLuxLine(runs[connected].summary, "Triangles", b)) << runs[connected].summary;
    EXPECT_NEAR(a.lit, b.lit, 0.015);
    EXPECT_NEAR(a.overlap, b.overlap, 0.015);
    EXPECT_NEAR(a.lumens, b.lumens, 10.0);
  }
}

// A 16:9 picture is 22.5 rows of the grid's 40 columns: the same picture turned or scaled
// must get the same grid whichever way the last bits of its sizes fall.
TEST(SurveyGridRows, APictureBetweenTwoCountsTakesTheMoreHoweverItsSizesRound) {
  struct Row {
    double width, height;
    cinema::Int32 rows;
  };
  for (const Row& r : {Row{16, 9, 23}, Row{16, 10, 25}, Row{4, 3, 30}, Row{1, 1, 40}, Row{4, 1, 10}, Row{10, 1, 8},
                       Row{40, 5.5, 8}, Row{40, 10.5, 11}, Row{40, 10.6, 11}})
    for (const double scale : {0.012, 1.0, 3.3, 284.4, 10 * 284.4, 1e6}) {
      const double halfW = 0.5 * r.width * scale, halfH = 0.5 * r.height * scale;
      for (const double h : {std::nextafter(halfH, 0.0), halfH, std::nextafter(halfH, 2 * halfH)})
        EXPECT_EQ(cinema::planning::survey::GridRows(halfW, h), r.rows)
            << r.width << ":" << r.height << " at " << scale << ", half height " << h;
    }
}

}  // namespace
