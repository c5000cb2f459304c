// The host program: loads one plug-in module from a plug-in folder laid out as installed,
// drives it through the entry protocol and the start-up messages (loading a scene file
// before they end, when asked), runs the main-thread queue and timers until nothing is
// left to do (or the time limit), saves the evaluated scene when asked, and shuts down.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_render.h"
#include "host_testing_view.h"
#include "host_testing_window.h"

#include "ReplaceFile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace cinema;

namespace {

enum Exit {
  EXIT_OK = 0,
  EXIT_USAGE = 1,
  EXIT_LOAD = 2,
  EXIT_START = 3,
  EXIT_TIMEOUT = 4,
  EXIT_SCENE = 5,
  EXIT_VIEW_PNG = 6,
  EXIT_FAILED_COMMAND = 7,
  EXIT_SELECT = 8,
  EXIT_PLUGIN_FAILED = 9,
  EXIT_OUT_OF_MEMORY = 10,
};

// A pointer step in the active view: a move there, or a left click there.
struct PointerStep {
  bool click = false;
  double x = 0, y = 0;
  Int32 qualifiers = 0;
};
constexpr size_t kMaxPointerSteps = 10000;

struct Options {
  std::string plugin;
  bool list = false;
  bool quiet = false;
  bool evaluateOnWorker = false;
  double timeLimitSeconds = 60;
  long idleMs = 200;
  bool untilWindowsClose = false;
  int failRegistration = 0;
  int failRenderMemory = 0;
  hosttest::RenderMemorySite failRenderSite = hosttest::RenderMemorySite::Image;
  std::string prefs;
  std::string scene;
  std::string saveScene;
  std::string viewPng;
  std::string windowPng;
  std::vector<int> commands;
  std::vector<std::string> select;
  int tool = 0;
  std::vector<PointerStep> pointer;
  std::string renderPng;
  std::vector<std::string> renderCameras;
};

void Usage() {
  std::fprintf(stderr,
               "usage: bwhost-run --plugin <folder|module> [options] [plug-in arguments]\n"
               "  --plugin PATH          plug-in folder laid out as installed (or its module file)\n"
               "  --list                 load the plug-in, print its registrations in order, unload\n"
               "  --time-limit SECONDS   stop after this long, whatever runs (default 60; exit status 4)\n"
               "  --idle-ms MS           quit once nothing was queued for this long (default 200)\n"
               "  --until-windows-close  do not count as idle while a window is open (a window that\n"
               "                         works on its own timer, then closes itself)\n"
               "  --prefs FILE           world preferences file to read and write\n"
               "  --scene FILE           load a scene file at start-up; it becomes the active document\n"
               "  --save-scene FILE      at the end, evaluate the active document and save it there\n"
               "  --fail-registration N  make the N-th registration fail (testing)\n"
               "  --fail-render-memory N make the N-th render run out of memory for its image (testing)\n"
               "  --fail-render-at SITE  where --fail-render-memory fails: image, copy, evaluation,\n"
               "                         scene, geometry, row or embree (testing)\n"
               "  --quiet                do not echo console lines to stderr, except those that say\n"
               "                         why something failed\n"
               "  --evaluate-on-worker   evaluate the active document after changes (and before saving\n"
               "                         or framing) on a worker thread, as during playback and drags;\n"
               "                         redraws still evaluate on the main thread\n"
               "  --view-png DIR         after the run, draw every view of the active document into\n"
               "                         DIR/view-N.png (exit status 6 when that fails)\n"
               "  --select NAME          select the objects of this name before the commands run\n"
               "                         (repeatable; exit status 8 when none has the name); a name\n"
               "                         after a label \"P<n> \" (\"P1 Front Left\") is the n-th object\n"
               "                         of its type in the object tree, as the plug-in labels it\n"
               "  --command ID           run the registered command ID once the host has started\n"
               "  --tool ID              make the registered tool ID the active tool\n"
               "  --hover \"X,Y ...\"      move the pointer to each pixel of the active view in turn\n"
               "  --click \"X,Y ...\"      click the left button at each pixel of the active view\n"
               "  --pointer-script FILE  the same from a file: one step a line, \"hover X Y\" or\n"
               "                         \"click X Y\", optionally followed by shift and/or ctrl;\n"
               "                         '#' starts a comment. Steps run in the order given, after\n"
               "                         the commands (a loaded scene is framed first)\n"
               "  --window-png DIR       draw each modal window once it settled, and after the run every\n"
               "                         open window, into DIR/window-N.png\n"
               "                         (exit status 6 when that fails)\n"
               "  --render-png DIR       after the run, render the active document through its render\n"
               "                         camera into DIR/render.png (exit status 6 when that fails)\n"
               "  --render-camera NAME   with --render-png: render through the camera (or the camera in\n"
               "                         the generated objects of the object) of that name instead, into\n"
               "                         DIR/render-NAME.png; may be given more than once\n"
               "  name=value             set a configuration value\n"
               "Every argument is also handed to the plug-in as its command line.\n"
               "Exit status: 0 done, 1 usage, 2 module not loaded, 3 plug-in refused or failed to\n"
               "start, 4 time limit reached with work left, 5 scene not loaded or not saved, 6 the\n"
               "view, window or render pictures could not be written, 7 a --command did not run,\n"
               "8 no object carries a name given to --select, 9 the plug-in's run failed (a\n"
               "planning run, for instance), 10 memory ran out (a job, an evaluation, a drawing\n"
               "or a render failed for it).\n");
}

bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == '\0' && end != text;
}

