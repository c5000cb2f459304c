// The input device and the handles: constraint projection, the scripted pointer read by
// GetInputState and by the editor window's drags, the move tool's handle flow with undo
// and Escape, and the routing of pointer events to scene hooks and tools.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace {

using namespace cinema;
using hosttest::InputSample;

constexpr Int32 kKnob = 1090101;
constexpr Int32 kHook = 1090102;
constexpr Int32 kTool = 1090103;
constexpr Int32 kValue = 1;  // the knob's position along its object X axis

int g_endDrag = 0;
std::vector<Float> g_steps;

// One handle on the object's X axis at the container's value.
struct Knob : ObjectData {
  static NodeData* Alloc() { return new Knob(); }
  Int32 GetHandleCount(const BaseObject*) const override { return 1; }
  void GetHandle(BaseObject* op, Int32, HandleInfo& info) override {
    info.position = Vector(op->GetDataInstance()->GetFloat(kValue), 0, 0);
    info.direction = Vector(1, 0, 0);
    info.type = HANDLECONSTRAINTTYPE::LINEAR;
  }
  void SetHandle(BaseObject* op, Int32, Vector p, const HandleInfo&) override {
    op->GetDataInstance()->SetFloat(kValue, p.x);
    g_steps.push_back(p.x);
  }
  Bool Message(GeListNode*, Int32 type, void*) override {
    if (type == 32) ++g_endDrag;
    return true;
  }
};

std::vector<std::string> g_events;
struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook(); }
  Bool MouseInput(BaseSceneHook*, BaseDocument*, BaseDraw*, EditorWindow*, const BaseContainer& msg) override {
    g_events.push_back("hook press " + std::to_string(Int32(msg.GetFloat(INPUT_X))));
    return (msg.GetInt32(INPUT_QUALIFIER) & Int32(QUALIFIER::CTRL)) != 0;
  }
  // Claims the cursor over the view's top strip.
  Bool GetCursorInfo(BaseSceneHook*, BaseDocument*, BaseDraw*, Float, Float y, BaseContainer& bc) override {
    if (y >= 20) return false;
    bc.SetInt32(RESULT_CURSOR, MOUSE_MOVE_HAND);
    return true;
  }
};

struct Tool : DescriptionToolData {
  Bool MouseInput(BaseDocument*, BaseContainer& data, BaseDraw*, EditorWindow* win, const BaseContainer& msg) override {
    g_events.push_back("tool press " + std::to_string(data.GetInt32(7)));
    // A modal drag of its own, to the end of the button.
    win->MouseDragStart(INPUT_MOUSE_LEFT, msg.GetFloat(INPUT_X), msg.GetFloat(INPUT_Y), 3);
    Float dx, dy, sum = 0;
    while (win->MouseDrag(&dx, &dy, nullptr) == MOUSEDRAGRESULT::CONTINUE) sum += dx;
    win->MouseDragEnd();
    g_events.push_back("tool dragged " + std::to_string(Int32(sum)));
    return true;
  }
  Bool GetCursorInfo(BaseDocument*, BaseContainer&, BaseDraw*, Float, Float, BaseContainer& bc) override {
    bc.SetInt32(RESULT_CURSOR, MOUSE_CROSS);
    return true;
  }
  void InitDefaultSettings(BaseDocument*, BaseContainer& data) override { data.SetInt32(7, 70); }
  String GetResourceSymbol() const override { return String("tinputtool"); }
  Int32 GetToolPluginId() const override { return kTool; }
};

// A described tool that answers another id than it registers under.
struct Stray : DescriptionToolData {
  Int32 GetToolPluginId() const override { return kTool + 100; }
};

