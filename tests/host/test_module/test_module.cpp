// A plug-in module that registers one plug-in of every kind and shows, on the console,
// what the host program hands it: its path, its command line, jobs, timers and threads.
#include <cinema/cinema.h>
#include <cinema/exit_code.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace cinema {
namespace {

using maxon::ApplicationOutput;
using maxon::DiagnosticOutput;

constexpr Int32 kBase = 1999000;

const Bool g_testFlag = maxon::ConfigurationRegisterBool("g_bwtest_flag", false, maxon::CONFIGURATION_CATEGORY::DEVELOPMENT,
                                                         "A flag the host program's tests set.");

bool g_runJobs = false;
bool g_runForever = false;
bool g_stall = false;
bool g_buildScene = false;
bool g_failRun = false;
// -bwtest_exhaust_job / -bwtest_exhaust_evaluation: memory runs out there.
bool g_exhaustJob = false;
bool g_exhaustEvaluation = false;
maxon::TimerRef g_timer;

// The memory an exhausting job or build took, kept while the host says why it failed: each
// block's first word points to the block taken before it.
void* g_hoard = nullptr;
rlimit g_limitBefore{};
bool g_limited = false;

// Caps the process's address space a little above what it holds now, then takes blocks,
// smaller and smaller, until none is left, and throws std::bad_alloc with them kept. Without
// a cap it takes nothing: it must never eat the machine's memory.
[[noreturn]] void Exhaust() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages > 0 && getrlimit(RLIMIT_AS, &g_limitBefore) == 0) {
    rlimit cap = g_limitBefore;
    cap.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    if (cap.rlim_cur < g_limitBefore.rlim_cur) g_limited = setrlimit(RLIMIT_AS, &cap) == 0;
  }
  if (g_limited)
    for (size_t size = size_t(1) << 20; size >= 16; size /= 4)
      while (void* block = std::malloc(size)) {
        *static_cast<void**>(block) = g_hoard;
        g_hoard = block;
      }
  throw std::bad_alloc();
}

// Gives the memory back and lifts the cap.
void Release() {
  while (g_hoard) {
    void* next = *static_cast<void**>(g_hoard);
    std::free(g_hoard);
    g_hoard = next;
  }
  if (g_limited) setrlimit(RLIMIT_AS, &g_limitBefore);
  g_limited = false;
  ApplicationOutput("[Test] memory given back");
}

struct Record : CustomDataType {
  Int32 value = 0;
};

class RecordClass : public CustomDataTypeClass {
public:
  Int32 GetId() override { return kBase + 1; }
  CustomDataType* AllocData() override { return new Record(); }
  void FreeData(CustomDataType* d) override { delete static_cast<Record*>(d); }
  Bool CopyData(const CustomDataType* s, CustomDataType* d, AliasTrans*) override {
    static_cast<Record*>(d)->value = static_cast<const Record*>(s)->value;
    return true;
  }
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    const Int32 x = static_cast<const Record*>(a)->value, y = static_cast<const Record*>(b)->value;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  Bool WriteData(const CustomDataType* d, HyperFile* hf) override { return hf->WriteInt32(static_cast<const Record*>(d)->value); }
  Bool ReadData(CustomDataType* d, HyperFile* hf, Int32) override { return hf->ReadInt32(&static_cast<Record*>(d)->value); }
};

class Gui : public CustomGuiData {
public:
  Int32 GetId() override { return kBase + 2; }
};

// A swatch and a button in a window the command opens.
struct Swatch : GeUserArea {
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 60;
    h = 30;
    return true;
  }
  void Draw(Int32 x1, Int32 y1, Int32 x2, Int32 y2) override {
    DrawSetPen(Vector(0, 0.5, 1));
    DrawRectangle(x1, y1, x2, y2);
  }
};
struct Panel : GeDialog {
  Swatch swatch;
  Bool CreateLayout() override {
    SetTitle(String("Test Panel"));
    AddUserArea(1, BFH_LEFT, 0, 0);
    AttachUserArea(swatch, 1);
    AddButton(2, BFH_LEFT, 0, 0, String("Close"));
    return true;
  }
  // A window with a repeating timer still lets the host fall idle.
  Bool InitValues() override {
    SetTimer(50);
    return GeDialog::InitValues();
  }
};
Panel* g_panel = nullptr;

