// The datasheet of a database projector's model and lens as read-only texts, and the
// ids the information sheet draws from.
#include "optics/optics_internal.h"

#include "database/shared_projector_database.h"
#include "ground/recent_values.h"
#include "settings/projector_settings.h"

#include "ProjectorDatabase.h"

#include <charconv>
#include <memory>
#include <initializer_list>
#include <numeric>

namespace cinema {
namespace {

// In the order the description shows them.
constexpr Int32 kInfoTextIds[] = {6010, 6011, 6012, 6020, 6021, 6022, 6023, 6024, 6025, 6026, 6027, 6030,
                                  6031, 6040, 6041, 6042, 6043, 6044, 6045, 6046, 6050, 6051, 6052, 6053};
// The one mark for a value the catalogue does not give, as the datasheet card and the
// information sheet show it.
const std::string kNone = "N.C";

// The first run of decimal digits; 0 when there is none or it does not fit a count.
Int32 FirstDigitRun(const std::string& text) {
  const auto begin = std::find_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (begin == text.end()) return 0;
  const char* first = text.data() + (begin - text.begin());
  Int32 value = 0;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  (void)end;
  return ec == std::errc() ? value : 0;
}

template <typename Record>
std::string LabelOf(const Record* r) {
  return r && !r->Label.empty() ? r->Label : kNone;
}

std::string Or(const std::string& text) { return text.empty() ? kNone : text; }

Int32 RoundHalfAway(double v) {
  if (!(v > 0.0) || v > 2e9) return 0;
  return Int32(std::floor(v + 0.5));
}

std::string AspectText(const kestrune::ProjectorRecord& p) {
  Int32 a = RoundHalfAway(p.ImageRatioH), b = RoundHalfAway(p.ImageRatioV);
  if ((a == 0 || b == 0) && p.MatrixH >= 1 && p.MatrixV >= 1) {
    const Int32 g = std::gcd(p.MatrixH, p.MatrixV);
    a = p.MatrixH / g;
    b = p.MatrixV / g;
    if (a == 8 && b == 5) a = 16, b = 10;
  }
  if (a == 0 || b == 0) return kNone;
  return std::to_string(a) + ":" + std::to_string(b);
}

// The datasheet texts of one model with one lens, in the order of kInfoTextIds.
std::vector<std::string> DatasheetTexts(const kestrune::ProjectorDatabase* db, const kestrune::ProjectorRecord* p,
                                        Int32 lensId) {
  const kestrune::LensRecord* lens = lensId >= 1 ? db->GetLensById(lensId) : nullptr;
  std::string matrix = kNone;
  if (p->MatrixH >= 1 && p->MatrixV >= 1) {
    matrix = std::to_string(p->MatrixH) + " x " + std::to_string(p->MatrixV);
    if (p->HasQuadPixelDrive)
      matrix += " -> " + std::to_string(2 * p->MatrixH) + " x " + std::to_string(2 * p->MatrixV) + " (XPR)";
  }
  // Each figure of a group printed on its own, a missing one (stored as -1) as the mark.
  auto figure = [](const char* f, double v) { return v >= 0.0 ? FormatText(f, v) : kNone; };
  auto group = [&](const char* f, std::initializer_list<double> values, const char* join, const char* unit) {
    std::string text;
    bool any = false;
    for (double v : values) {
      if (!text.empty()) text += join;
      text += figure(f, v);
      any = any || v > 0.0;
    }
    return any ? text + unit : kNone;
  };
  return {
      LabelOf(db->GetBrandById(p->IdBrand)),
      !p->Label.empty() ? p->Label : Or(p->Ref),
      Or(p->Ref),
      LabelOf(db->GetChipTechnologyById(FirstDigitRun(p->IdChipTechnology))),
      LabelOf(db->GetLampTypeById(FirstDigitRun(p->IdLampType))),
      matrix,
      AspectText(*p),
      p->HasQuadPixelDrive ? "Yes" : "No",
      p->ChipSizeD > 0.0 || p->ChipSizeL > 0.0
          ? figure("%.2f\"", p->ChipSizeD) + " diag / " + figure("%.2f\"", p->ChipSizeL)
          : kNone,
      p->RefreshRate > 0.0 ? FormatText("%.0f Hz", p->RefreshRate) : kNone,
      p->ContrastRatio >= 1 ? std::to_string(p->ContrastRatio) + ":1" : kNone,
      group("%.0f", {p->LumensNormalISO, p->LumensNormalANSI}, " / ", " lm"),
      group("%.0f", {p->LumensEcoISO, p->LumensEcoANSI}, " / ", " lm"),
      p->Width > 0.0 || p->Height > 0.0 || p->Depth > 0.0
          ? FormatText("%.3f x %.3f x %.3f m", p->Width, p->Height, p->Depth)
          : kNone,
      p->Weight > 0.0 ? FormatText("%.1f kg", p->Weight) : kNone,
      p->IdChassisColor >= 1 ? LabelOf(db->GetChassisColorById(p->IdChassisColor)) : kNone,
      p->IdLensMounting >= 1 ? LabelOf(db->GetLensMountingById(p->IdLensMounting)) : kNone,
      group("%.0f", {p->PowerNormal220, p->PowerEco220, p->PowerStrike220}, " / ", " W"),
      p->VInclination != 0.0 || p->HInclination != 0.0
          ? FormatText("%.0f\xC2\xB0 / %.0f\xC2\xB0", p->VInclination, p->HInclination)
          : kNone,
      p->StackMaxWNF >= 1 ? std::to_string(p->StackMaxWNF) : kNone,
      lens ? Or(lens->Ref) : kNone,
      lens ? (!lens->Label.empty() ? lens->Label : Or(lens->Ref)) : kNone,
      lens ? LabelOf(db->GetLensTypeById(lens->IdLensType)) : kNone,
      lens && (lens->MinFValue > 0.0 || lens->MaxFValue > 0.0)
          ? FormatText("F%.1f - F%.1f", lens->MinFValue, lens->MaxFValue)
          : kNone,
  };
}

// The texts computed lately, by catalogue, model and lens: a hall holds many projectors
// alike, and each build asked for the same texts. A catalogue loaded again is a new one.
struct DatasheetKey {
  std::weak_ptr<kestrune::ProjectorDatabase> db;
  Int32 projectorId = 0;
  Int32 lensId = 0;
};
using Datasheet = std::vector<std::string>;

std::shared_ptr<const Datasheet> DatasheetOf(const std::shared_ptr<kestrune::ProjectorDatabase>& db,
                                             const kestrune::ProjectorRecord* p, Int32 projectorId, Int32 lensId) {
  static auto* recent = new RecentValues<DatasheetKey, Datasheet, 64>();
  if (auto known = recent->Find([&](const DatasheetKey& k) {
        return k.projectorId == projectorId && k.lensId == lensId && k.db.lock() == db;
      }))
    return known;
  auto texts = std::make_shared<const Datasheet>(DatasheetTexts(db.get(), p, lensId));
  recent->Keep({db, projectorId, lensId}, texts);
  return texts;
}

} // namespace

void UpdateProjectorInfoStrings(BaseObject* op) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  InfoSheetData sheet;
  sheet.projectorId = bc->GetInt32(PROJ_MODEL_ID);
  sheet.lensId = LensOfFigures(bc);
  const Int32 choice = ReadFrameChoice(*bc);
  sheet.frameId = choice == FRAME_CHOICE_CUSTOM ? -1 : FrameAccessoryOf(choice);
  bc->SetData(PROJ_INFO_SHEET, GeData(ID_INFO_SHEET_DATA, sheet));

  static const std::vector<std::string> none(std::size(kInfoTextIds), kNone);
  const std::shared_ptr<kestrune::ProjectorDatabase> db =
      optics::IsDatabase(bc) && sheet.projectorId >= 1 ? optics::Database() : nullptr;
  const kestrune::ProjectorRecord* p = db ? db->GetProjectorById(sheet.projectorId) : nullptr;
  const std::shared_ptr<const std::vector<std::string>> known =
      p ? DatasheetOf(db, p, sheet.projectorId, sheet.lensId) : nullptr;
  const std::vector<std::string>& texts = known ? *known : none;
  for (size_t i = 0; i < std::size(kInfoTextIds); ++i) optics::SetString(bc, kInfoTextIds[i], texts[i]);
}

} // namespace cinema
