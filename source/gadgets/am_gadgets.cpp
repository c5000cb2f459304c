// The three Attribute Manager gadgets: their data types (how a record is copied, compared
// and stored) and the registration of their custom GUIs.
#include "optics/gadget_data.h"

#include "gadgets/calc_block_gadget.h"
#include "gadgets/info_sheet_gadget.h"
#include "gadgets/tr_scale_gadget.h"
#include "ground/plugin_ids.h"

#include "ground/plugin_registrations.h"
#include <cinema/files.h>

#include <cinema/basedraw.h>
#include <cinema/customgui.h>
#include <cinema/dialogs.h>
#include <cinema/general.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace cinema {
namespace {

bool ReadInt(HyperFile* hf, Int32& v) { return hf->ReadInt32(&v); }
// Reads through a local, so a failed read leaves v as it was.
bool ReadReal(HyperFile* hf, double& v) {
  Float f = 0.0;
  if (!hf->ReadFloat(&f)) return false;
  v = f;
  return true;
}

// The stored form of each record: only what a saved document needs; the optics refill the
// rest on the next evaluation. Fields not read keep the fresh record's defaults.
bool Write(const InfoSheetData& d, HyperFile* hf) {
  // Read takes the fields back in this order; frameId has to stay last, since level 0 files end
  // before it.
  return hf->WriteInt32(d.projectorId) && hf->WriteInt32(d.lensId) && hf->WriteInt32(d.frameId);
}
bool Read(InfoSheetData& d, HyperFile* hf, Int32 level) {
  if (!ReadInt(hf, d.projectorId) || !ReadInt(hf, d.lensId)) return false;
  return level == 0 || ReadInt(hf, d.frameId);  // level 0 files predate the frame
}
bool Write(const CalcBlockData& d, HyperFile* hf) {
  // Only the mode and the four scene values are stored; the asked inputs and throwDistance start
  // from their defaults after loading.
  return hf->WriteInt32(d.mode) && hf->WriteFloat(d.sceneWidth) && hf->WriteFloat(d.distanceForWidth) &&
         hf->WriteFloat(d.scenePixelSize) && hf->WriteFloat(d.sceneIlluminance);
}
bool Read(CalcBlockData& d, HyperFile* hf, Int32) {
  if (!ReadInt(hf, d.mode) || !ReadReal(hf, d.sceneWidth) || !ReadReal(hf, d.distanceForWidth) ||
      !ReadReal(hf, d.scenePixelSize) || !ReadReal(hf, d.sceneIlluminance))
    return false;
  // A damaged file must not hand the projector a driving input it does not have.
  d.mode = calcblock::ValidMode(d.mode);
  return true;
}
bool Write(const TrScaleData& d, HyperFile* hf) { return hf->WriteFloat(d.throwRatio); }
bool Read(TrScaleData& d, HyperFile* hf, Int32) { return ReadReal(hf, d.throwRatio); }

// The order of two unequal records: the first field that differs decides.
Int32 Order(const InfoSheetData& a, const InfoSheetData& b) {
  // Projector 7 with lens 3 against projector 7 with lens 5 gives -1. Records whose three ids
  // agree get 0, whatever else they hold.
  for (const auto field : {&InfoSheetData::projectorId, &InfoSheetData::lensId, &InfoSheetData::frameId})
    if (a.*field != b.*field) return a.*field > b.*field ? 1 : -1;
  return 0;
}
Int32 Order(const CalcBlockData& a, const CalcBlockData& b) {
  if (a.mode != b.mode) return a.mode > b.mode ? 1 : -1;
  for (const auto field : {&CalcBlockData::sceneWidth, &CalcBlockData::distanceForWidth, &CalcBlockData::scenePixelSize,
                           &CalcBlockData::sceneIlluminance, &CalcBlockData::widthInput, &CalcBlockData::pixelSizeInput,
                           &CalcBlockData::illuminanceInput, &CalcBlockData::throwDistance}) {
    const double x = a.*field, y = b.*field;
    if (x == y) continue;
    // A NaN equals nothing, so it gets past the test above and is decided here as 1; without the
    // isnan tests it would come out as -1.
    return y <= x || std::isnan(x) || std::isnan(y) ? 1 : -1;
  }
  return 1;  // unequal only through a NaN
}
// Called only for records that differ, so there is no answer 0.
Int32 Order(const TrScaleData& a, const TrScaleData& b) { return b.throwRatio <= a.throwRatio ? 1 : -1; }

const Char* DataSymbol(Int32 id) {
  switch (id) {
    case ID_INFO_SHEET_DATA: return "BWINFOSHEET";
    case ID_CALC_BLOCK_DATA: return "BWCALCBLOCK";
    // MakeGadgetDataClass builds the class for three ids only, so what is left here is
    // ID_TR_SCALE_DATA.
    default: return "BWTRSCALE";
  }
}

// Gives the host one way to create, copy, compare and store a record, whichever of the three types
// it is. Record picks the matching Read, Write and Order overloads at compile time, so a new
// record type needs all three, besides a default constructor and operator==. The dynamic casts
// turn a null pointer or a record of another type into a refusal.
template <typename Record>
class GadgetDataClass : public CustomDataTypeClass {
public:
  explicit GadgetDataClass(Int32 id) : _id(id) {}
  Int32 GetId() override { return _id; }
  CustomDataType* AllocData() override { return new (std::nothrow) Record(); }
  void FreeData(CustomDataType* data) override { delete static_cast<Record*>(data); }
  Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans*) override {
    const auto* s = dynamic_cast<const Record*>(src);
    auto* d = dynamic_cast<Record*>(dst);
    if (!s || !d) return false;
    *d = *s;
    return true;
  }
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    const auto* x = dynamic_cast<const Record*>(a);
    const auto* y = dynamic_cast<const Record*>(b);
    // Records that are missing or of another type cannot be ordered and count as equal.
    if (!x || !y || *x == *y) return 0;
    return Order(*x, *y);
  }
  Bool WriteData(const CustomDataType* data, HyperFile* hf) override {
    const auto* d = dynamic_cast<const Record*>(data);
    return d && hf && Write(*d, hf);
  }
  Bool ReadData(CustomDataType* data, HyperFile* hf, Int32 level) override {
    auto* d = dynamic_cast<Record*>(data);
    if (!d || !hf) return false;
    // A negative level reads nothing and leaves the record as it is, yet counts as success.
    if (level < 0) return true;
    // Read into a fresh record first: if the file ends halfway the caller's record is untouched,
    // and fields that are not stored get their defaults.
    Record read;
    if (!Read(read, hf, level)) return false;
    *d = read;
    return true;
  }
  const Char* GetResourceSym() override { return DataSymbol(_id); }

