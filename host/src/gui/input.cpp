// The host's one pointer and keyboard device, played from a script on the host's clock;
// the editor window's mouse drags read it step by step, and the pointer events it makes
// go to the scene hooks, then to the active tool (the move tool drives object handles).
#include <cinema/basedraw.h>
#include <cinema/general.h>
#include <cinema/plugins.h>
#include <maxon/output.h>

#include "../draw/draw_hooks.h"
#include "../plugin/registry.h"
#include "gui_state.h"
#include "detail/view_records.h"
#include "system/main_loop.h"
#include "system/system_state.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace cinema {
BaseContainer& ToolSettings(BaseDocument* doc, Int32 toolId);
}

namespace {

using namespace cinema;

struct Device {
  std::mutex lock;  // guards everything below
  std::vector<hostdetail::InputSample> script;
  Int64 start = 0;
  size_t played = 0;          // samples handed out as events or drag steps
  hostdetail::InputSample last;  // the last sample of a script that ran out (button up)
  Int32 cursor = 0;
  Int32 held = 0;  // qualifiers of the scripted click or key being delivered
};
Device& TheDevice() {
  static auto* d = new Device();
  return *d;
}

hostdraw::PointerSample ToPointer(const hostdetail::InputSample& s, bool valid) {
  hostdraw::PointerSample p;
  p.x = s.x;
  p.y = s.y;
  p.buttons = s.left ? 1 : 0;
  p.qualifiers = s.qualifiers;
  p.key = s.key;
  p.escape = s.escape;
  p.doubleClick = s.doubleClick;
  p.valid = valid;
  return p;
}

// The state at the host's clock: the latest sample due; once the clock has passed the
// last sample the button, the keys and Escape are up (the pointer stays where it was).
hostdetail::InputSample StateNow(const Device& d) {
  const Int64 clock = hostjobs::ClockMilliseconds();
  hostdetail::InputSample s = d.last;
  if (d.script.empty()) {
    s.qualifiers |= d.held;
    return s;
  }
  size_t due = 0;
  while (due < d.script.size() && d.start + d.script[due].time <= clock) ++due;
  if (due == 0) {
    s.qualifiers |= d.held;
    return s;
  }
  s = d.script[due - 1];
  s.qualifiers |= d.held;
  if (due == d.script.size() && d.start + d.script.back().time < clock) {
    s.left = false;
    s.escape = false;
    s.key = 0;
    s.doubleClick = false;
  }
  return s;
}

} // namespace

namespace hostdraw {

PointerSample CurrentInput() {
  Device& d = TheDevice();
  std::lock_guard guard(d.lock);
  return ToPointer(StateNow(d), true);
}

PointerSample NextInput() {
  Device& d = TheDevice();
  hostdetail::InputSample s;
  Int64 wait = 0;
  {
    std::lock_guard guard(d.lock);
    if (d.played >= d.script.size()) return ToPointer(StateNow(d), false);
    s = d.script[d.played++];
    s.qualifiers |= d.held;
    wait = d.start + s.time - hostjobs::ClockMilliseconds();
  }
  // Moving the clock may run timers: not under the device's lock.
  if (wait > 0) hostjobs::AdvanceClock(wait);
  return ToPointer(s, true);
}

} // namespace hostdraw

namespace cinema::hostgui {

HeldInput::HeldInput(Int32 qualifiers, bool movePointer, Float x, Float y) {
  Device& d = TheDevice();
  std::lock_guard guard(d.lock);
  _previous = d.held;
  d.held |= qualifiers;
  if (!movePointer) return;
  // A script still running keeps the pointer; otherwise it moved to where it clicked.
  const Int64 clock = hostjobs::ClockMilliseconds();
  for (const hostdetail::InputSample& s : d.script)
    if (d.start + s.time > clock) return;
  hostdetail::InputSample last = StateNow(d);
  last.left = false;
  last.escape = false;
  last.key = 0;
  last.doubleClick = false;
  last.qualifiers = 0;
  last.x = x;
  last.y = y;
  d.last = last;
  d.script.clear();
  d.played = 0;
}

HeldInput::~HeldInput() {
  Device& d = TheDevice();
  std::lock_guard guard(d.lock);
  d.held = _previous;
}

} // namespace cinema::hostgui

