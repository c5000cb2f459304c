// The demo installation in the host program as a user runs it: loaded at start-up and
// evaluated on a worker thread, as during playback, with the viewport set-up command run
// once and the scene saved; a preferences file that cannot be written is reported.
#include "plugin_fixture.h"

#include "host_run.h"
#include "scene_json.h"
#include "scenehook/beam_overlay_command.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/documentio.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDemo = bwtest::kDemoHall;
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

TEST(SceneHookProgram, TheDemoRunsTheSetUpCommandAndReportsAPreferencesFileItCannotWrite) {
  // The start-up sync must not leave the machine.
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_program");
  const fs::path saved = folder.path() / "demo_set_up.bws";
  const fs::path prefs = folder.path() / "no" / "such" / "folder" / "prefs.bwp";
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + prefs.string() + "\" --scene \"" +
          kDemo.string() + "\" --evaluate-on-worker --command 1070098 --save-scene \"" + saved.string() + "\"",
      (folder.path() / "run").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.err.find("[Projector] viewport set up for ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
  // The command runs on the evaluated scene: every projector of the demo is set up.
  EXPECT_EQ(line.find("viewport set up for 0 projector(s)"), std::string::npos) << line;
  {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    String error;
    bwtest::DocPtr demo(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(demo) << error.ToStdString();
    std::vector<BaseObject*> projectors;
    ProjectorReconciler::CollectProjectors(demo->GetFirstObject(), projectors);
    ASSERT_FALSE(projectors.empty());
    EXPECT_NE(line.find("viewport set up for " + std::to_string(projectors.size()) + " projector(s)"), std::string::npos)
        << line;
  }
  EXPECT_NE(line.find(" projector(s): shadows -> Colored Layered, high quality -> on, shadow map "), std::string::npos)
      << line;
  EXPECT_NE(line.find("(not saved: the preferences could not be written)"), std::string::npos) << line;
  EXPECT_EQ(line.find("(saved)"), std::string::npos) << line;
  EXPECT_NE(line.find("render anti-aliasing -> Best"), std::string::npos) << line;
  EXPECT_EQ(r.err.find("Evaluation stopped"), std::string::npos) << r.err;

  // The saved scene keeps the command's view and render settings.
  bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
  String error;
  bwtest::DocPtr doc(
      LoadDocument(Filename(saved.string().c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
  ASSERT_TRUE(doc) << error.ToStdString();
  EXPECT_EQ(ViewportSetupRenderAntialiasing(doc.get()), 2);
  EXPECT_EQ(ViewportSetupDrawInt32(doc->GetActiveBaseDraw(), VIEW_SHADOW_MODE), 3);
  doc.reset();
  projector_db_detail::SetDevelopmentCandidates({});
  projector_db_detail::ResetSharedDatabase();
  SetPluginRootPath({});
}

// The demo with the stacked rig's stored origin damaged (far beyond any rig): the program settles and saves, the rig stands where it stood, its
// origin is the one its settings give, and the console says what was replaced.
TEST(SceneHookProgram, ADemoWithADamagedStackOriginSettlesAndSaves) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_damaged_origin");
  using Json = nlohmann::json;
  const Json demo = Json::parse(std::ifstream(kDemo));
  auto rig = [](Json& scene) -> Json& {
    for (Json& o : scene["objects"])
      if (o["name"] == "Side Stack") return o;
    throw std::runtime_error("no Side Stack");
  };
  auto origin = [](Json& o) -> Json& {
    for (Json& e : o["data"])
      if (e["id"] == 60025) return e["value"];
    throw std::runtime_error("no stack origin");
  };
  Json plain = demo;
  const Json expected = origin(rig(plain));
  const Json matrix = rig(plain)["matrix"];
  struct Case {
    const char* what;
    Json value;
  };
  const Case cases[] = {{"huge", Json::array({0.0, 1e308, 0.0})},
                        {"ten kilometres up", Json::array({0.0, 1e6, 0.0})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json scene = demo;
    origin(rig(scene)) = c.value;
    const fs::path in = folder.path() / "damaged.bws";
    const fs::path out = folder.path() / "saved.bws";
    std::ofstream(in) << scene.dump();
    const bwtest::HostRun r = bwtest::RunHostProgram(
        BWHOST_RUN,
        "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --scene \"" + in.string() + "\" --time-limit 60 --save-scene \"" +
            out.string() + "\"",
        (folder.path() / "run").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Projector] Side Stack: its stored stack origin is beyond any rig; replaced by the origin of "
                         "its settings, the rig stays where it stands"),
              std::string::npos)
        << r.err;
    Json saved = Json::parse(std::ifstream(out));
    EXPECT_EQ(origin(rig(saved)), expected);
    for (size_t row = 0; row < 4; ++row)
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(rig(saved)["matrix"][row][k].get<double>(), matrix[row][k].get<double>(), 1e-6) << row << " " << k;
  }
}

} // namespace

namespace {

using Json = nlohmann::json;

std::string FromBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char ch : text) {
    const size_t v = kDigits.find(ch);
    if (v == std::string::npos) continue;
    bits = (bits << 6) | unsigned(v);
    if ((count += 6) >= 8) out += char((bits >> (count -= 8)) & 0xff);
  }
  return out;
}

std::string ToBase64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? unsigned(static_cast<unsigned char>(bytes[i + k])) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

Json& Named(Json& scene, const std::string& name) { return bwtest::NamedObject(scene, name); }

Json& Entry(Json& object, int id) {
  for (Json& e : object["data"])
    if (e["id"] == id) return e;
  throw std::runtime_error("no entry " + std::to_string(id));
}

// The projector's own data as the demo stores it: the last handle (tagged int32), then the
// aim point, its flag, the lens pin, its flag and the pivot (tagged vectors and bools).
// The pin is given whole and marked valid.
void PinLens(Json& projector, double x, double y, double z) {
  std::string data = FromBase64(projector["nodedata"].get<std::string>());
  constexpr size_t kPin = 5 + 25 + 2 + 1;  // past the handle, the aim point and its flag, and the vector's tag
  ASSERT_GE(data.size(), kPin + 24 + 2);
  const double pin[3] = {x, y, z};
  std::memcpy(&data[kPin], pin, sizeof pin);
  data[kPin + 24 + 1] = 1;
  projector["nodedata"] = ToBase64(data);
}

// The lens pin the projector's own data holds, as PinLens writes it.
std::array<double, 3> PinOf(const Json& projector) {
  const std::string data = FromBase64(projector["nodedata"].get<std::string>());
  constexpr size_t kPin = 5 + 25 + 2 + 1;
  std::array<double, 3> pin{};
  if (data.size() >= kPin + sizeof pin) std::memcpy(pin.data(), &data[kPin], sizeof pin);
  return pin;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The console's lines about what a load held or replaced in a projector, sorted.
std::vector<std::string> LoadLines(const std::string& console) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < console.size()) {
    const size_t end = std::min(console.find('\n', at), console.size());
    const std::string line = console.substr(at, end - at);
    if (line.rfind("[Projector] ", 0) == 0 &&
        (line.find(": its stored ") != std::string::npos || line.find(": its placement ") != std::string::npos))
      lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Front Left hung under a null placed by `matrix` (its offset, then its three axes).
void HangFrontLeftUnder(Json& scene, const Json& matrix) {
  Json& objects = scene["objects"];
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]["name"] != "Front Left") continue;
    Json truss = {{"type", 5140}, {"name", "Truss"}, {"bits", 0}, {"nbits", Json::array()}, {"data", Json::array()},
                  {"editorMode", 0}, {"renderMode", 0}, {"marker", "5472757373000000000000000000000a"},
                  {"matrix", matrix}, {"rotation", Json::array({0.0, 0.0, 0.0})}, {"tags", Json::array()},
                  {"children", Json::array({objects[i]})}};
    objects[i] = truss;
    return;
  }
}