// A modal window with a three-row tree view (the second row selected) and a timer.
struct Rows : TreeViewFunctions {
  struct Row {
    const char* name;
    Row* next;
  };
  Row third{"Third", nullptr}, second{"Second", &third}, first{"First", &second};
  void* GetFirst(void*, void*) override { return &first; }
  void* GetDown(void*, void*, void*) override { return nullptr; }
  void* GetNext(void*, void*, void* obj) override { return static_cast<Row*>(obj)->next; }
  Bool IsSelected(void*, void*, void* obj) override { return obj == &second; }
  void Select(void*, void*, void*, Int32) override {}
  Bool IsOpened(void*, void*, void*) override { return false; }
  String GetName(void*, void*, void* obj) override { return String(static_cast<Row*>(obj)->name); }
  Int GetId(void*, void*, void* obj) override { return Int(reinterpret_cast<std::intptr_t>(obj)); }
};
struct ModalPanel : GeDialog {
  Rows rows;
  TreeViewCustomGui* tree = nullptr;
  int ticks = 0;
  Bool CreateLayout() override {
    SetTitle(String("Test Modal"));
    BaseContainer settings;
    settings.SetBool(TREEVIEW_BORDER, true);
    settings.SetBool(TREEVIEW_ALTERNATE_BG, true);
    tree = static_cast<TreeViewCustomGui*>(
        AddCustomGui(1, CUSTOMGUI_TREEVIEW, String(), BFH_SCALEFIT | BFV_SCALEFIT, 0, 80, settings));
    return tree != nullptr;
  }
  Bool InitValues() override {
    if (!GeDialog::InitValues()) return false;
    tree->SetRoot(&rows, &rows, this);
    SetTimer(40);
    return true;
  }
  void Timer(const BaseContainer&) override { ++ticks; }
};

class ModalCommand : public CommandData {
public:
  Bool Execute(BaseDocument*, GeDialog*) override {
    ModalPanel panel;
    panel.Open(DLG_TYPE::MODAL_RESIZEABLE, kBase + 18, -1, -1, 160, 0);
    maxon::DiagnosticOutput("[Test] modal closed after @ ticks", panel.ticks > 0 ? "some" : "no");
    return true;
  }
};

// A window that works on its own timer and closes itself after a second of ticks.
struct CountdownPanel : GeDialog {
  int ticks = 0;
  Bool CreateLayout() override {
    SetTitle(String("Test Countdown"));
    return true;
  }
  Bool InitValues() override {
    SetTimer(40);
    return true;
  }
  void Timer(const BaseContainer&) override {
    if (++ticks < 25) return;
    maxon::DiagnosticOutput("[Test] countdown closed itself");
    Close();
  }
};
CountdownPanel* g_countdown = nullptr;

class CountdownCommand : public CommandData {
public:
  ~CountdownCommand() override {
    delete g_countdown;
    g_countdown = nullptr;
  }
  Bool Execute(BaseDocument*, GeDialog*) override {
    if (!g_countdown) g_countdown = new CountdownPanel();
    return g_countdown->Open(DLG_TYPE::ASYNC, kBase + 19, -1, -1, 120, 40);
  }
};

class Command : public CommandData {
public:
  ~Command() override {
    delete g_panel;
    g_panel = nullptr;
  }
  Bool Execute(BaseDocument* doc, GeDialog*) override {
    // What the command finds selected, so that the host program's --select can be seen.
    std::string selected;
    for (BaseObject* op : doc ? doc->GetActiveObjects(GETACTIVEOBJECTFLAGS::NONE) : std::vector<BaseObject*>())
      selected += (selected.empty() ? "" : ", ") + op->GetName().GetUtf8();
    DiagnosticOutput("[Test] command runs with the selection: @", String(selected.empty() ? "none" : selected));
    if (!g_panel) g_panel = new Panel();
    return g_panel->Open(DLG_TYPE::ASYNC, kBase + 12, 0, 0, 200, 0);
  }
};
// Says where the pointer hovers and clicks while it is the active tool.
class Tool : public ToolData {
public:
  Bool GetCursorInfo(BaseDocument*, BaseContainer&, BaseDraw*, Float x, Float y, BaseContainer& bc) override {
    bc.SetInt32(RESULT_CURSOR, MOUSE_CROSS);
    DiagnosticOutput("[Test] tool hover @, @", Int32(x), Int32(y));
    return true;
  }
  Bool MouseInput(BaseDocument*, BaseContainer&, BaseDraw*, EditorWindow*, const BaseContainer& msg) override {
    DiagnosticOutput("[Test] tool click @, @ with qualifiers @", Int32(msg.GetFloat(INPUT_X)), Int32(msg.GetFloat(INPUT_Y)),
                     msg.GetInt32(INPUT_QUALIFIER));
    return true;
  }
};