class Input : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    ASSERT_TRUE(RegisterObjectPlugin(kKnob, String("Knob"), 0, Knob::Alloc, String("knob"), nullptr, 0));
    ASSERT_TRUE(RegisterSceneHookPlugin(kHook, String("Hook"), 0, Hook::Alloc, 3000, 0));
    ASSERT_TRUE(RegisterToolPlugin(kTool, String("Tool"), 0, nullptr, String("tool"), new Tool()));
    g_endDrag = 0;
    g_steps.clear();
    g_events.clear();
    hosttest::ScriptInput({});
    doc = BaseDocument::Alloc();
    SetActiveDocument(doc);
    bd = doc->GetActiveBaseDraw();
    hosttest::SetViewSize(bd, 320, 240);
    hosttest::LookAt(bd, Vector(0, 0, 0), Vector(0, 0, 1));
    knob = BaseObject::Alloc(kKnob);
    knob->SetRelPos(Vector(0, 0, 200));  // its handle starts on pixel (160, 120)
    doc->InsertObject(knob, nullptr, nullptr);
    doc->SetActiveObject(knob);
  }
  void TearDown() override {
    hosttest::ScriptInput({});
    hosttest::SetDrawMilliseconds(0);
    SetActiveDocument(nullptr);
    BaseDocument::Free(doc);
    hosttest::PumpMainThread();  // the change events the drags posted
  }
  Float Value() const { return knob->GetDataInstance()->GetFloat(kValue); }
  BaseDocument* doc = nullptr;
  BaseDraw* bd = nullptr;
  BaseObject* knob = nullptr;
};

TEST_F(Input, CalculateNewPositionLandsExactlyOnTheConstraintUnderThePointer) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<Float> u(-1, 1);
  auto rv = [&](Float s) { return Vector(u(rng) * s, u(rng) * s, u(rng) * s); };
  for (int view = 0; view < 60; ++view) {
    hosttest::LookAt(bd, rv(400) + Vector(0, 0, -900), rv(50));
    hosttest::SetViewProjection(bd, view % 3 == 2 ? VIEWPROJECTION::PARALLEL : VIEWPROJECTION::PERSPECTIVE, 0.7);
    // An object frame with rotation, scale and shear.
    const Matrix mg(rv(100), Vector(1.5, 0.2, 0) + rv(0.1), Vector(-0.1, 0.8, 0.3) + rv(0.1), Vector(0, 0.2, 1.2) + rv(0.1));
    HandleInfo h;
    h.position = rv(30);
    h.direction = rv(1) + Vector(0.3, 0, 0);
    h.center = rv(30);
    h.radius = 5 + 20 * (u(rng) + 1);
    const std::string what = "view " + std::to_string(view);

    // LINEAR: a pointer on the line's picture gives that point of the line.
    h.type = HANDLECONSTRAINTTYPE::LINEAR;
    const Float t = 10 * u(rng);
    const Vector onLine = h.position + h.direction * t;
    const Vector got = h.CalculateNewPosition(bd, mg, bd->WS(mg * onLine));
    EXPECT_LT((got - onLine).GetLength(), 1e-6 * (1 + onLine.GetLength())) << what;

    // FREE and PLANAR: any pointer; the result is on the plane and under the pointer.
    const Vector mouse(320 * (u(rng) + 1) / 2, 240 * (u(rng) + 1) / 2, 0);
    for (HANDLECONSTRAINTTYPE type : {HANDLECONSTRAINTTYPE::FREE, HANDLECONSTRAINTTYPE::PLANAR}) {
      h.type = type;
      const Vector p = h.CalculateNewPosition(bd, mg, mouse);
      const Vector s = bd->WS(mg * p);
      EXPECT_NEAR(s.x, mouse.x, 1e-6) << what;
      EXPECT_NEAR(s.y, mouse.y, 1e-6) << what;
      if (type == HANDLECONSTRAINTTYPE::PLANAR)
        EXPECT_NEAR(maxon::Dot(p - h.position, h.direction), 0, 1e-6) << what;
      else  // at the handle's camera depth
        EXPECT_NEAR(bd->WC(mg * p).z, bd->WC(mg * h.position).z, 1e-6) << what;
    }

    // RADIAL: the result is on the circle; a pointer on the circle's picture gives that point.
    h.type = HANDLECONSTRAINTTYPE::RADIAL;
    const Vector n = h.direction.GetNormalized();
    const Vector a = maxon::Cross(n, Vector(0, 1, 0.3)).GetNormalized(), b = maxon::Cross(n, a);
    const Float angle = 3 * u(rng);
    const Vector onCircle = h.center + (a * std::cos(angle) + b * std::sin(angle)) * h.radius;
    const Vector r = h.CalculateNewPosition(bd, mg, bd->WS(mg * onCircle));
    EXPECT_LT((r - onCircle).GetLength(), 1e-6 * (1 + h.radius)) << what;
    const Vector any = h.CalculateNewPosition(bd, mg, mouse);
    EXPECT_NEAR((any - h.center).GetLength(), h.radius, 1e-9 * h.radius) << what;
    EXPECT_NEAR(maxon::Dot(any - h.center, n), 0, 1e-9 * h.radius) << what;
  }
}