// Every number of a projector's matrix within the scene's range, and its children's numbers.
void ExpectPlacedWithinTheScene(const Json& object, double limit = 1e12) {
  for (const Json& row : object["matrix"])
    for (const Json& c : row) EXPECT_TRUE(c.is_number() && std::abs(c.get<double>()) <= limit) << object["name"] << " " << c;
  if (object.contains("children"))
    for (const Json& child : object["children"]) ExpectPlacedWithinTheScene(child, 1e300);
}

// Stored placements, lens pins and stack origins no scene or rig can have, and those at
// the edges of what they can, with and without the projector's own data: the program
// settles and saves each, says what it held or replaced once, moves no projector the
// scene can hold and rewrites no lens shift. A pin far out turns its projector, nothing
// more; a placement held within the scene turns it towards its aim point.
TEST(SceneHookProgram, StoredPlacementsPinsAndStackOriginsSettleAndSave) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_stored_points");
  const Json demo = Json::parse(std::ifstream(kDemo));
  const char* const kProjectors[] = {"Front Left", "Front Centre", "Front Right", "Side Stack"};
  const auto held = [](const std::string& name) {
    return "[Projector] " + name + ": its stored aim point, lens pin or pivot lies beyond the scene's range; held within it";
  };
  const auto other = [](const std::string& name) {
    return "[Projector] " + name + ": its stored stack origin is not the one its settings give; replaced by the origin "
                                   "of its settings, the rig stays where it stands";
  };
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::vector<std::string> told;       // the load's lines
    bool shiftsKept;
    std::function<void(Json&)> expect;  // the saved scene's placements where they are not the demo's
  };
  const auto pin = [](const char* name, double v) {
    return [=](Json& scene) { PinLens(Named(scene, name), v, v, v); };
  };
  const auto origin = [](std::vector<const char*> names, Json value) {
    return [=](Json& scene) {
      for (const char* name : names) Entry(Named(scene, name), 60025)["value"] = value;
    };
  };
  // Front Left stored as a file without its own data writes it (none, or level 0), with
  // its stack origin up by `up`.
  const auto withoutData = [](bool levelZero, double up) {
    return [=](Json& scene) {
      Json& o = Named(scene, "Front Left");
      if (levelZero) {
        o["level"] = 0;
      } else {
        o.erase("nodedata");
        o.erase("level");
      }
      Entry(o, 60025)["value"] = Json::array({0.0, up, 0.0});
    };
  };
  const auto under = [](Json matrix) { return [=](Json& scene) { HangFrontLeftUnder(scene, matrix); }; };
  const auto place = [](Json row, int at) {
    return [=](Json& scene) { Named(scene, "Front Left")["matrix"][at] = row; };
  };
  const Json kFar = Json::array({1e308, -1e308, 1e308});
  // Its parent's placement held as its own is: its light and optics read it held; the
  // scene keeps what the parent holds.
  const std::vector<std::string> heldInTheWorld = {
      "[Projector] Front Left: its placement lies beyond the scene's range; held within it"};
  const Case cases[] = {
      {"a pin at -1e11", pin("Side Stack", -1e11), {}, false},
      {"a pin at the scene's limit", pin("Side Stack", -1e12), {}, false},
      {"a pin at -1.3e163", pin("Side Stack", -1.3e163), {held("Side Stack")}, false},
      {"a pin at -1e308", pin("Front Left", -1e308), {held("Front Left")}, false},
      {"a pin at infinity", pin("Front Left", HUGE_VAL), {held("Front Left")}, false},
      {"a pin not a number", pin("Front Left", std::nan("")),
       {"[Projector] Front Left: its stored aim point, lens pin or pivot is not a number; read as 0 where it is not"},
       false},
      {"every stack origin 99,999 cm up",
       origin({"Front Left", "Front Centre", "Front Right", "Side Stack"}, Json::array({0.0, 99999.0, 0.0})),
       {other("Front Left"), other("Front Centre"), other("Front Right"), other("Side Stack")},
       true},
      // Said once, by the projector, as what it is.
      {"the stack's origin not a number", origin({"Side Stack"}, Json::array({"nan", 0.0, 0.0})),
       {"[Projector] Side Stack: its stored stack origin is not a number; replaced by the origin of its settings, the "
        "rig stays where it stands"},
       true},
      {"the stack's origin a number", [](Json& scene) {
         Json& e = Entry(Named(scene, "Side Stack"), 60025);
         e["type"] = "real";
         e["value"] = 5.0;
       },
       {other("Side Stack")}, true},
      {"without its own data, its origin 99,999 cm up", withoutData(false, 99999), {other("Front Left")}, true},
      {"with its own data at level 0, its origin 99,999 cm up", withoutData(true, 99999), {other("Front Left")}, true},
      {"without its own data, its origin 30 cm up", withoutData(false, 30), {other("Front Left")}, true},
      {"placed at (1e308, -1e308, 1e308)", place(kFar, 0),
       {"[Projector] Front Left: its placement lies beyond the scene's range; held within it"}, true,
       [](Json& scene) { Named(scene, "Front Left")["matrix"][0] = Json::array({1e12, -1e12, 1e12}); }},
      {"placed without its own data at (1e308, -1e308, 1e308)",
       [=](Json& scene) {
         place(kFar, 0)(scene);
         Json& o = Named(scene, "Front Left");
         o.erase("nodedata");
         o.erase("level");
       },
       // The first build puts it back where its saved positions say.
       {"[Projector] Front Left: its placement lies beyond the scene's range; held within it"}, true},
      {"its X axis 1e308 long", place(Json::array({1e308, 0.0, 0.0}), 1),
       {"[Projector] Front Left: its placement lies beyond the scene's range; held within it"}, true},
      {"under a null whose X axis is 1e308 long",
       under(Json::array({Json::array({0.0, 0.0, 0.0}), Json::array({1e308, 0.0, 0.0}), Json::array({0.0, 1.0, 0.0}),
                          Json::array({0.0, 0.0, 1.0})})),
       heldInTheWorld, true},
      {"under a null at (1e308, -1e308, 1e308)",
       under(Json::array({kFar, Json::array({1.0, 0.0, 0.0}), Json::array({0.0, 1.0, 0.0}),
                          Json::array({0.0, 0.0, 1.0})})),
       heldInTheWorld, true},
      {"under a null at 1e12", under(Json::array({Json::array({1e12, 1e12, 1e12}), Json::array({1.0, 0.0, 0.0}),
                                                  Json::array({0.0, 1.0, 0.0}), Json::array({0.0, 0.0, 1.0})})),
       heldInTheWorld, true},
      // In the range, as a null of plausible scale is: nothing to hold.
      {"under a null scaled x2", under(Json::array({Json::array({0.0, 0.0, 0.0}), Json::array({2.0, 0.0, 0.0}),
                                                    Json::array({0.0, 2.0, 0.0}), Json::array({0.0, 0.0, 2.0})})),
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json scene = demo;
    c.edit(scene);
    if (HasFatalFailure()) return;
    const fs::path in = folder.path() / "stored.bws";
    const fs::path out = folder.path() / "saved.bws";
    fs::remove(out);
    std::ofstream(in) << scene.dump();
    const bwtest::HostRun r = bwtest::RunHostProgram(
        BWHOST_RUN,
        "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --scene \"" + in.string() +
            "\" --time-limit 60 --save-scene \"" + out.string() + "\"",
        (folder.path() / "run").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, "Scene saved: "), 1u) << r.err;
    std::vector<std::string> told = c.told;
    std::sort(told.begin(), told.end());
    EXPECT_EQ(LoadLines(r.err), told) << r.err;
    ASSERT_TRUE(fs::exists(out));
    Json saved = Json::parse(std::ifstream(out));
    // A pin held where the sentence says: at the range's edge, not at the origin.
    if (std::string(c.what) == "a pin at infinity") {
      for (double v : PinOf(Named(saved, "Front Left"))) EXPECT_EQ(v, 1e12);
    }
    Json expected = demo;
    if (c.expect) c.expect(expected);
    for (const char* name : kProjectors) {
      SCOPED_TRACE(name);
      // Where it stands, its origin, and with the origin edited, its shift.
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(Named(saved, name)["matrix"][0][k].get<double>(),
                    Named(expected, name)["matrix"][0][k].get<double>(), 1e-6)
            << k;
      ExpectPlacedWithinTheScene(Named(saved, name));
      EXPECT_EQ(Entry(Named(saved, name), 60025)["value"], Entry(Named(expected, name), 60025)["value"]);
      if (c.shiftsKept) {
        for (int id : {2009, 2010})
          EXPECT_NEAR(Entry(Named(saved, name), id)["value"].get<double>(),
                      Entry(Named(expected, name), id)["value"].get<double>(), 1e-12)
              << id;
      }
    }
  }
}

