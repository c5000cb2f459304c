// The "Lux Meter" tool (ID_LUX_METER_TOOL); its settings are laid out by "toolluxmeter".
#pragma once

#include "lux/lux_measure.h"

#include <cinema/cinema.h>

namespace cinema {

class LuxMeterTool : public DescriptionToolData {
public:
  Bool MouseInput(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, EditorWindow* win,
                  const BaseContainer& msg) override;
  Int32 Draw(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
             Int32 flags) override;
  Bool GetCursorInfo(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, Float x, Float y,
                     BaseContainer& bc) override;
  String GetResourceSymbol() const override { return String("toolluxmeter"); }
  Int32 GetState(BaseDocument* doc) override;
  void InitDefaultSettings(BaseDocument* doc, BaseContainer& data) override;
  Int32 GetToolPluginId() const override;

  // Hands the settings' readout switches (each on when absent) to the measurer.
  void ApplyReadout(const BaseContainer& data);

  const LuxSceneMeasure& Measure() const { return _measure; }
  bool HasHit() const { return _hasHit; }
  const Vector& HitPoint() const { return _hitPoint; }

private:
  LuxSceneMeasure _measure;
  bool _hasHit = false;
  Vector _hitPoint;
};

} // namespace cinema