TEST_F(Input, GetInputStateReadsTheSampleOfTheVirtualClockAndReleasesAtTheEnd) {
  hosttest::ScriptInput({
      {0, 10, 20, true, Int32(QUALIFIER::SHIFT)},
      {100, 15, 25, true, Int32(QUALIFIER::CTRL)},
      {150, 15, 25, true, 0, 0, true},
  });
  BaseContainer st;
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, st));
  EXPECT_EQ(st.GetInt32(INPUT_VALUE), 1);
  EXPECT_EQ(st.GetFloat(INPUT_X), 10);
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, st));
  EXPECT_EQ(st.GetInt32(INPUT_QUALIFIER), Int32(QUALIFIER::SHIFT));
  GeSleep(120);  // the main thread's sleep moves the clock into the second sample
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, st));
  EXPECT_EQ(st.GetInt32(INPUT_QUALIFIER), Int32(QUALIFIER::CTRL));
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, st));
  EXPECT_EQ(st.GetFloat(INPUT_Y), 25);
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_KEYBOARD, KEY_ESC, st));
  EXPECT_EQ(st.GetInt32(INPUT_VALUE), 0);
  EXPECT_EQ(hosttest::PendingInput(), 1);
  GeSleep(100);  // past the end: the button is up, Escape released, the position stays
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, st));
  EXPECT_EQ(st.GetInt32(INPUT_VALUE), 0);
  EXPECT_EQ(st.GetFloat(INPUT_X), 15);
  EXPECT_FALSE(GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_RIGHT, st));
  EXPECT_FALSE(GetInputState(12345, 0, st));
}

TEST_F(Input, DragStepsGiveTheMotionSinceTheLastStepAndMoveTheClock) {
  struct Row {
    const char* name;
    std::vector<InputSample> script;
    std::vector<Float> dx;
    MOUSEDRAGRESULT end;
    Int64 elapsed;
  };
  const Row rows[] = {
      {"release", {{0, 5, 5, true}, {40, 9, 5, true}, {90, 4, 6, true}, {100, 4, 6, false}}, {4, -5}, MOUSEDRAGRESULT::FINISHED, 100},
      {"escape", {{0, 5, 5, true}, {30, 8, 5, true}, {60, 8, 5, true, 0, 0, true}, {70, 20, 5, true}}, {3}, MOUSEDRAGRESULT::ESCAPE, 60},
      {"script ends with the button down", {{0, 0, 0, true}, {10, 1, 0, true}}, {1}, MOUSEDRAGRESULT::FINISHED, 10},
  };
  for (const Row& r : rows) {
    hosttest::ScriptInput(r.script);
    const Int64 t0 = hosttest::ClockMilliseconds();
    EditorWindow win(bd);
    ASSERT_TRUE(win.MouseDragStart(INPUT_MOUSE_LEFT, r.script[0].x, r.script[0].y, 3));
    std::vector<Float> got;
    Float dx = 0, dy = 0;
    MOUSEDRAGRESULT res;
    int guard = 0;
    while ((res = win.MouseDrag(&dx, &dy, nullptr)) == MOUSEDRAGRESULT::CONTINUE && ++guard < 100) got.push_back(dx);
    // The first sample is the press itself: no motion.
    ASSERT_FALSE(got.empty()) << r.name;
    EXPECT_EQ(got.front(), 0) << r.name;
    got.erase(got.begin());
    EXPECT_EQ(got, r.dx) << r.name;
    EXPECT_EQ(res, r.end) << r.name;
    EXPECT_EQ(win.MouseDragEnd(), r.end) << r.name;
    EXPECT_EQ(hosttest::ClockMilliseconds() - t0, r.elapsed) << r.name;
  }
}