bool ParsePixel(const std::string& text, double& out) {
  return !text.empty() && ParseNumber(text.c_str(), out) && std::isfinite(out) && std::fabs(out) <= 1e6;
}

// "X,Y" points separated by spaces or semicolons.
bool ParsePoints(const std::string& list, bool click, std::vector<PointerStep>& out) {
  std::string item;
  bool any = false;
  auto flush = [&] {
    if (item.empty()) return true;
    const size_t comma = item.find(',');
    PointerStep step;
    step.click = click;
    if (comma == std::string::npos || !ParsePixel(item.substr(0, comma), step.x) ||
        !ParsePixel(item.substr(comma + 1), step.y)) {
      std::fprintf(stderr, "bwhost-run: \"%s\" is not a pixel X,Y\n", item.c_str());
      return false;
    }
    out.push_back(step);
    item.clear();
    any = true;
    return true;
  };
  for (char c : list) {
    if (c == ' ' || c == ';' || c == '\t') {
      if (!flush()) return false;
    } else {
      item += c;
    }
  }
  if (!flush()) return false;
  if (!any) std::fprintf(stderr, "bwhost-run: no pixel given to %s\n", click ? "--click" : "--hover");
  return any;
}

// Lines "hover X Y" or "click X Y" [shift] [ctrl]; '#' starts a comment.
bool ReadPointerScript(const std::string& path, std::vector<PointerStep>& out) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > (1u << 20)) {
    std::fprintf(stderr, "bwhost-run: cannot read the pointer script %s\n", path.c_str());
    return false;
  }
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind, x, y, extra;
    if (!(words >> kind)) continue;
    PointerStep step;
    bool ok = (kind == "hover" || kind == "click") && (words >> x >> y) && ParsePixel(x, step.x) && ParsePixel(y, step.y);
    step.click = kind == "click";
    while (ok && words >> extra) {
      if (extra == "shift") step.qualifiers |= Int32(QUALIFIER::SHIFT);
      else if (extra == "ctrl") step.qualifiers |= Int32(QUALIFIER::CTRL);
      else ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "bwhost-run: %s:%d: expected \"hover X Y\" or \"click X Y\" [shift] [ctrl]\n", path.c_str(),
                   number);
      return false;
    }
    out.push_back(step);
  }
  return true;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](double& out) {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], out)) {
        std::fprintf(stderr, "bwhost-run: %s needs a number\n", a.c_str());
        return false;
      }
      ++i;
      return true;
    };
    double v = 0;
    if (a == "--plugin") {
      if (i + 1 >= argc) return false;
      o.plugin = argv[++i];
    } else if (a == "--prefs") {
      if (i + 1 >= argc) return false;
      o.prefs = argv[++i];
    } else if (a == "--scene" || a == "--save-scene") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bwhost-run: %s needs a file\n", a.c_str());
        return false;
      }
      (a == "--scene" ? o.scene : o.saveScene) = argv[++i];
    } else if (a == "--view-png") {
      if (i + 1 >= argc) return false;
      o.viewPng = argv[++i];
    } else if (a == "--window-png") {
      if (i + 1 >= argc) return false;
      o.windowPng = argv[++i];
    } else if (a == "--select") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bwhost-run: --select needs an object name\n");
        return false;
      }
      o.select.push_back(argv[++i]);
    } else if (a == "--render-png" || a == "--render-camera") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bwhost-run: %s needs a value\n", a.c_str());
        return false;
      }
      if (a == "--render-png") o.renderPng = argv[++i];
      else o.renderCameras.push_back(argv[++i]);
    } else if (a == "--command") {
      if (!value(v) || v < 1) return false;
      o.commands.push_back(int(v));
    } else if (a == "--tool") {
      if (!value(v) || v < 1 || v > 2147483647.0) return false;
      o.tool = int(v);
    } else if (a == "--hover" || a == "--click") {
      if (i + 1 >= argc || !ParsePoints(argv[i + 1], a == "--click", o.pointer)) {
        if (i + 1 >= argc) std::fprintf(stderr, "bwhost-run: %s needs pixels X,Y\n", a.c_str());
        return false;
      }
      ++i;
    } else if (a == "--pointer-script") {
      if (i + 1 >= argc || !ReadPointerScript(argv[i + 1], o.pointer)) {
        if (i + 1 >= argc) std::fprintf(stderr, "bwhost-run: --pointer-script needs a file\n");
        return false;
      }
      ++i;
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--evaluate-on-worker") {
      o.evaluateOnWorker = true;
    } else if (a == "--time-limit") {
      if (!value(v) || v <= 0) return false;
      o.timeLimitSeconds = v;
    } else if (a == "--idle-ms") {
      if (!value(v) || v < 0) return false;
      o.idleMs = long(v);
    } else if (a == "--until-windows-close") {
      o.untilWindowsClose = true;
    } else if (a == "--fail-registration") {
      if (!value(v) || v < 1) return false;
      o.failRegistration = int(v);
    } else if (a == "--fail-render-memory") {
      if (!value(v) || v < 1) return false;
      o.failRenderMemory = int(v);
    } else if (a == "--fail-render-at") {
      static const std::pair<const char*, hosttest::RenderMemorySite> kSites[] = {
          {"image", hosttest::RenderMemorySite::Image},           {"copy", hosttest::RenderMemorySite::Copy},
          {"evaluation", hosttest::RenderMemorySite::Evaluation}, {"scene", hosttest::RenderMemorySite::Scene},
          {"geometry", hosttest::RenderMemorySite::Geometry},     {"row", hosttest::RenderMemorySite::Row},
          {"embree", hosttest::RenderMemorySite::Embree}};
      const std::string site = i + 1 < argc ? argv[++i] : "";
      const auto* found = std::find_if(std::begin(kSites), std::end(kSites), [&](const auto& s) { return site == s.first; });
      if (found == std::end(kSites)) {
        std::fprintf(stderr, "bwhost-run: --fail-render-at needs one of image, copy, evaluation, scene, geometry, row\n");
        return false;
      }
      o.failRenderSite = found->second;
    } else if (a == "--help" || a == "-h") {
      return false;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "bwhost-run: unknown option %s\n", a.c_str());
      return false;
    }
    // Anything else belongs to the plug-in (or is a configuration value).
  }
  if (o.plugin.empty()) {
    std::fprintf(stderr, "bwhost-run: no plug-in given (--plugin)\n");
    return false;
  }
  if (o.pointer.size() > kMaxPointerSteps) {
    std::fprintf(stderr, "bwhost-run: more than %zu pointer steps\n", kMaxPointerSteps);
    return false;
  }
  return true;
}