namespace cinema {

Bool GetInputState(Int32 device, Int32 channel, BaseContainer& result) {
  const hostdraw::PointerSample s = hostdraw::CurrentInput();
  result.FlushAll();
  result.SetInt32(INPUT_DEVICE, device);
  result.SetInt32(INPUT_CHANNEL, channel);
  result.SetInt32(INPUT_QUALIFIER, s.qualifiers);
  if (device == INPUT_DEVICE_MOUSE) {
    if (channel != INPUT_MOUSE_LEFT) return false;
    result.SetInt32(INPUT_VALUE, s.buttons & 1);
    result.SetFloat(INPUT_X, s.x);
    result.SetFloat(INPUT_Y, s.y);
    return true;
  }
  if (device == INPUT_DEVICE_KEYBOARD) {
    if (channel == INPUT_CHANNEL_QUALIFIERS) return true;
    if (channel == KEY_ESC) result.SetInt32(INPUT_VALUE, s.escape ? 1 : 0);
    else result.SetInt32(INPUT_VALUE, s.key == channel ? 1 : 0);
    return true;
  }
  return false;
}

Bool EditorWindow::MouseDragStart(Int32 button, Float x, Float y, Int32 flags) {
  (void)flags;
  if (button != INPUT_MOUSE_LEFT && button != KEY_MLEFT) {
    _dragging = false;
    _last = MOUSEDRAGRESULT::FINISHED;
    return false;
  }
  _x = x;
  _y = y;
  _dragging = true;
  _last = MOUSEDRAGRESULT::CONTINUE;
  return true;
}

MOUSEDRAGRESULT EditorWindow::MouseDrag(Float* dx, Float* dy, BaseContainer* channels) {
  if (dx) *dx = 0;
  if (dy) *dy = 0;
  if (channels) channels->FlushAll();
  if (!_dragging || _last != MOUSEDRAGRESULT::CONTINUE) return _last;
  const hostdraw::PointerSample s = hostdraw::NextInput();
  // The script ran out: the button is up, so no drag loop can hang.
  if (!s.valid) return _last = MOUSEDRAGRESULT::FINISHED;
  if (s.escape) return _last = MOUSEDRAGRESULT::ESCAPE;
  if (!(s.buttons & 1)) return _last = MOUSEDRAGRESULT::FINISHED;
  if (dx) *dx = s.x - _x;
  if (dy) *dy = s.y - _y;
  _x = s.x;
  _y = s.y;
  if (channels) channels->SetInt32(INPUT_QUALIFIER, s.qualifiers);
  return MOUSEDRAGRESULT::CONTINUE;
}

MOUSEDRAGRESULT EditorWindow::MouseDragEnd() {
  _dragging = false;
  if (_last == MOUSEDRAGRESULT::CONTINUE) _last = MOUSEDRAGRESULT::FINISHED;
  return _last;
}

} // namespace cinema

namespace {

using namespace cinema;

// The move tool's handle flow on one press: the first selected object whose handle is
// under the pointer is dragged; the first step opens one undo step, every step moves the
// handle and redraws, Escape takes the step back.
bool HandleDrag(BaseDocument* doc, BaseDraw* bd, EditorWindow& win, const hostdraw::PointerSample& press) {
  const QUALIFIER q = QUALIFIER(press.qualifiers);
  BaseObject* op = nullptr;
  Int32 handle = -1;
  for (BaseObject* candidate : doc->GetActiveObjects()) {
    auto* data = candidate->GetNodeData<ObjectData>();
    if (!data) continue;
    handle = data->DetectHandle(candidate, bd, Int32(press.x), Int32(press.y), q | QUALIFIER::MOUSEHIT);
    if (handle >= 0) {
      op = candidate;
      break;
    }
  }
  if (!op) return false;
  hostdraw::SetHighlight(doc, op, handle);
  BaseLink link;
  link.SetLink(op);
  win.MouseDragStart(INPUT_MOUSE_LEFT, press.x, press.y, 3);
  Vector mouse(press.x, press.y, 0);
  BaseObject* undoCopy = nullptr;
  bool opened = false;
  Float dx = 0, dy = 0;
  while (win.MouseDrag(&dx, &dy, nullptr) == MOUSEDRAGRESULT::CONTINUE) {
    op = static_cast<BaseObject*>(link.ForceGetLink());
    auto* data = op ? op->GetNodeData<ObjectData>() : nullptr;
    if (!data) break;
    mouse.x += dx;
    mouse.y += dy;
    if (!opened) {
      doc->StartUndo();
      doc->AddUndo(UNDOTYPE::CHANGE, op);
      undoCopy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE, nullptr));
      opened = true;
    }
    const QUALIFIER stepQ = QUALIFIER(hostdraw::CurrentInput().qualifiers);
    data->MoveHandle(op, undoCopy, mouse, handle, stepQ, bd);
    DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD);
  }
  const bool cancelled = win.MouseDragEnd() == MOUSEDRAGRESULT::ESCAPE;
  if (opened) {
    doc->EndUndo();
    if (cancelled) doc->DoUndo(false);
  }
  BaseObject::Free(undoCopy);
  if (BaseObject* still = static_cast<BaseObject*>(link.ForceGetLink())) still->Message(32);
  hostdraw::SetHighlight(doc, nullptr, -1);
  EventAdd();
  DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD);
  return true;
}

BaseContainer EventOf(const hostdraw::PointerSample& s) {
  BaseContainer msg(INPUT_EVENT);
  msg.SetInt32(INPUT_DEVICE, INPUT_DEVICE_MOUSE);
  msg.SetInt32(INPUT_CHANNEL, INPUT_MOUSE_LEFT);
  msg.SetInt32(INPUT_VALUE, 1);
  msg.SetInt32(INPUT_QUALIFIER, s.qualifiers);
  msg.SetFloat(INPUT_X, s.x);
  msg.SetFloat(INPUT_Y, s.y);
  msg.SetBool(INPUT_DOUBLECLICK, s.doubleClick);
  return msg;
}

