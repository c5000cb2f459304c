// The "Lux Meter" viewport tool: the surface point under the cursor is measured while the
// tool is active (a cross and a heads-up panel of the projectors lighting it); a left
// click drops a Sonde there, which goes on measuring after the tool is left.
#include "lux/lux_meter_tool.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"

#include <new>

namespace cinema {

namespace {
constexpr Int32 kShowLux = 1002;
constexpr Int32 kShowDistance = 1003;
constexpr Int32 kShowPitch = 1004;
constexpr Int32 kRedrawFlags = 0x502;
} // namespace

Bool LuxMeterTool::GetCursorInfo(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, Float x, Float y,
                                 BaseContainer& bc) {
  (void)data;
  bc.SetInt32(RESULT_CURSOR, MOUSE_CROSS);
  if (!doc || !bd) return true;
  const bool hadHit = _hasHit;
  _hasHit = false;
  const LuxSceneRayHit hit = _measure.CastViewRay(doc, bd, x, y);
  if (hit.hit) {
    _hasHit = true;
    _hitPoint = hit.point;
    _measure.MeasureAt(doc, _hitPoint, true, nullptr);
  }
  if (hadHit || _hasHit) DrawViews(DRAWFLAGS(kRedrawFlags));
  return true;
}

void LuxMeterTool::ApplyReadout(const BaseContainer& data) {
  _measure.SetReadout(data.GetBool(kShowLux, true), data.GetBool(kShowDistance, true), data.GetBool(kShowPitch, true));
}

Int32 LuxMeterTool::Draw(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
                         Int32 flags) {
  (void)bh;
  (void)bt;
  if (flags != 0 || !bd || !doc || !_hasHit) return 0;
  ApplyReadout(data);
  _measure.DrawCross(bd, _hitPoint);
  _measure.DrawPanel(bd, _hitPoint, nullptr);
  return 0;
}

Bool LuxMeterTool::MouseInput(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, EditorWindow* win,
                              const BaseContainer& msg) {
  (void)data;
  (void)win;
  if (!doc || !bd || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return true;
  const LuxSceneRayHit hit = _measure.CastViewRay(doc, bd, msg.GetFloat(INPUT_X), msg.GetFloat(INPUT_Y));
  if (!hit.hit) return true;
  BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
  if (!sonde) return false;
  // As an object made from the host's menu: named after its type.
  if (!sonde->GetName().IsPopulated()) sonde->SetName(String("Sonde"));
  doc->StartUndo();
  doc->InsertObject(sonde, nullptr, nullptr);
  doc->AddUndo(UNDOTYPE::NEWOBJ, sonde);
  sonde->SetRelPos(hit.point);
  doc->SetActiveObject(sonde, SELECTION_NEW);
  doc->EndUndo();
  EventAdd();
  return true;
}

Int32 LuxMeterTool::GetToolPluginId() const { return ID_LUX_METER_TOOL; }

Int32 LuxMeterTool::GetState(BaseDocument* doc) {
  (void)doc;
  return CommandData::CMD_ENABLED;
}

void LuxMeterTool::InitDefaultSettings(BaseDocument* doc, BaseContainer& data) {
  data.SetBool(kShowLux, true);
  data.SetBool(kShowDistance, true);
  data.SetBool(kShowPitch, true);
  DescriptionToolData::InitDefaultSettings(doc, data);
}

Bool RegisterLuxMeterTool() {
  auto* tool = new (std::nothrow) LuxMeterTool();
  if (!tool) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::LUX_METER));
  return RegisterToolPlugin(
      ID_LUX_METER_TOOL, String("Lux Meter"), 0, icon.get(),
      String("Hover a surface to list the projectors lighting that point; left-click to add a Sonde there"), tool);
}

} // namespace cinema