// The module of a plug-in folder: the one shared object at its top level.
bool FindModule(const std::string& path, fs::path& folder, fs::path& module) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  if (fs::is_regular_file(p, ec)) {
    module = p;
    folder = p.parent_path();
    return true;
  }
  if (!fs::is_directory(p, ec)) {
    std::fprintf(stderr, "bwhost-run: no plug-in at %s\n", path.c_str());
    return false;
  }
  std::vector<fs::path> found;
  fs::directory_iterator it(p, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && it->path().extension() == ".so") found.push_back(it->path());
  }
  // A folder that cannot be listed says why, rather than that it holds nothing.
  if (ec) {
    std::fprintf(stderr, "bwhost-run: cannot read the plug-in folder %s: %s\n", path.c_str(), ec.message().c_str());
    return false;
  }
  if (found.size() != 1) {
    std::fprintf(stderr, "bwhost-run: %s holds %zu plug-in modules; expected one\n", path.c_str(), found.size());
    return false;
  }
  folder = p;
  module = found.front();
  return true;
}

void PrintRegistrations() {
  for (const auto& r : hosttest::Registrations()) {
    std::printf("%3d %-11s %10d", r.number, hosttest::KindName(r.kind), r.id);
    if (!r.name.empty()) std::printf(" \"%s\"", r.name.c_str());
    if (r.info) std::printf(" info=0x%x", unsigned(r.info));
    if (!r.description.empty()) std::printf(" %s=\"%s\"",
        r.kind == hosttest::PluginKind::COMMAND || r.kind == hosttest::PluginKind::TOOL ? "help" : "description",
        r.description.c_str());
    if (r.priority) std::printf(" priority=%d", r.priority);
    if (r.disklevel) std::printf(" disklevel=%d", r.disklevel);
    if (r.hasIcon) std::printf(" icon");
    if (!r.accepted) std::printf(" REFUSED");
    std::printf("\n");
  }
  std::fflush(stdout);
}

