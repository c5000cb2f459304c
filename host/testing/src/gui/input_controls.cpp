// Test controls of the pointer and keyboard device: scripted input and playing it into the
// active view.
#include <cinema/general.h>

#include "gui/gui_state.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"

#include <algorithm>
#include <vector>

namespace hosttest {

// Turns a pointer drag into timed samples and passes them to the host's input device, where
// PlayInput plays them. A drag is a press, one sample for each path point and a release where the
// last sample was.
void ScriptPointerDrag(int x, int y, const std::vector<DragPoint>& path, Int32 qualifiers, Int64 stepMs) {
  std::vector<InputSample> samples;
  InputSample press;
  press.x = x;
  press.y = y;
  press.left = true;
  press.qualifiers = qualifiers;
  samples.push_back(press);
  Int64 t = 0;
  for (const DragPoint& p : path) {
    InputSample s = press;
    // A step below 1 counts as 1, so time keeps rising. With a step of 10, two points lie at 10
    // and 20 and the release at 30.
    t += std::max<Int64>(stepMs, 1);
    s.time = t;
    s.x = p.x;
    s.y = p.y;
    s.escape = p.escape;
    samples.push_back(s);
  }
  // With an empty path this copies the press, which makes a plain click.
  InputSample release = samples.back();
  release.time = t + std::max<Int64>(stepMs, 1);
  release.left = false;
  release.escape = false;
  samples.push_back(release);
  ScriptInput(samples);
}

void ScriptInput(const std::vector<InputSample>& samples) { cinema::hostgui::ScriptInput(samples); }

int PendingInput() { return cinema::hostgui::PendingInput(); }

Int32 LastCursor() { return cinema::hostgui::LastCursor(); }

int PlayInput() { return cinema::hostgui::PlayInput(); }

} // namespace hosttest