private:
  Int32 _id;
};

CustomDataTypeClass* MakeGadgetDataClass(Int32 id) {
  switch (id) {
    case ID_CALC_BLOCK_DATA: return new (std::nothrow) GadgetDataClass<CalcBlockData>(id);
    case ID_TR_SCALE_DATA: return new (std::nothrow) GadgetDataClass<TrScaleData>(id);
    case ID_INFO_SHEET_DATA: return new (std::nothrow) GadgetDataClass<InfoSheetData>(id);
    // Null stands for an unknown id as well as for lack of memory; both registration functions
    // treat it as a failure.
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- GUI plug-ins

using NewGui = iCustomGui* (*)(const BaseContainer&, CustomGuiData*);

// Describes one custom GUI to the host and ties it to the single data type it edits. The creation
// function is passed in, so one class serves all three gadgets.
class GadgetGuiData : public CustomGuiData {
public:
  GadgetGuiData(Int32 id, Int32 dataType, const Char* symbol, NewGui make)
      : _id(id), _dataType(dataType), _symbol(symbol), _make(make) {}
  Int32 GetId() override { return _id; }
  iCustomGui* Alloc(const BaseContainer& settings) override { return _make(settings, this); }
  void Free(iCustomGui* gui, void*) override { delete gui; }
  const Char* GetResourceSym() override { return _symbol; }
  Int32 GetResourceDataType(Int32*& table) override {
    // The table is the member itself, so it is valid only as long as this object lives; the 1
    // returned is its number of entries.
    table = &_dataType;
    return 1;
  }

private:
  Int32 _id;
  Int32 _dataType;
  const Char* _symbol;
  NewGui _make;
};

CustomGuiData* MakeGuiData(Int32 gui) {
  switch (gui) {
    case ID_INFO_SHEET_GUI:
      return new (std::nothrow) GadgetGuiData(gui, ID_INFO_SHEET_DATA, "BWINFOSHEETGUI", NewInfoSheetGui);
    case ID_CALCULATION_BLOCK_GUI:
      return new (std::nothrow) GadgetGuiData(gui, ID_CALC_BLOCK_DATA, "BWCALCBLOCKGUI", NewCalcBlockGui);
    default: return new (std::nothrow) GadgetGuiData(gui, ID_TR_SCALE_DATA, "BWTRSCALEGUI", NewTrScaleGui);
  }
}

// One row of the table in RegisterAmGadgets. The disk level comes back as the level given to
// ReadData, so it has to rise when a record's stored form grows.
struct Gadget {
  const char* name;
  Int32 dataType;
  Int32 gui;
  Int32 diskLevel;
  C4DLibrary* library;
};

} // namespace

// Registers the three record types alone, with no library and no GUI. The ids and disk levels
// match those in RegisterAmGadgets, so the stored form is the same either way.
Bool RegisterGadgetDataTypes() {
  for (Int32 id : {ID_INFO_SHEET_DATA, ID_CALC_BLOCK_DATA, ID_TR_SCALE_DATA}) {
    CustomDataTypeClass* type = MakeGadgetDataClass(id);
    // The sheet's frame came with disk level 1.
    const Int32 level = id == ID_INFO_SHEET_DATA ? 1 : 0;
    if (!type || !RegisterCustomDataTypePlugin(String("Projector gadget data"), 0, type, level)) return false;
  }
  return true;
}

Bool RegisterAmGadgets() {
  // Static because the host goes on using the installed libraries after this function has
  // returned.
  static C4DLibrary infoLib, calcLib, trScaleLib;
  const Gadget gadgets[] = {
      {"Projector Info Sheet", ID_INFO_SHEET_DATA, ID_INFO_SHEET_GUI, 1, &infoLib},
      {"Projector Calculation Block", ID_CALC_BLOCK_DATA, ID_CALCULATION_BLOCK_GUI, 0, &calcLib},
      {"Projector Throw Ratio Scale", ID_TR_SCALE_DATA, ID_THROW_RATIO_SCALE_GUI, 0, &trScaleLib},
  };
  constexpr Int32 kLibrarySize = 520;
  Bool ok = false;
  // Each gadget goes in as library, data type, then GUI. The first failure ends the function and
  // leaves the earlier registrations in place.
  for (const Gadget& g : gadgets) {
    *g.library = C4DLibrary();
    if (!InstallLibrary(g.gui, g.library, 1000, kLibrarySize)) return false;
    CustomDataTypeClass* type = MakeGadgetDataClass(g.dataType);
    if (!type || !RegisterCustomDataTypePlugin(String(g.name), kLibrarySize, type, g.diskLevel)) return false;
    CustomGuiData* gui = MakeGuiData(g.gui);
    if (!gui) return false;
    ok = RegisterCustomGuiPlugin(String(g.name), 0, gui);
    if (!ok) return false;
  }
  return ok;
}

} // namespace cinema