using EntryPoint = Int32 (*)(Int32, void*, void*, void*);

Int32 SendMessage(EntryPoint entry, Int32 id, void* data) {
  return entry(PLUGINACTION_MESSAGE, reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), data, nullptr);
}

using Clock = std::chrono::steady_clock;

// The end of the run's time, counted from the program's start: every loop, nested or not,
// stops there.
Clock::time_point g_deadline = Clock::time_point::max();

// Past the deadline by this much, the run ends wherever it is: a message that never
// returns (a long render, a stuck command) cannot hold the program past its limit.
constexpr auto kDeadlineGrace = std::chrono::milliseconds(500);

void SetDeadline(double seconds) {
  // Beyond a year the limit is no limit (and the clock's arithmetic stays in range).
  if (!(seconds < 3.2e7)) return;
  g_deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::thread([] {
    std::this_thread::sleep_until(g_deadline + kDeadlineGrace);
    std::fprintf(stderr, "bwhost-run: time limit reached with work left\n");
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_TIMEOUT);
  }).detach();
}

// Runs jobs and timers; the host's clock follows real time. True when it fell idle.
bool RunLoop(const Options& o) {
  auto lastBusy = Clock::now();
  for (;;) {
    // Reading the clock lets the timers that fell due post their jobs.
    (void)hosttest::ClockMilliseconds();
    // The ticks of open windows' timers run, but are not work: a window left open is idle.
    const int worked = hosttest::WorkJobsRun();
    hosttest::PumpMainThread();
    if (hosttest::WorkJobsRun() != worked) lastBusy = Clock::now();
    if (Clock::now() >= g_deadline) return false;
    if (hosttest::PendingJobs() > 0) continue;
    const Int64 work = hosttest::NextWorkTimerDelay();
    if (o.untilWindowsClose && !hosttest::OpenDialogs().empty()) lastBusy = Clock::now();
    if (work < 0 && std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastBusy).count() >= o.idleMs)
      return true;
    const Int64 next = hosttest::NextTimerDelay();
    std::this_thread::sleep_for(std::chrono::milliseconds(next < 0 ? 5 : std::clamp<Int64>(next, 1, 10)));
  }
}

// Loads the scene and makes it the active document (the host then owns it).
bool LoadScene(const std::string& path) {
  String error;
  BaseDocument* doc = LoadDocument(hosttest::FilenameOfBytes(path), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error);
  if (!doc) {
    std::fprintf(stderr, "bwhost-run: cannot load the scene: %s\n", error.GetUtf8().c_str());
    return false;
  }
  InsertBaseDocument(doc);
  SetActiveDocument(doc);
  maxon::DiagnosticOutput("Scene loaded: @", String(path));
  return true;
}

// Frames every view of the active document around its objects (a loaded scene keeps no
// editor camera), after evaluating it.
void FrameViews() {
  BaseDocument* doc = GetActiveDocument();
  if (!doc || !hosttest::EvaluateActiveDocument()) return;
  hosttest::PumpMainThread();
  for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) hosttest::FrameAll(doc->GetBaseDraw(i));
}

// Evaluates the active document once more and saves it (making the folder if needed).
bool SaveScene(const std::string& path) {
  BaseDocument* doc = GetActiveDocument();
  if (!doc || !hosttest::EvaluateActiveDocument()) {
    std::fprintf(stderr, "bwhost-run: the scene could not be evaluated before saving\n");
    return false;
  }
  hosttest::PumpMainThread();
  // Folders made by the same walk as the file, and gone again when the save does not happen.
  filereplace::NewFolders made;
  const std::string parent = fs::path(path).parent_path().string();
  if (!parent.empty())
    if (const std::string why = filereplace::MakeFolders(parent, made); !why.empty()) {
      std::fprintf(stderr, "bwhost-run: cannot save the scene: the folder \"%s\" cannot be made: %s\n", parent.c_str(),
                   why.c_str());
      return false;
    }
  String error;
  if (!SaveDocument(doc, hosttest::FilenameOfBytes(path), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error)) {
    std::fprintf(stderr, "bwhost-run: cannot save the scene: %s\n", error.GetUtf8().c_str());
    return false;
  }
  made.Keep();
  maxon::DiagnosticOutput("Scene saved: @", String(path));
  return true;
}