// ---- a projector below a parent, and the pictures a custom projector can have ----

// A planning run's summary and console.
struct Plan {
  std::string summary;
  std::string console;
};

Plan PlanScene(const Json& scene, const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path in = folder / "scene.bws";
  std::ofstream(in) << scene.dump();
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (folder / "prefs.bwp").string() +
          "\" --time-limit 300 --scene \"" + in.string() + "\" -bw_plan_run \"" + (folder / "plan").string() + "\"",
      (folder / "run").string());
  EXPECT_EQ(r.status, 0) << r.err;
  std::stringstream text;
  text << std::ifstream(folder / "plan" / "summary.txt").rdbuf();
  return {text.str(), r.err};
}

// The summary's line that starts with `start` (after its indent), without the indent.
std::string LineOf(const std::string& summary, const std::string& start) {
  const size_t at = summary.find("\n  " + start);
  if (at == std::string::npos) return "(no line " + start + ")";
  const size_t from = at + 3;
  return summary.substr(from, summary.find('\n', from) - from);
}

// The setup check's line of the projector.
std::string SetupOf(const std::string& summary, const std::string& projector) {
  const size_t setups = summary.find("\nSetups:\n");
  return setups == std::string::npos ? "(no setups)" : LineOf(summary.substr(setups), projector + ": ");
}

