/*
 * Rebuilds an optics result from stored values without solving anything, and turns a result into
 * its display texts. PublishedPicture reads a handful of container values into a blank settings
 * object and hands it to PublishedOptics, which does the copying for both entry points.
 * FillReadoutTexts belongs to the recompute instead and expects the numbers of the result to be
 * final when it runs.
 */
#include "optics/optics_result.h"

#include "settings/projector_params.h"
#include "settings/projector_values.h"

#include <string>

namespace cinema {

OpticsResult PublishedOptics(const ProjectorSettings& s, const DbRuntimeData* records) {
  // What is not copied keeps its default: the lens range stays 1 to 1, the covering count -1 and
  // the texts empty, so DistanceMin and DistanceMax say nothing about the lenses here.
  OpticsResult r;
  r.drive = s.drivingInput;
  // The matrix the view draws with: a custom projector's own, else the records', else HD.
  Int32 w = 1920, h = 1080;
  if (s.sourceMode == 1) {
    w = s.resX;
    h = s.resY;
    HoldResolution(w, h);
  } else if (records && records->loaded) {
    // The floor of one keeps the division for the aspect valid when a record has no matrix.
    w = std::max<Int32>(1, records->nativeWidth);
    h = std::max<Int32>(1, records->nativeHeight);
  }
  r.nativeW = w;
  r.nativeH = h;
  r.outW = s.outResX;
  r.outH = s.outResY;
  r.aspect = double(h) / double(w);
  r.imageWidth = s.imageWidth;
  r.throwDistance = s.throwDistance;
  // Only one ratio survives in the container, as PublishOptics overwrites the clamped ratio with
  // the final one.
  r.throwRatio = r.clampedRatio = s.throwRatio;
  r.pixelSize = s.pixelSize;
  r.illuminance = s.illuminance;
  r.wantedWidth = s.rememberedWidth;
  r.lensOffsetX = s.dbOffsetX;
  r.lensOffsetY = s.dbOffsetY;
  r.shiftX = s.shiftX;
  r.shiftY = s.shiftY;
  return r;
}

OpticsResult PublishedPicture(const BaseContainer& bc, const DbRuntimeData* records) {
  // Drive, pixel size, illuminance and remembered width are not read, so those results carry mere
  // settings defaults.
  ProjectorSettings s;
  s.sourceMode = bc.GetInt32(PROJ_SOURCE_MODE);
  s.resX = bc.GetInt32(PROJ_RES_X);
  s.resY = bc.GetInt32(PROJ_RES_Y);
  s.outResX = bc.GetInt32(PROJ_OUT_RES_X);
  s.outResY = bc.GetInt32(PROJ_OUT_RES_Y);
  s.imageWidth = ProjectorFloat(bc, PROJ_IMAGE_WIDTH);
  s.throwRatio = ProjectorFloat(bc, PROJ_THROW_RATIO);
  s.throwDistance = ProjectorFloat(bc, PROJ_THROW_DISTANCE);
  s.shiftX = ProjectorFloat(bc, PROJ_SHIFT_X);
  s.shiftY = ProjectorFloat(bc, PROJ_SHIFT_Y);
  s.dbOffsetX = ProjectorFloat(bc, PROJ_DB_OFFSET_X);
  s.dbOffsetY = ProjectorFloat(bc, PROJ_DB_OFFSET_Y);
  return PublishedOptics(s, records);
}

void FillReadoutTexts(OpticsResult& r, const ProjectorSettings& s, bool fallback) {
  r.matrixText = std::to_string(r.nativeW) + " x " + std::to_string(r.nativeH);
  if (fallback) r.matrixText += " (DB fallback)";
  r.lumensText = FormatText(fallback ? "%.0f lumens (DB fallback)" : "%.0f lumens", r.lumensBeforeLoss);
  const std::string range = FormatText("%.2f - %.2f", r.ratioMin, r.ratioMax);
  if (fallback) {
    // Without records there is no range to show, so the ids tell which model and lens were looked
    // for.
    r.ratioRangeText = "Projector #" + std::to_string(s.modelId) + " / Lens #" + std::to_string(s.lensId);
    r.lensRatioRangeText = "-";
  } else {
    r.ratioRangeText = range;
    r.lensRatioRangeText = s.IsCustom() ? std::string("N/A (Custom)") : range;
  }
  r.widthText = FormatText("%.2f m", r.imageWidth / 100.0);
  r.distanceText = FormatText("%.2f m", r.throwDistance / 100.0);
  r.pixelSizeText = FormatText("%.2f mm", r.pixelSize);
  r.illuminanceText = FormatText("%.0f lux", r.illuminance);
}

} // namespace cinema