// The objects of the tree in order: each object, then the objects below it.
void CollectObjects(BaseObject* op, std::vector<BaseObject*>& out) {
  for (; op; op = op->GetNext()) {
    out.push_back(op);
    CollectObjects(op->GetDown(), out);
  }
}

// The object a label "P<n> NAME" names: the one called NAME that is the n-th object of
// its type in the tree, as a plug-in numbers its objects in a summary. Null otherwise.
BaseObject* FindLabelled(const std::vector<BaseObject*>& objects, const std::string& label) {
  size_t digits = 1;
  while (digits < label.size() && std::isdigit(static_cast<unsigned char>(label[digits]))) ++digits;
  if (label.empty() || label[0] != 'P' || digits == 1 || digits > 7 || digits + 1 >= label.size() ||
      label[digits] != ' ')
    return nullptr;
  const long n = std::strtol(label.substr(1, digits - 1).c_str(), nullptr, 10);
  const std::string name = label.substr(digits + 1);
  for (BaseObject* op : objects) {
    if (op->GetName().GetUtf8() != name) continue;
    long number = 0;
    for (BaseObject* other : objects) {
      if (other->GetType() == op->GetType()) ++number;
      if (other == op) break;
    }
    if (number == n) return op;
  }
  return nullptr;
}

// Selects every object of the active document that carries one of the names, or the label
// a summary gives it (the active object is then the first of them in the object tree).
// False, saying which, when a name is not there.
bool SelectByName(const std::vector<std::string>& names) {
  BaseDocument* doc = GetActiveDocument();
  if (!doc) {
    std::fprintf(stderr, "bwhost-run: there is no document to select objects in\n");
    return false;
  }
  std::vector<BaseObject*> objects;
  CollectObjects(doc->GetFirstObject(), objects);
  std::vector<BaseObject*> found;
  const auto add = [&found](BaseObject* op) {
    if (std::find(found.begin(), found.end(), op) == found.end()) found.push_back(op);
  };
  bool all = true;
  for (const std::string& name : names) {
    size_t count = 0;
    for (BaseObject* op : objects)
      if (op->GetName().GetUtf8() == name) {
        ++count;
        add(op);
      }
    if (count > 0) {
      std::printf("bwhost-run: selected %zu object%s named \"%s\"\n", count, count == 1 ? "" : "s", name.c_str());
    } else if (BaseObject* op = FindLabelled(objects, name)) {
      add(op);
      std::printf("bwhost-run: selected \"%s\" labelled \"%s\"\n", op->GetName().GetUtf8().c_str(), name.c_str());
    } else {
      std::fprintf(stderr, "bwhost-run: no object named \"%s\" in the active document\n", name.c_str());
      all = false;
    }
  }
  if (!all) return false;
  doc->SetActiveObject(nullptr, SELECTION_NEW);
  for (BaseObject* op : found) doc->SetActiveObject(op, SELECTION_ADD);
  EventAdd();
  return true;
}

// Why a picture could not be written to path: the folder, when it could not be made, or
// why the save said (nothing here opens the file to guess).
std::string WriteProblem(const fs::path& path, const std::string& why) {
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    const std::string made = filereplace::MakeFolders(folder.string());
    return "the folder " + folder.string() + " cannot be made" + (made.empty() ? std::string() : ": " + made);
  }
  return why;
}

const char* RenderProblem(RENDERRESULT result) {
  switch (result) {
    case RENDERRESULT::OK: return "rendered";
    case RENDERRESULT::OUTOFMEMORY: return "out of memory";
    case RENDERRESULT::INVALIDINPUT: return "no document, or a picture of another size than the settings";
    case RENDERRESULT::USERBREAK: return "stopped";
  }
  return "failed";
}

