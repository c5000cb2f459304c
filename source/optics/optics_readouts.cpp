// What the Attribute Manager shows of the optics after every recompute: the short texts,
// the calculation block and throw-ratio scale records, and the feasibility word.
#include "optics/optics_internal.h"

#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "ProjectorDatabase.h"

#include <cstring>

namespace cinema::optics {
namespace {

// mw x mh: the native matrix of the recompute (the container's when the records are missing).
TrScaleData MakeTrScale(const ProjectorRecordCache& cache, const BaseContainer* bc, const DbRuntimeData* records,
                        const ProjectorSettings& settings, const OpticsResult& in, Int32 mw, Int32 mh) {
  // Every field not set below keeps its TrScaleData default, which is how a custom projector ends
  // up with no lens entries and no lens name.
  TrScaleData s;
  // The floor keeps the fallback ends of half and twice the ratio above zero.
  s.throwRatio = std::max(in.throwRatio, 0.001);
  s.editable = settings.drivingInput == DrivingInput::Distance ? 1 : 0;
  double lo = 0.0, hi = 0.0;
  if (settings.IsCustom()) {
    const double a = settings.trMin, b = settings.trMax;
    // An end the user left out is made from the current ratio: with both limits at 0 and a ratio
    // of 1.6 the scale runs from 0.8 to 3.2.
    lo = a > 0.001 ? a : 0.5 * s.throwRatio;
    hi = b > lo ? b : 2.0 * s.throwRatio;
  } else {
    std::vector<LensThrowRange> list;
    CollectLensThrowRanges(bc, in.imageWidth, mw, mh, list);
    // The lens whose range the optics use, also when the model does not offer the one named.
    const Int32 current = LensOfFigures(bc);
    const bool fixed = settings.lensFixed;
    for (const LensThrowRange& l : list) {
      // Lenses beyond the record's capacity are dropped before they can widen the range, so the
      // ends match the entries listed.
      if (s.lensCount >= TrScaleData::kMaxLenses) break;
      if (!(l.minRatio > 0.0) && !(l.maxRatio > 0.0)) continue;
      // A fixed lens stands alone on the scale, and the ends are then its own.
      if (fixed && l.lensId != current) continue;
      TrScaleLens& entry = s.lenses[size_t(s.lensCount++)];
      entry.ratioMin = l.minRatio;
      entry.ratioMax = l.maxRatio;
      const Vector c = ThrowRatioSpectralColor(RepresentativeThrowRatio(l.minRatio, l.maxRatio));
      entry.color[0] = c.x, entry.color[1] = c.y, entry.color[2] = c.z;
      entry.isCurrent = l.lensId == current ? 1 : 0;
      // Zero in lo or hi means not found yet, and a lens with one known end moves only that end.
      // Lenses of 1.2 to 1.5 and 1.8 to 2.4 give 1.2 to 2.4.
      if (l.minRatio > 0.0 && (lo <= 0.0 || l.minRatio < lo)) lo = l.minRatio;
      if (l.maxRatio > 0.0 && l.maxRatio > hi) hi = l.maxRatio;
    }
    // No lenses, a missing end or a single fixed ratio such as 0.8 to 0.8 leave no span to draw;
    // the resolved range replaces the half and double ends only if it has a real width.
    if (!(lo > 0.0) || !(hi > lo)) {
      lo = 0.5 * s.throwRatio;
      hi = 2.0 * s.throwRatio;
      double a = 0.0, b = 0.0;
      if (ResolveThrowRatioRange(cache, bc, records, in.imageWidth, a, b) && b > a) lo = a, hi = b;
    }
    if (current > 0) {
      const std::shared_ptr<kestrune::ProjectorDatabase> db = optics::Database();
      if (const kestrune::LensRecord* lens = db ? db->GetLensById(current) : nullptr) {
        const std::string& label = !lens->Ref.empty() ? lens->Ref : !lens->Model3DName.empty() ? lens->Model3DName
                                                                                                : lens->Label;
        // One byte is kept back for the terminating zero, so a long name is cut to fit the fixed
        // array.
        const size_t n = std::min(label.size(), s.lensName.size() - 1);
        std::memcpy(s.lensName.data(), label.data(), n);
        s.lensName[n] = 0;
      }
    }
  }
  // The range is stretched to hold the current ratio even when no lens reaches it: lenses of 1.2
  // to 1.5 with a ratio of 2.0 give 1.2 to 2.0.
  s.rangeMin = std::min(s.throwRatio, lo);
  const double top = std::max(s.throwRatio, hi);
  s.rangeMax = top > s.rangeMin ? top : 1.01 * s.rangeMin + 0.0001;
  return s;
}

} // namespace

// Comes last in PublishOptics, because it needs the asked pixel size and illuminance filled in and
// the container already updated.
void WriteOpticsReadouts(const ProjectorRecordCache& cache, BaseObject* op, BaseContainer* bc,
                         const DbRuntimeData* records, const ProjectorSettings& s, const OpticsResult& in) {
  const bool custom = s.IsCustom();
  const Int32 mw = in.nativeW, mh = in.nativeH;

  SetString(bc, PROJ_MATRIX_TEXT, in.matrixText);
  SetString(bc, PROJ_LUMENS_TEXT, in.lumensText);
  SetString(bc, PROJ_TR_RANGE_TEXT, in.ratioRangeText);
  SetString(bc, PROJ_LENS_TR_RANGE_TEXT, in.lensRatioRangeText);
  SetString(bc, PROJ_WIDTH_TEXT, in.widthText);
  SetString(bc, PROJ_DISTANCE_TEXT, in.distanceText);
  SetString(bc, PROJ_PIXEL_SIZE_TEXT, in.pixelSizeText);
  SetString(bc, PROJ_ILLUMINANCE_TEXT, in.illuminanceText);

  CalcBlockData block;
  block.mode = Int32(s.drivingInput);
  block.sceneWidth = in.imageWidth;
  block.distanceForWidth = in.wantedDistance;
  block.scenePixelSize = in.pixelSize;
  block.sceneIlluminance = in.illuminance;
  block.widthInput = in.wantedWidth;
  block.pixelSizeInput = in.askedPixelSize;
  block.illuminanceInput = in.askedIlluminance;
  block.throwDistance = in.throwDistance;
  bc->SetData(PROJ_CALC_BLOCK, GeData(ID_CALC_BLOCK_DATA, block));
  bc->SetData(PROJ_TR_SCALE, GeData(ID_TR_SCALE_DATA, MakeTrScale(cache, bc, records, s, in, mw, mh)));

  UpdateProjectorInfoStrings(op);
  // The stack passed on is the one read back after its gap may have been narrowed, not the one the
  // optics were computed with.
  UpdateStackInfoStringsWith(op, records, &in.stack);

  // A custom projector stays feasible here, since no lens list applies to it. For a catalogue
  // model the lens count is read from the container, so PublishOptics has to store it before this
  // call.
  std::string feasibility = "Feasible";
  if (!custom) {
    if (s.modelId <= 0) feasibility = "Unknown";
    else if (ReadLensCoverageCount(bc) == 0) feasibility = "Out of range";
  }
  SetString(bc, PROJ_FEASIBILITY_TEXT, feasibility);
}

} // namespace cinema::optics