// Scene hooks by priority, highest first; equal priorities in document order.
std::vector<BaseSceneHook*> HooksByPriority(BaseDocument* doc) {
  std::vector<std::pair<Int32, BaseSceneHook*>> hooks;
  const auto registered = hostreg::SceneHooks();
  for (BaseSceneHook* h = doc->GetFirstSceneHook(); h; h = h->GetNext()) {
    Int32 priority = 0;
    for (const auto& r : registered)
      if (r.id == h->GetType()) priority = r.priority;
    hooks.emplace_back(priority, h);
  }
  std::stable_sort(hooks.begin(), hooks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<BaseSceneHook*> out;
  for (const auto& [p, h] : hooks) out.push_back(h);
  return out;
}

void Press(BaseDocument* doc, BaseDraw* bd, const hostdraw::PointerSample& s) {
  EditorWindow win(bd);
  const BaseContainer msg = EventOf(s);
  for (BaseSceneHook* hook : HooksByPriority(doc)) {
    auto* data = hook->GetNodeData<SceneHookData>();
    if (data && data->MouseInput(hook, doc, bd, &win, msg)) return;
  }
  const Int32 action = doc->GetAction();
  if (ToolData* tool = hostreg::FindTool(action)) {
    tool->MouseInput(doc, ToolSettings(doc, action), bd, &win, msg);
    return;
  }
  if (action == ID_MODELING_MOVE) HandleDrag(doc, bd, win, s);
}

void Hover(BaseDocument* doc, BaseDraw* bd, const hostdraw::PointerSample& s) {
  BaseContainer bc;
  bool answered = false;
  for (BaseSceneHook* hook : HooksByPriority(doc)) {
    auto* data = hook->GetNodeData<SceneHookData>();
    if (data && data->GetCursorInfo(hook, doc, bd, s.x, s.y, bc)) {
      answered = true;
      break;
    }
  }
  const Int32 action = doc->GetAction();
  if (!answered)
    if (ToolData* tool = hostreg::FindTool(action)) tool->GetCursorInfo(doc, ToolSettings(doc, action), bd, s.x, s.y, bc);
  TheDevice().cursor = bc.GetInt32(RESULT_CURSOR, 0);
  if (answered || action != ID_MODELING_MOVE) return;
  BaseObject* hovered = nullptr;
  Int32 handle = -1;
  for (BaseObject* op : doc->GetActiveObjects()) {
    auto* data = op->GetNodeData<ObjectData>();
    if (!data) continue;
    handle = data->DetectHandle(op, bd, Int32(s.x), Int32(s.y), QUALIFIER(s.qualifiers));
    if (handle >= 0) {
      hovered = op;
      break;
    }
  }
  // The view shows the handle under the pointer highlighted: redraw when that changes.
  const bool changed = hostdraw::HighlightedObject(doc) != hovered;
  hostdraw::SetHighlight(doc, hovered, handle);
  if (changed) DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD);
}

} // namespace

namespace {

bool LastPlayedDown() {
  Device& d = TheDevice();
  std::lock_guard guard(d.lock);
  return d.played > 0 && d.played <= d.script.size() && d.script[d.played - 1].left;
}

} // namespace

namespace cinema::hostgui {

using hostdetail::InputSample;

void ScriptInput(const std::vector<InputSample>& samples) {
  Device& d = TheDevice();
  std::lock_guard guard(d.lock);
  InputSample last = StateNow(d);
  last.left = false;
  last.escape = false;
  last.key = 0;
  last.qualifiers = 0;
  last.doubleClick = false;
  d.last = last;
  d.script = samples;
  std::stable_sort(d.script.begin(), d.script.end(), [](const InputSample& a, const InputSample& b) { return a.time < b.time; });
  d.start = hostjobs::ClockMilliseconds();
  d.played = 0;
}

int PendingInput() {
  Device& d = TheDevice();
  std::lock_guard guard(d.lock);
  const Int64 clock = hostjobs::ClockMilliseconds();
  int n = 0;
  for (const InputSample& s : d.script) n += d.start + s.time > clock;
  return n;
}

Int32 LastCursor() { return TheDevice().cursor; }

int PlayInput() {
  const size_t before = TheDevice().played;
  bool wasDown = false;
  for (;;) {
    const hostdraw::PointerSample s = hostdraw::NextInput();
    if (!s.valid) break;
    BaseDocument* doc = GetActiveDocument();
    BaseDraw* bd = doc ? doc->GetActiveBaseDraw() : nullptr;
    if (!bd) continue;
    const bool down = s.buttons & 1;
    try {
      if (down && !wasDown) Press(doc, bd, s);
      else if (!down) Hover(doc, bd, s);
    } catch (...) {
      hostconsole::SayCaughtFailure("A pointer event failed");
    }
    // A drag inside Press may have read on to the release.
    wasDown = LastPlayedDown();
  }
  return int(TheDevice().played - before);
}

} // namespace cinema::hostgui