// Evaluates the active document, draws all its views and saves each as DIR/view-N.png.
// Scene files keep no editor camera: a loaded scene is first framed, as the host's
// "frame all" does, so that its pictures show it.
bool WriteViewPngs(const std::string& dir, bool frameScene) {
  (void)filereplace::MakeFolders(dir);  // a folder that cannot be made is said with the first file
  BaseDocument* doc = GetActiveDocument();
  if (doc && frameScene) FrameViews();
  if (!doc || !DrawViews(DRAWFLAGS::NO_THREAD)) {
    std::fprintf(stderr, "bwhost-run: the views could not be drawn\n");
    return false;
  }
  for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) {
    const std::string path = (fs::path(dir) / ("view-" + std::to_string(i) + ".png")).string();
    std::string why;
    if (!hosttest::SaveViewPng(doc->GetBaseDraw(i), path, &why)) {
      std::fprintf(stderr, "bwhost-run: cannot write %s: %s\n", path.c_str(), WriteProblem(path, why).c_str());
      return false;
    }
    std::printf("bwhost-run: view %d written to %s\n", int(i), path.c_str());
  }
  return true;
}

bool IsRegisteredTool(int id) {
  for (const auto& r : hosttest::Registrations())
    if (r.kind == hosttest::PluginKind::TOOL && r.id == id && r.accepted) return true;
  return false;
}

// Plays the pointer steps through the active view, one at a time, running the jobs each
// leaves; says what the view's cursor became after each.
void PlayPointer(const std::vector<PointerStep>& steps) {
  for (const PointerStep& step : steps) {
    std::vector<hosttest::InputSample> samples;
    hosttest::InputSample at;
    at.x = step.x;
    at.y = step.y;
    at.qualifiers = step.qualifiers;
    samples.push_back(at);
    if (step.click) {
      hosttest::InputSample down = at;
      down.time = 10;
      down.left = true;
      samples.push_back(down);
      hosttest::InputSample up = at;
      up.time = 20;
      samples.push_back(up);
    }
    hosttest::ScriptInput(samples);
    hosttest::PlayInput();
    hosttest::PumpMainThread();
    std::printf("bwhost-run: %s at %g, %g (cursor %d)\n", step.click ? "click" : "hover", step.x, step.y,
                int(hosttest::LastCursor()));
  }
}

// Draws one window into DIR/window-N.png, N counting the windows written so far.
int g_windowsWritten = 0;
bool WriteWindowPng(GeDialog& dialog, const std::string& dir) {
  (void)filereplace::MakeFolders(dir);  // a folder that cannot be made is said with the first file
  const int n = g_windowsWritten++;
  const std::string path = (fs::path(dir) / ("window-" + std::to_string(n) + ".png")).string();
  std::string why;
  if (!hosttest::SaveWindow(dialog, path, &why)) {
    std::fprintf(stderr, "bwhost-run: cannot write %s: %s\n", path.c_str(), WriteProblem(path, why).c_str());
    return false;
  }
  std::printf("bwhost-run: window %d \"%s\" written to %s\n", n, hosttest::WindowTitle(dialog).c_str(), path.c_str());
  return true;
}

// Draws every open window, in the order they opened (after the modal ones already written).
bool WriteWindowPngs(const std::string& dir) {
  for (GeDialog* dialog : hosttest::OpenDialogs())
    if (!WriteWindowPng(*dialog, dir)) return false;
  return true;
}

// The camera named `name`: the object itself when it is a camera, else the first camera
// among its generated objects (a projector's).
BaseObject* FindCameraIn(BaseObject* op, int depth) {
  for (; op && depth < 64; op = op->GetNext()) {
    if (op->GetType() == Ocamera) return op;
    if (BaseObject* c = FindCameraIn(op->GetCache(), depth + 1)) return c;
    if (BaseObject* c = FindCameraIn(op->GetDown(), depth + 1)) return c;
  }
  return nullptr;
}