// What the Sonde reads from the projector (lx), or -1 where it does not list it.
double SondeReads(const std::string& summary, const std::string& sonde, const std::string& projector) {
  const std::string line = LineOf(summary, "Sonde " + sonde + " at ");
  for (const std::string lead : {"= ", ", "}) {
    const size_t at = line.find(lead + projector + " ");
    if (at != std::string::npos) return std::stod(line.substr(at + lead.size() + projector.size() + 1));
  }
  return -1.0;
}

// The lux survey's lines of the hall's surfaces.
std::string SurfaceLines(const std::string& summary) {
  return LineOf(summary, "Front Wall: ") + "\n" + LineOf(summary, "Side Wall: ") + "\n" + LineOf(summary, "Floor: ");
}

Json Axes(double offsetX, double offsetY, double offsetZ, double scale) {
  return Json::array({Json::array({offsetX, offsetY, offsetZ}), Json::array({scale, 0.0, 0.0}),
                      Json::array({0.0, scale, 0.0}), Json::array({0.0, 0.0, scale})});
}

// A parent's scale changes no projector's light: below a null scaled x2, Front Left lights
// the Sondes, the surfaces and its own line as it does at the same place in the world
// without the null. A parent far beyond the scene's range is held and said, and what the
// projector's beam cannot reach reads nothing from it.
TEST(SceneHookProgram, AProjectorBelowAParentLightsFromItsPlaceInTheWorld) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_parent_light");
  const Json demo = Json::parse(std::ifstream(kDemo));
  const auto variant = [&](const std::function<void(Json&)>& edit) {
    Json scene = demo;
    edit(scene);
    return scene;
  };
  // The demo's Front Left below a null scaled x2 that puts it where it stands in the demo:
  // the null at (440, -240, -768), the projector's own offset (-440, 240, 768) doubled.
  const Json inPlace = variant([](Json& scene) { HangFrontLeftUnder(scene, Axes(440, -240, -768, 2)); });
  // The issue's scene: the null at the origin scaled x2, so Front Left stands at
  // (-880, 480, 1536) cm, still aimed at (-440, 240, 1600); and that placement without the null.
  const Json scaled = variant([](Json& scene) { HangFrontLeftUnder(scene, Axes(0, 0, 0, 2)); });
  const Json unparented = variant([](Json& scene) {
    Named(scene, "Front Left")["matrix"][0] = Json::array({-880.0, 480.0, 1536.0});
  });
  const Json far = variant([](Json& scene) { HangFrontLeftUnder(scene, Axes(1e13, -1e13, 1e13, 1)); });
  const std::pair<const char*, const Json*> scenes[] = {
      {"demo", &demo}, {"in_place", &inPlace}, {"scaled", &scaled}, {"unparented", &unparented}, {"far", &far}};
  std::map<std::string, std::future<Plan>> running;
  for (const auto& [name, scene] : scenes)
    running[name] = std::async(std::launch::async, PlanScene, *scene, folder.path() / name);
  std::map<std::string, Plan> plans;
  for (auto& [name, plan] : running) plans[name] = plan.get();
  if (HasFailure()) return;

  {
    SCOPED_TRACE("below a null scaled x2 that keeps its place");
    const std::string& s = plans["in_place"].summary;
    // At the wall, in its picture's plane: 15,000 lm over 5.20 m x 2.925 m = 986.2 lx.
    EXPECT_NEAR(SondeReads(s, "Front Blend", "Front Left"), 986.2, 0.05) << s;
    EXPECT_EQ(LineOf(s, "P1 Front Left: "), LineOf(plans["demo"].summary, "P1 Front Left: "));
    EXPECT_EQ(SetupOf(s, "P1 Front Left"), SetupOf(plans["demo"].summary, "P1 Front Left"));
    EXPECT_EQ(SurfaceLines(s), SurfaceLines(plans["demo"].summary));
  }
  {
    SCOPED_TRACE("below a null scaled x2 against the same place without it");
    const std::string& s = plans["scaled"].summary;
    const std::string& u = plans["unparented"].summary;
    // The Sonde lies 6.97 m along the beam, whose throw is 5.05 m (lens (-8.80, 4.80,
    // 15.36) m, aim (-4.40, 2.40, 16.00) m); there the 5.20 m asked would take 0.97:1, and
    // the lens makes the 1.50:1 the catalogue lists at the least (its formula gives 1.5 x
    // 5.05 / 5.03 = 1.506:1 there): a picture 3.367 x 1.894 m, 15,000 lm on it 2353 lx.
    // 1.38 times as far, 2353 / 1.38^2 = 1235 lx if the picture grew from a point; it grows
    // from the lens's aperture (about 12 cm), a little smaller there: the 1269.9 lx read
    // without the null.
    EXPECT_NEAR(SondeReads(u, "Front Blend", "Front Left"), 1269.9, 0.05) << u;
    EXPECT_NEAR(SondeReads(s, "Front Blend", "Front Left"), SondeReads(u, "Front Blend", "Front Left"), 0.1) << s;
    EXPECT_EQ(SurfaceLines(s), SurfaceLines(u));
    EXPECT_EQ(LineOf(s, "P1 Front Left: "), LineOf(u, "P1 Front Left: "));
    EXPECT_EQ(SetupOf(s, "P1 Front Left"), SetupOf(u, "P1 Front Left"));
    // The renders light the hall alike: the view from above and Front Left's own, read at
    // points of a 32 x 18 grid.
    for (const char* render : {"render-top.png", "render-P1 Front Left.png"}) {
      SCOPED_TRACE(render);
      HostPtr<BaseBitmap> a(BaseBitmap::Alloc()), b(BaseBitmap::Alloc());
      ASSERT_EQ(a->Init(Filename((folder.path() / "scaled" / "plan" / render).string().c_str())), IMAGERESULT::OK);
      ASSERT_EQ(b->Init(Filename((folder.path() / "unparented" / "plan" / render).string().c_str())), IMAGERESULT::OK);
      ASSERT_EQ(a->GetBw(), b->GetBw());
      ASSERT_EQ(a->GetBh(), b->GetBh());
      int differ = 0;
      for (Int32 j = 0; j < 18; ++j)
        for (Int32 i = 0; i < 32; ++i) {
          const Int32 x = (2 * i + 1) * a->GetBw() / 64, y = (2 * j + 1) * a->GetBh() / 36;
          UInt16 ra, ga, ba, rb, gb, bb;
          a->GetPixel(x, y, &ra, &ga, &ba);
          b->GetPixel(x, y, &rb, &gb, &bb);
          if (std::abs(int(ra) - int(rb)) + std::abs(int(ga) - int(gb)) + std::abs(int(ba) - int(bb)) > 6) ++differ;
        }
      EXPECT_EQ(differ, 0);
    }
  }
  {
    SCOPED_TRACE("below a null at 1e13");
    const Plan& p = plans["far"];
    EXPECT_NE(p.console.find("[Projector] Front Left: its placement lies beyond the scene's range; held within it"),
              std::string::npos)
        << p.console;
    // Every reading agrees with its line: no light on its image, none at either Sonde.
    EXPECT_NE(LineOf(p.summary, "P1 Front Left: ").find(", 0 lx on the image"), std::string::npos) << p.summary;
    for (const char* sonde : {"Front Blend", "Side Wall"}) {
      const double lux = SondeReads(p.summary, sonde, "Front Left");
      EXPECT_LT(lux, 0.05) << sonde << "\n" << p.summary;
    }
    // Nor does any surface count as lit by its trace of light: the floor stays dark and
    // the side wall lit by the Side Stack alone, as in the demo.
    EXPECT_NE(p.summary.find("\n  Floor: not lit"), std::string::npos) << p.summary;
    EXPECT_NE(LineOf(p.summary, "Side Wall: ").find("14.40 m2 lit of 132.00 m2 of faces"), std::string::npos)
        << p.summary;
  }
}