TEST_F(Input, EditorDragsTakeOnlyTheLeftButtonAndReadTheDeviceAtEachStep) {
  const std::vector<InputSample> script = {
      {0, 50, 50, true},
      {20, 60, 50, true},
      {40, 70, 50, true, Int32(QUALIFIER::SHIFT)},
      {60, 80, 50, true},
      {80, 80, 50},
  };
  // Another button starts nothing and consumes no input: the loop ends at once.
  hosttest::ScriptInput(script);
  {
    EditorWindow win(bd);
    EXPECT_FALSE(win.MouseDragStart(INPUT_MOUSE_RIGHT, 50, 50, MOUSEDRAG_DONTHIDEMOUSE | MOUSEDRAG_NOMOVE));
    Float dx = 1, dy = 1;
    EXPECT_EQ(win.MouseDrag(&dx, &dy, nullptr), MOUSEDRAGRESULT::FINISHED);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(win.MouseDragEnd(), MOUSEDRAGRESULT::FINISHED);
    EXPECT_EQ(hosttest::PendingInput(), int(script.size()) - 1);  // only the press is due
  }

  // Both names of the left button drag. Each step hands over the qualifiers of its own
  // sample, and the keyboard state read inside the step agrees with them.
  for (Int32 button : {Int32(KEY_MLEFT), Int32(INPUT_MOUSE_LEFT)}) {
    hosttest::ScriptInput(script);
    EditorWindow win(bd);
    ASSERT_TRUE(win.MouseDragStart(button, 50, 50, MOUSEDRAG_DONTHIDEMOUSE | MOUSEDRAG_NOMOVE));
    std::vector<std::pair<Float, Int32>> steps;
    Float dx = 0, dy = 0;
    BaseContainer channels, keys;
    while (win.MouseDrag(&dx, &dy, &channels) == MOUSEDRAGRESULT::CONTINUE) {
      ASSERT_TRUE(GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, keys));
      EXPECT_EQ(keys.GetInt32(INPUT_QUALIFIER), channels.GetInt32(INPUT_QUALIFIER)) << button;
      steps.emplace_back(dx, channels.GetInt32(INPUT_QUALIFIER));
    }
    EXPECT_EQ(win.MouseDragEnd(), MOUSEDRAGRESULT::FINISHED);
    const std::vector<std::pair<Float, Int32>> want = {{0, 0}, {10, 0}, {10, Int32(QUALIFIER::SHIFT)}, {10, 0}};
    EXPECT_EQ(steps, want) << button;
  }
}

TEST_F(Input, AStepThatTakesLongerThanTheSamplesGetsTheLateSamplesAtOnce) {
  // A drag whose every step costs 70 ms of the clock over samples 20 ms apart: each step
  // still gets the next sample, with no wait once the clock has passed it, so the motion
  // arrives whole and late, as from a real pointer queue.
  hosttest::ScriptInput({{0, 0, 0, true}, {20, 5, 0, true}, {40, 10, 0, true}, {60, 15, 0, true}, {80, 15, 0}});
  const Int64 t0 = hosttest::ClockMilliseconds();
  EditorWindow win(bd);
  ASSERT_TRUE(win.MouseDragStart(KEY_MLEFT, 0, 0, 3));
  std::vector<Int64> stepTimes;
  Float dx = 0, dy = 0, sum = 0;
  while (win.MouseDrag(&dx, &dy, nullptr) == MOUSEDRAGRESULT::CONTINUE) {
    stepTimes.push_back(hosttest::ClockMilliseconds() - t0);
    sum += dx;
    hosttest::AdvanceClock(70);
  }
  win.MouseDragEnd();
  EXPECT_EQ(sum, 15);
  EXPECT_EQ(stepTimes, (std::vector<Int64>{0, 70, 140, 210}));
}