// Renders the evaluated active document at its render settings' size through each camera
// asked for (the render view's own when none is) into DIR/render[-NAME].png.
bool WriteRenderPngs(const std::string& dir, const std::vector<std::string>& cameras) {
  (void)filereplace::MakeFolders(dir);  // a folder that cannot be made is said with the first file
  BaseDocument* doc = GetActiveDocument();
  BaseDraw* bd = doc ? doc->GetRenderBaseDraw() : nullptr;
  RenderData* rd = doc ? doc->GetActiveRenderData() : nullptr;
  if (!bd || !rd || !hosttest::EvaluateActiveDocument()) {
    std::fprintf(stderr, "bwhost-run: nothing to render\n");
    return false;
  }
  hosttest::PumpMainThread();
  const BaseContainer settings = rd->GetData();
  BaseObject* before = bd->GetSceneCamera(doc);
  const bool own = before == bd->GetEditorCamera();
  std::vector<std::string> names = cameras.empty() ? std::vector<std::string>{std::string()} : cameras;
  bool ok = true;
  for (const std::string& name : names) {
    BaseObject* cam = nullptr;
    if (!name.empty()) {
      BaseObject* op = doc->SearchObject(String(name));
      cam = op ? (op->GetType() == Ocamera ? op : FindCameraIn(op->GetCache(), 0)) : nullptr;
      if (!cam) {
        std::fprintf(stderr, "bwhost-run: no camera named %s\n", name.c_str());
        ok = false;
        continue;
      }
      bd->SetSceneCamera(cam);
    }
    BaseBitmap* bmp = BaseBitmap::Alloc();
    const Int32 w = settings.GetInt32(RDATA_XRES, 1280), h = settings.GetInt32(RDATA_YRES, 720);
    const std::string path = (fs::path(dir) / (name.empty() ? "render.png" : "render-" + name + ".png")).string();
    RENDERRESULT res = RENDERRESULT::OUTOFMEMORY;
    if (bmp && bmp->Init(w, h, 24) == IMAGERESULT::OK)
      res = RenderDocument(doc, settings, nullptr, nullptr, bmp, RENDERFLAGS::EXTERNAL | RENDERFLAGS::SHOWERRORS, nullptr);
    if (res != RENDERRESULT::OK) {
      std::fprintf(stderr, "bwhost-run: cannot render %s: %s (render result %d)\n", path.c_str(), RenderProblem(res),
                   int(res));
      ok = false;
    } else if (const std::string why = hosttest::SavePng(*bmp, path); !why.empty()) {
      std::fprintf(stderr, "bwhost-run: rendered, but cannot write %s: %s\n", path.c_str(),
                   WriteProblem(path, why).c_str());
      ok = false;
    } else {
      std::printf("bwhost-run: render %s written to %s\n", name.empty() ? "of the render view" : name.c_str(), path.c_str());
    }
    BaseBitmap::Free(bmp);
    if (!name.empty()) bd->SetSceneCamera(own ? nullptr : before);
  }
  return ok;
}

int Finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached plug-in threads may still run: end without static destructors under them.
  std::_Exit(code);
}

// Says, without asking for memory, that it ran out; the run's status.
int OutOfMemory() {
  std::fputs("bwhost-run: the run ran out of memory\n", stderr);
  return EXIT_OUT_OF_MEMORY;
}