// A parent scaled to nothing would put Front Left's lens on the null's own point, the
// floor's top face at the origin: the parent's axes are held at unit length and said, and
// Front Left lights as it does in the demo. A lens that does lie on a face (a lens pin
// that is no number, read as the origin) is said as such, and no reading takes light
// from it: not the checks, not the lux survey, not the Sondes.
TEST(SceneHookProgram, ALensThatParentsCollapseIsHeldAndALensOnAFaceLightsNothing) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_lens_on_face");
  const Json demo = Json::parse(std::ifstream(kDemo));
  Json collapsed = demo, pinned = demo;
  HangFrontLeftUnder(collapsed, Axes(0, 0, 0, 0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PinLens(Named(pinned, "Front Left"), nan, nan, nan);
  std::map<std::string, std::future<Plan>> running;
  for (const auto& [name, scene] : {std::pair<std::string, const Json*>{"demo", &demo}, {"collapsed", &collapsed},
                                    {"pinned", &pinned}})
    running[name] = std::async(std::launch::async, PlanScene, *scene, folder.path() / name);
  std::map<std::string, Plan> plans;
  for (auto& [name, plan] : running) plans[name] = plan.get();
  if (HasFailure()) return;
  const std::string& d = plans["demo"].summary;
  {
    SCOPED_TRACE("below a null scaled 0");
    const Plan& p = plans["collapsed"];
    EXPECT_EQ(Count(p.console, "[Projector] Front Left: a parent scales its placement to nothing; read as that "
                               "parent's unscaled axes, its light where it would stand"),
              1u)
        << p.console;
    EXPECT_NEAR(SondeReads(p.summary, "Front Blend", "Front Left"), 986.2, 0.05) << p.summary;
    EXPECT_EQ(LineOf(p.summary, "P1 Front Left: "), LineOf(d, "P1 Front Left: "));
    EXPECT_EQ(SetupOf(p.summary, "P1 Front Left"), SetupOf(d, "P1 Front Left"));
    EXPECT_EQ(SurfaceLines(p.summary), SurfaceLines(d));
  }
  {
    SCOPED_TRACE("its lens pinned on the floor");
    const std::string& s = plans["pinned"].summary;
    const std::string setup = SetupOf(s, "P1 Front Left");
    EXPECT_NE(setup.find("its lens lies on \"Floor\": no light leaves it"), std::string::npos) << setup;
    EXPECT_EQ(s.find(" 0.00 m from the lens"), std::string::npos) << s;
    // No Sonde and no surface takes light from it: the floor stays dark as in the demo.
    for (const char* sonde : {"Front Blend", "Side Wall"}) EXPECT_LT(SondeReads(s, sonde, "Front Left"), 0.05) << sonde << "\n" << s;
    EXPECT_NE(s.find("\n  Floor: not lit"), std::string::npos) << s;
  }
}

// A custom projector's resolution is read within what a preset may hold (1 to 1,000,000
// pixels a side, any shape) and said once at load where it was held; its picture takes
// the shape read, its lux its 5,000 lm over that picture; and a save keeps what is stored.
TEST(SceneHookProgram, ACustomProjectorsResolutionIsReadWithinWhatAPresetMayHold) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_resolutions");
  const Json demo = Json::parse(std::ifstream(kDemo));
  struct Case {
    const char* what;
    Int32 width, height;
    std::string told;  // empty: nothing is said
    double shape;      // the picture's height over its width
  };
  const std::string beyond = "[Projector] Front Left: its resolution ";
  const Case cases[] = {
      {"5000 x 1000", 5000, 1000, "", 0.2},
      {"32768 x 16384", 32768, 16384, "", 0.5},
      {"both sides beyond the limit", 4000000, 2000000,
       beyond + "4000000 x 2000000 lies beyond what a projector has; read as 1000000 x 500000, the stored value kept",
       0.5},
      {"0 x 0", 0, 0, beyond + "0 x 0 has no pixels; read as 1 x 1", 1.0},
  };
  std::vector<std::future<Plan>> running;
  std::vector<std::future<bwtest::HostRun>> saving;
  for (const Case& c : cases) {
    Json scene = demo;
    Json& left = Named(scene, "Front Left");
    Entry(left, 5000)["value"] = 1;  // a custom projector
    Entry(left, 5001)["value"] = c.width;
    Entry(left, 5002)["value"] = c.height;
    const fs::path dir = folder.path() / std::to_string(running.size());
    running.push_back(std::async(std::launch::async, PlanScene, scene, dir));
    const fs::path in = folder.path() / ("stored" + std::to_string(saving.size()) + ".bws");
    std::ofstream(in) << scene.dump();
    saving.push_back(std::async(std::launch::async, [in, folder = folder.path(), n = saving.size()] {
      const fs::path out = folder / ("saved" + std::to_string(n) + ".bws");
      return bwtest::RunHostProgram(BWHOST_RUN,
                                    "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --scene \"" + in.string() +
                                        "\" --time-limit 120 --save-scene \"" + out.string() + "\"",
                                    (folder / ("save-run" + std::to_string(n))).string());
    }));
  }
  static const std::regex picture(R"(image ([0-9.]+) m x ([0-9.]+) m, ([0-9]+) lx on the image)");
  for (size_t i = 0; i < running.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const Plan p = running[i].get();
    if (c.told.empty())
      EXPECT_EQ(Count(p.console, beyond), 0u) << p.console;
    else
      EXPECT_EQ(Count(p.console, c.told), 1u) << p.console;
    const std::string line = LineOf(p.summary, "P1 Front Left: ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, picture)) << line;
    const double w = std::stod(m[1]), h = std::stod(m[2]), lux = std::stod(m[3]);
    EXPECT_NEAR(h / w, c.shape, 0.01 * c.shape) << line;
    // Printed to the centimetre: the area within 0.5 % either way.
    EXPECT_NEAR(lux, 5000.0 / (w * h), 0.01 * lux + 1.0) << line;
    // The save writes the resolution as it was stored, held or not.
    const bwtest::HostRun r = saving[i].get();
    ASSERT_EQ(r.status, 0) << r.err;
    Json saved = Json::parse(std::ifstream(folder.path() / ("saved" + std::to_string(i) + ".bws")));
    Json& left = Named(saved, "Front Left");
    EXPECT_EQ(Entry(left, 5001)["value"].get<Int32>(), c.width);
    EXPECT_EQ(Entry(left, 5002)["value"].get<Int32>(), c.height);
  }
}

}  // namespace