TEST_F(Input, TheMoveToolDragsAHandleInOneUndoStepAndEscapeRestoresIt) {
  ASSERT_TRUE(DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW));
  const int undoBefore = doc->GetUndoStepCount();
  const int drawsBefore = hosttest::DrawViewsCount();
  hosttest::ScriptInput({{0, 161, 121}});
  hosttest::PlayInput();
  EXPECT_EQ(hosttest::HighlightedObject(doc), knob);
  // Hovering redrew the view with the handle in the highlight colour.
  EXPECT_EQ(hosttest::DrawViewsCount(), drawsBefore + 1);
  bool highlighted = false;
  for (const auto& it : hosttest::DisplayItemsOf(bd, knob))
    highlighted |= it.pass == DRAWPASS::HANDLES && it.colour == GetViewColor(VIEWCOLOR_ACTIVEHANDLE);
  EXPECT_TRUE(highlighted);
  hosttest::ScriptInput({{0, 160, 120, true}, {10, 176, 130, true}, {20, 192, 110, true}, {30, 192, 110}});
  EXPECT_EQ(hosttest::PlayInput(), 4);
  // 32 pixels at depth 200 with 320 px per unit at depth 1: 20 units, whatever y did.
  ASSERT_EQ(g_steps.size(), 2u);
  EXPECT_NEAR(g_steps[0], 10, 1e-9);
  EXPECT_NEAR(Value(), 20, 1e-9);
  EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
  EXPECT_EQ(g_endDrag, 1);
  EXPECT_GE(hosttest::DrawViewsCount() - drawsBefore, 4);
  EXPECT_EQ(hosttest::HighlightedObject(doc), nullptr);
  // The view shows the moved handle: its dot is in the display list at pixel 192.
  bool seen = false;
  for (const auto& it : hosttest::DisplayItemsOf(bd, knob))
    if (it.pass == DRAWPASS::HANDLES && std::fabs(it.screen[0].x - 189) < 1e-9) seen = true;
  EXPECT_TRUE(seen);

  // Escape in mid-drag takes the step back.
  hosttest::ScriptInput({{0, 192, 120, true}, {10, 224, 120, true}, {20, 224, 120, true, 0, 0, true}});
  hosttest::PlayInput();
  EXPECT_NEAR(Value(), 20, 1e-9);
  EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
  EXPECT_EQ(g_endDrag, 2);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(Value(), 0, 1e-12);

  // A slow scene: every redraw costs 150 ms of the clock, so a drag takes longer than its samples.
  hosttest::SetDrawMilliseconds(150);
  const Int64 t0 = hosttest::ClockMilliseconds();
  hosttest::ScriptInput({{0, 160, 120, true}, {10, 176, 120, true}, {20, 192, 120, true}, {30, 192, 120}});
  hosttest::PlayInput();
  hosttest::SetDrawMilliseconds(0);
  // 10 ms to the first step, then two step redraws and the closing one; later samples are late.
  EXPECT_EQ(hosttest::ClockMilliseconds() - t0, 10 + 3 * 150);
  EXPECT_NEAR(Value(), 20, 1e-9);

  // A press beside every handle starts nothing.
  g_steps.clear();
  hosttest::ScriptInput({{0, 40, 40, true}, {10, 60, 40, true}, {20, 60, 40}});
  hosttest::PlayInput();
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(Input, PointerEventsGoToTheHooksFirstThenToTheActiveTool) {
  // A Ctrl press is consumed by the hook: the handle stays.
  hosttest::ScriptInput({{0, 160, 120, true, Int32(QUALIFIER::CTRL)}, {10, 190, 120, true, Int32(QUALIFIER::CTRL)}, {20, 190, 120}});
  hosttest::PlayInput();
  EXPECT_EQ(g_events, std::vector<std::string>{"hook press 160"});
  EXPECT_NEAR(Value(), 0, 1e-12);
  // The hook answers the cursor over the top strip.
  hosttest::ScriptInput({{0, 50, 10}});
  hosttest::PlayInput();
  EXPECT_EQ(hosttest::LastCursor(), MOUSE_MOVE_HAND);
  // With the tool active, presses the hook leaves go to the tool (with its settings).
  doc->SetAction(kTool);
  g_events.clear();
  hosttest::ScriptInput({{0, 5, 50}, {10, 5, 50, true}, {20, 25, 50, true}, {30, 30, 50, true}, {40, 30, 50}});
  hosttest::PlayInput();
  EXPECT_EQ(hosttest::LastCursor(), MOUSE_CROSS);
  EXPECT_EQ(g_events, (std::vector<std::string>{"hook press 5", "tool press 70", "tool dragged 25"}));
  EXPECT_NEAR(Value(), 0, 1e-12);
}