// Counts its builds in its container (id 1) and builds a null named after the count.
// With the flag 2 set, its build runs out of memory.
struct Generator : ObjectData {
  static NodeData* Alloc() { return new Generator(); }
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override {
    if (!op->CheckCache(hh)) return op->GetCache(hh);
    if (op->GetDataInstance()->GetBool(2)) Exhaust();
    const Int32 builds = op->GetDataInstance()->GetInt32(1) + 1;
    op->GetDataInstance()->SetInt32(1, builds);
    BaseObject* root = BaseObject::Alloc(Onull);
    if (root) root->SetName(String("build " + std::to_string(builds)));
    return root;
  }
};
struct Tag : TagData {
  static NodeData* Alloc() { return new Tag(); }
};
struct Shader : ShaderData {
  static NodeData* Alloc() { return new Shader(); }
};
bool g_reportHook = false;

// With -bwtest_hook: says on which thread each pass of the active document runs.
struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook(); }
  Bool AddToExecution(BaseSceneHook* node, PriorityList* list) override {
    if (!g_reportHook) return false;
    list->Add(node, 3000, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseSceneHook*, BaseDocument*, BaseThread*, Int32, EXECUTIONFLAGS) override {
    DiagnosticOutput("[Test] pass on the main thread: @", GeIsMainThread());
    return EXECUTIONRESULT::OK;
  }
};
struct Post : VideoPostData {
  static NodeData* Alloc() { return new Post(); }
};
struct Prefs : PrefsDialogObject {
  static NodeData* Alloc() { return new Prefs(); }
};

C4DLibrary g_library;

BaseBitmap* MakeIcon() {
  BaseBitmap* bmp = BaseBitmap::Alloc();
  if (bmp && bmp->Init(8, 8, 32) == IMAGERESULT::OK) bmp->Clear(200, 40, 40);
  return bmp;
}

// A floor of 600 x 600 about the origin in the active document.
void BuildScene() {
  BaseDocument* doc = GetActiveDocument();
  PolygonObject* floor = doc ? PolygonObject::Alloc(4, 1) : nullptr;
  if (!floor) return;
  Vector* p = floor->GetPointW();
  p[0] = Vector(-300, 0, -300);
  p[1] = Vector(-300, 0, 300);
  p[2] = Vector(300, 0, 300);
  p[3] = Vector(300, 0, -300);
  floor->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  floor->SetName(String("Floor"));
  doc->InsertObject(floor, nullptr, nullptr);
}

void OnStarted() {
  DiagnosticOutput("[Test] host started; flag @", g_testFlag);
  if (g_buildScene) BuildScene();
  // A scene handed to the host program is active by now.
  if (BaseObject* first = GetActiveDocument()->GetFirstObject())
    DiagnosticOutput("[Test] active document starts with \"@\"", first->GetName());
  if (g_runJobs) {
    std::thread([] {
      (void)maxon::ExecuteOnMainThread([] { ApplicationOutput("[Test] job ran on the main thread: @", GeIsMainThread()); });
    }).join();
    auto timer = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(50), [] {
      ApplicationOutput("[Test] timer fired");
      g_timer = maxon::TimerRef();
    });
    if (timer) g_timer = timer.GetValue();
    std::atomic<Int64> sum{0};
    (void)maxon::ParallelFor::Dynamic(1, 101, [&](Int i) { sum += i; }, 8);
    ApplicationOutput("[Test] parallel sum @", sum.load());
  }
  // Memory runs out in a job, or in the build of an evaluation a change asks for; a job
  // queued behind it gives the memory back.
  if (g_exhaustJob) (void)maxon::ExecuteOnMainThread([] { Exhaust(); });
  if (g_exhaustEvaluation) {
    if (BaseObject* op = BaseObject::Alloc(kBase + 10)) {
      op->GetDataInstance()->SetBool(2, true);
      GetActiveDocument()->InsertObject(op, nullptr, nullptr);
      EventAdd();
    }
  }
  if (g_exhaustJob || g_exhaustEvaluation) (void)maxon::ExecuteOnMainThread(Release);
  if (g_failRun) {
    ApplicationOutput("[Test] the run failed");
    SetExitCode(3);
  }
  // One timer whose message takes 20 s: the host program's time limit must cut it short.
  if (g_stall) {
    auto t = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(50), [] {
      ApplicationOutput("[Test] stall began");
      std::this_thread::sleep_for(std::chrono::seconds(20));
      ApplicationOutput("[Test] stall ended");
    });
    if (t) g_timer = t.GetValue();
  }
  if (g_runForever) {
    static std::function<void()> again = [] {
      auto t = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(100), again);
      if (t) g_timer = t.GetValue();
    };
    again();
  }
}

} // namespace