int Run(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    Usage();
    return EXIT_USAGE;
  }
  SetDeadline(o.timeLimitSeconds);
  // A file-size limit fails the write that passes it (EFBIG) instead of ending the host.
  std::signal(SIGXFSZ, SIG_IGN);
  hosttest::ClaimMainThread();
  // As in a real host, time passes inside long messages too (render limits, progress stamps).
  hosttest::SetClockFollowsRealTime(true);
  hosttest::EchoConsole(!o.quiet);
  hosttest::EvaluateOnWorkerThread(o.evaluateOnWorker);
  hosttest::SetConfigurationArguments(argc, argv);
  if (!o.prefs.empty()) hosttest::SetPreferencesFile(o.prefs);
  hosttest::LoadWorldPreferences();
  if (o.failRegistration > 0) hosttest::FailRegistration(o.failRegistration);
  hosttest::FailRenderMemory(o.failRenderMemory, o.failRenderSite);

  fs::path folder, module;
  if (!FindModule(o.plugin, folder, module)) return Finish(EXIT_LOAD);
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "bwhost-run: cannot load %s: %s\n", module.c_str(), dlerror());
    return Finish(EXIT_LOAD);
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "c4d_main"));
  if (!entry) {
    std::fprintf(stderr, "bwhost-run: %s has no entry point c4d_main\n", module.c_str());
    return Finish(EXIT_LOAD);
  }

  const std::string folderText = folder.string();
  HostStartInfo info{HOST_API_VERSION, folderText.c_str()};
  if (entry(PLUGINACTION_INIT, &info, nullptr, nullptr) != 1) {
    std::fprintf(stderr, "bwhost-run: the plug-in refused the host\n");
    return Finish(EXIT_START);
  }
  auto shutdown = [&] {
    SendMessage(entry, PLUGINMSG_END_OF_ACTIVITY, nullptr);
    hosttest::PumpMainThread();
    hosttest::FreeAllDocuments();
    entry(PLUGINACTION_END, nullptr, nullptr, nullptr);
  };
  if (entry(PLUGINACTION_REVISION, nullptr, nullptr, nullptr) != PLUGIN_API_REVISION)
    std::fprintf(stderr, "bwhost-run: the plug-in was built for another revision of the host\n");
  if (SendMessage(entry, PLUGINMSG_INIT_RESOURCES, nullptr) != 1) {
    std::fprintf(stderr, "bwhost-run: the plug-in could not initialise its resources\n");
    entry(PLUGINACTION_END, nullptr, nullptr, nullptr);
    return Finish(EXIT_START);
  }
  if (entry(PLUGINACTION_START, nullptr, nullptr, nullptr) != 1) {
    if (o.list) PrintRegistrations();
    std::fprintf(stderr, "bwhost-run: the plug-in failed to start\n");
    entry(PLUGINACTION_END, nullptr, nullptr, nullptr);
    return Finish(EXIT_START);
  }
  if (o.list) {
    PrintRegistrations();
    shutdown();
    return Finish(EXIT_OK);
  }

  PluginCommandLine args{argc, argv};
  SendMessage(entry, PLUGINMSG_COMMAND_LINE, &args);
  // The scene is there (and active) before the plug-in hears that the host has started.
  if (!o.scene.empty() && !LoadScene(o.scene)) {
    shutdown();
    return Finish(EXIT_SCENE);
  }
  SendMessage(entry, PLUGINMSG_HOST_STARTED, nullptr);
  if (!o.select.empty() && !SelectByName(o.select)) {
    shutdown();
    return Finish(EXIT_SELECT);
  }
  // A modal window blocks its command until it closes: it settles, is pictured, and closes
  // as a user's Cancel would.
  bool modalsSettled = true, modalPictures = true;
  if (!o.windowPng.empty()) {
    hosttest::SetDefaultModalScript([&](GeDialog& dialog) {
      if (!RunLoop(o)) modalsSettled = false;
      else if (!WriteWindowPng(dialog, o.windowPng)) modalPictures = false;
    });
  }
  // As in the host's window, a loaded scene has been evaluated once before anything can
  // be picked from a menu: commands see its projectors built.
  if (!o.scene.empty() && !o.commands.empty()) {
    if (!hosttest::EvaluateActiveDocument()) std::fprintf(stderr, "bwhost-run: the loaded scene could not be evaluated\n");
    hosttest::PumpMainThread();
  }
  bool commandsRan = true;
  for (int id : o.commands) {
    if (CallCommand(id)) continue;
    std::fprintf(stderr, "bwhost-run: command %d did not run\n", id);
    commandsRan = false;
  }
  if (o.tool > 0) {
    if (!IsRegisteredTool(o.tool)) {
      std::fprintf(stderr, "bwhost-run: no tool %d is registered\n", o.tool);
      shutdown();
      return Finish(EXIT_USAGE);
    }
    GetActiveDocument()->SetAction(o.tool);
  }
  // The pixels name points of the picture the views will show: a loaded scene is framed
  // before the pointer moves, and not again.
  bool framed = false;
  if (!o.pointer.empty()) {
    if (!o.scene.empty()) FrameViews();
    framed = true;
    PlayPointer(o.pointer);
  }
  const bool idle = RunLoop(o) && modalsSettled;
  if (!idle) std::fprintf(stderr, "bwhost-run: time limit reached with work left\n");
  // A run that did not settle saves nothing: its scene may be half done.
  const bool saved = !idle || o.saveScene.empty() || SaveScene(o.saveScene);
  const bool pictures = !idle || (modalPictures && (o.viewPng.empty() || WriteViewPngs(o.viewPng, !o.scene.empty() && !framed)) &&
                                   (o.windowPng.empty() || WriteWindowPngs(o.windowPng)) &&
                                   (o.renderPng.empty() || WriteRenderPngs(o.renderPng, o.renderCameras)));
  shutdown();
  // Whatever else followed, a run that ran out of memory did not do what it was asked.
  if (hosttest::RanOutOfMemory()) return Finish(OutOfMemory());
  if (!idle) return Finish(EXIT_TIMEOUT);
  if (!saved) return Finish(EXIT_SCENE);
  if (!commandsRan) return Finish(EXIT_FAILED_COMMAND);
  if (const Int32 code = hosttest::ExitCode(); code != 0) {
    std::fprintf(stderr, "bwhost-run: the plug-in's run failed (it set exit code %d)\n", int(code));
    return Finish(EXIT_PLUGIN_FAILED);
  }
  return Finish(pictures ? EXIT_OK : EXIT_VIEW_PNG);
}

} // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Finish(OutOfMemory());
  }
}