TEST_F(Input, ADescribedToolsSettingsAreShownFromItsResourceAndEditable) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(BW_TEST_OUTPUT_DIR) / ("tool_resource_" + std::to_string(::getpid()));
  fs::create_directories(root / "res/description");
  std::ofstream(root / "res/description/tinputtool.json") << R"({"name": "tinputtool", "parameters": [
      {"id": 5, "type": "group", "label": "Readout"},
      {"id": 6, "type": "bool", "label": "Show the distance", "parent": 5},
      {"id": 7, "type": "long", "label": "Strength", "parent": 5}]})";
  hosttest::AddResourceFolder(root.string());
  EXPECT_FALSE(RegisterToolPlugin(kTool + 1, String("Stray"), 0, nullptr, String(), new Stray()));

  // Rows in the resource's order, with the values InitDefaultSettings gave.
  const auto rows = hosttest::ToolSettingRows(doc, kTool);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].label, "Show the distance");
  EXPECT_EQ(rows[1].value.GetType(), DA_NIL);  // not set yet
  EXPECT_EQ(rows[2].value.GetInt32(), 70);

  // Edits of described parameters of the right type land in the settings the tool is given
  // and redraw the views; anything else is refused and writes nothing.
  doc->SetAction(kTool);
  const int draws = hosttest::DrawViewsCount();
  EXPECT_TRUE(hosttest::EditToolSetting(doc, kTool, 7, GeData(Int32(12))));
  EXPECT_TRUE(hosttest::EditToolSetting(doc, kTool, 6, GeData(true)));
  EXPECT_GT(hosttest::DrawViewsCount(), draws);
  EXPECT_FALSE(hosttest::EditToolSetting(doc, kTool, 8, GeData(Int32(1))));       // not described
  EXPECT_FALSE(hosttest::EditToolSetting(doc, kTool, 7, GeData(Float(1.5))));    // another type
  EXPECT_FALSE(hosttest::EditToolSetting(doc, kTool, 5, GeData(Int32(1))));      // a group
  EXPECT_FALSE(hosttest::EditToolSetting(doc, kTool + 50, 7, GeData(Int32(1))));  // no such tool
  EXPECT_EQ(hosttest::ToolSettingsOf(doc, kTool).GetInt32(7), 12);
  EXPECT_TRUE(hosttest::ToolSettingsOf(doc, kTool).GetBool(6));
  EXPECT_EQ(hosttest::ToolSettingsOf(doc, kTool).FindIndex(8), -1);
  hosttest::ScriptInput({{0, 5, 50}, {10, 5, 50, true}, {20, 5, 50}});
  hosttest::PlayInput();
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "tool press 12"), g_events.end());
  hosttest::ClearResourceFolders();
  fs::remove_all(root);
}

} // namespace