Bool PluginStart() {
  maxon::DiagnosticOutput("Plugin path: @", GeGetPluginPath().GetString());
  BaseBitmap* icon = MakeIcon();
  const bool ok =
      RegisterCustomDataTypePlugin(String("Test Record"), 0, new RecordClass(), 1) &&
      RegisterCustomGuiPlugin(String("Test Record GUI"), 0, new Gui()) &&
      InstallLibrary(kBase + 3, &g_library, 1000, sizeof(C4DLibrary)) &&
      RegisterObjectPlugin(kBase + 10, String("Test Object"), OBJECT_GENERATOR, Generator::Alloc, String("otest"), icon, 1) &&
      RegisterTagPlugin(kBase + 11, String("Test Tag"), 0, Tag::Alloc, String("ttest"), nullptr, 0) &&
      RegisterCommandPlugin(kBase + 12, String("Test Command"), 0, icon, String("Runs nothing"), new Command()) &&
      RegisterToolPlugin(kBase + 13, String("Test Tool"), 0, nullptr, String("Measures nothing"), new Tool()) &&
      RegisterShaderPlugin(kBase + 14, String("Test Shader"), 0, Shader::Alloc, String("xtest"), 0) &&
      RegisterIcon(kBase + 14, icon) &&
      RegisterSceneHookPlugin(kBase + 15, String("Test Hook"), 0, Hook::Alloc, 3000, 1) &&
      RegisterVideoPostPlugin(kBase + 16, String("Test Post"), 0, Post::Alloc, String("vptest"), 0, 500) &&
      RegisterDescription(kBase + 17, String("testprefs")) &&
      PrefsDialogObject::Register(kBase + 17, Prefs::Alloc, String("Test Preferences"), String("testprefs"), 0, 0) &&
      RegisterCommandPlugin(kBase + 18, String("Test Modal"), 0, nullptr, String("Opens a modal window"),
                            new ModalCommand()) &&
      RegisterCommandPlugin(kBase + 19, String("Test Countdown"), 0, nullptr, String("Opens a window that closes itself"),
                            new CountdownCommand());
  BaseBitmap::Free(icon);
  return ok;
}

void PluginEnd() { maxon::DiagnosticOutput("[Test] end"); }

Bool PluginMessage(Int32 id, void* data) {
  switch (id) {
    case 0: return true;
    case PLUGINMSG_INIT_RESOURCES: return g_resource.Init();
    case PLUGINMSG_COMMAND_LINE: {
      if (!data) return false;
      auto* args = static_cast<PluginCommandLine*>(data);
      std::string line;
      for (Int32 i = 1; i < args->argc; ++i) {
        const std::string a = args->argv[i];
        g_runJobs |= a == "-bwtest_job";
        g_runForever |= a == "-bwtest_forever";
        g_stall |= a == "-bwtest_stall";
        g_buildScene |= a == "-bwtest_scene";
        g_failRun |= a == "-bwtest_fail";
        g_exhaustJob |= a == "-bwtest_exhaust_job";
        g_exhaustEvaluation |= a == "-bwtest_exhaust_evaluation";
        g_reportHook |= a == "-bwtest_hook";
        line += (i > 1 ? " " : "") + a;
      }
      maxon::DiagnosticOutput("[Test] command line: @", line);
      return false;
    }
    case PLUGINMSG_HOST_STARTED:
      OnStarted();
      return false;
    case PLUGINMSG_END_OF_ACTIVITY:
      maxon::DiagnosticOutput("[Test] end of activity");
      return false;
    default:
      return false;
  }
}

} // namespace cinema
