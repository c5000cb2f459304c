// Test controls of the views and of the input device; never used by the plug-in.
#pragma once

#include <cinema/basedraw.h>
#include <cinema/cinema.h>

#include "../src/detail/view_records.h"

#include <string>
#include <vector>

namespace hosttest {

using cinema::Float;
using cinema::Int32;
using cinema::Int64;
using cinema::Vector;

// ---- views ----
// One call drawn into a view, as recorded in its display list.
using hostdetail::DisplayItem;

// Frame size in pixels (640 x 480 by default).
void SetViewSize(cinema::BaseDraw* bd, Int32 width, Int32 height);
// Points the editor camera from eye at target (world up +Y).
void LookAt(cinema::BaseDraw* bd, const Vector& eye, const Vector& target);
// A parallel projection: pixels per unit and, for the fixed-axis kinds, the centre point.
void SetViewProjection(cinema::BaseDraw* bd, cinema::VIEWPROJECTION projection, Float zoom = 1,
                       const Vector& centre = Vector());
// The host's "frame all": the view keeps its direction and its camera moves back (or a
// parallel view zooms) until every object it draws lies inside the frame. False when the
// view's document draws nothing or the view looks through a scene camera.
bool FrameAll(cinema::BaseDraw* bd);
// A further view of the document (after the existing ones).
cinema::BaseDraw* AddView(cinema::BaseDocument* doc);
void SetActiveView(cinema::BaseDocument* doc, cinema::BaseDraw* bd);
// Draws one view of its document now, without evaluating (main thread).
bool DrawView(cinema::BaseDraw* bd);
// The display list and the RGBA pixels of the view's last draw.
const hostdetail::DisplayList& DisplayList(const cinema::BaseDraw* bd);
std::vector<DisplayItem> DisplayItemsOf(const cinema::BaseDraw* bd, const cinema::BaseList2D* owner);
// The pixel (r, g, b, a) at (x, y) of the last draw; all -1 outside the frame.
struct Pixel { int r = -1, g = -1, b = -1, a = -1; };
Pixel ViewPixel(const cinema::BaseDraw* bd, Int32 x, Int32 y);
// The camera depth at the pixel after the last draw (infinity where nothing was drawn).
float ViewDepth(const cinema::BaseDraw* bd, Int32 x, Int32 y);
// Saves the last draw as PNG; why not, when it is not, in why.
bool SaveViewPng(const cinema::BaseDraw* bd, const std::string& path, std::string* why = nullptr);
// Every DrawViews moves the host's clock on by this much (a slow scene), 0 by default.
void SetDrawMilliseconds(Int64 ms);
// Whether the views' pixel loops may take their AVX2 form (on by default where the
// processor has it); off, they run as built for any x86-64.
void AllowWideVectors(bool allowed);
// The object the host shows highlighted (pointer over one of its handles, or dragged).
const cinema::BaseObject* HighlightedObject(const cinema::BaseDocument* doc);

// ---- input ----
using hostdetail::InputSample;
// Replaces the device's script; times count from the host's clock now. Once the script has
// run out the button is up (its last pointer position stays).
void ScriptInput(const std::vector<InputSample>& samples);
// Samples not yet reached.
int PendingInput();
// Plays the script through the active view of the active document: presses go to the scene
// hooks by priority, then to the active tool (the host's move tool handles the objects'
// handles); moves ask for the cursor. Answers how many samples were played.
int PlayInput();
// The cursor the last pointer move asked for (0 none).
Int32 LastCursor();

// ---- tools ----
// A tool's settings in a document (its InitDefaultSettings fills them on first use).
cinema::BaseContainer& ToolSettingsOf(cinema::BaseDocument* doc, Int32 toolId);
// The tool's settings as the Attribute Manager shows them while the tool is active: each
// parameter of the description resource the tool names, in order, with its value now.
// Empty for a tool without a resource, or one that cannot be loaded.
struct ToolSettingRow {
  Int32 id = 0;
  Int32 dtype = 0;
  std::string label;
  cinema::GeData value;
};
std::vector<ToolSettingRow> ToolSettingRows(cinema::BaseDocument* doc, Int32 toolId);
// A user's edit of a tool setting: a parameter of the tool's resource, with a value of its
// type, is written into the settings and the views are redrawn. False (nothing written)
// otherwise.
bool EditToolSetting(cinema::BaseDocument* doc, Int32 toolId, Int32 id, const cinema::GeData& value);

} // namespace hosttest
