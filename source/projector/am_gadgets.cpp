// The three Attribute Manager gadgets: their libraries, data types and custom GUIs are
// registered here; their records and drawing belong to the gadgets subsystem.
#include "projector/gadget_data.h"

#include "main/plugin_registrations.h"
#include <cinema/files.h>

#include <new>

namespace cinema {
namespace {

// Field by field, in declaration order; a record is read whole or not at all.
struct RecordIo {
  HyperFile* hf;
  bool ok = true;
  void Int(Int32& v, bool write) { ok = ok && (write ? hf->WriteInt32(v) : hf->ReadInt32(&v)); }
  void Real(double& v, bool write) { ok = ok && (write ? hf->WriteFloat(v) : hf->ReadFloat(&v)); }
};

void Visit(CalcBlockData& d, RecordIo& io, bool write) {
  io.Int(d.mode, write);
  for (double* v : {&d.outWidth, &d.outDistance, &d.outPixelSize, &d.outIlluminance, &d.inWidth, &d.inPixelSize,
                    &d.inIlluminance, &d.inDistance})
    io.Real(*v, write);
}

void Visit(TrScaleData& d, RecordIo& io, bool write) {
  io.Real(d.currentRatio, write);
  io.Real(d.scaleMin, write);
  io.Real(d.scaleMax, write);
  io.Int(d.distanceDriven, write);
  io.Int(d.slotCount, write);
  for (TrScaleSlot& s : d.slots) {
    io.Real(s.minRatio, write);
    io.Real(s.maxRatio, write);
    for (double& c : s.colour) io.Real(c, write);
    io.Int(s.isCurrent, write);
  }
  for (char& c : d.lensLabel) {
    Int32 v = c;
    io.Int(v, write);
    if (!write) c = char(v);
  }
  d.lensLabel.back() = 0;
  if (d.slotCount < 0 || d.slotCount > TrScaleData::kSlots) io.ok = false;
}

void Visit(InfoSheetData& d, RecordIo& io, bool write) {
  io.Int(d.modelId, write);
  io.Int(d.lensId, write);
  io.Int(d.frameCode, write);
}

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
    return x && y && *x == *y ? 0 : 1;
  }
  Bool WriteData(const CustomDataType* data, HyperFile* hf) override {
    const auto* d = dynamic_cast<const Record*>(data);
    if (!d || !hf) return false;
    Record copy = *d;
    RecordIo io{hf};
    Visit(copy, io, true);
    return io.ok;
  }
  Bool ReadData(CustomDataType* data, HyperFile* hf, Int32) override {
    auto* d = dynamic_cast<Record*>(data);
    if (!d || !hf) return false;
    Record read;
    RecordIo io{hf};
    Visit(read, io, false);
    if (io.ok) *d = read;
    return io.ok;
  }

private:
  Int32 _id;
};

CustomDataTypeClass* MakeGadgetDataClass(Int32 id) {
  switch (id) {
    case ID_CALC_BLOCK_DATA: return new (std::nothrow) GadgetDataClass<CalcBlockData>(id);
    case ID_TR_SCALE_DATA: return new (std::nothrow) GadgetDataClass<TrScaleData>(id);
    case ID_INFO_SHEET_DATA: return new (std::nothrow) GadgetDataClass<InfoSheetData>(id);
    default: return nullptr;
  }
}

class GadgetGuiData : public CustomGuiData {
public:
  explicit GadgetGuiData(Int32 id) : _id(id) {}
  Int32 GetId() override { return _id; }

private:
  Int32 _id;
};

struct Gadget {
  const char* name;
  Int32 dataType;
  Int32 gui;
  Int32 diskLevel;
  C4DLibrary* library;
};

} // namespace

Bool RegisterGadgetDataTypes() {
  for (Int32 id : {ID_INFO_SHEET_DATA, ID_CALC_BLOCK_DATA, ID_TR_SCALE_DATA}) {
    CustomDataTypeClass* type = MakeGadgetDataClass(id);
    if (!type || !RegisterCustomDataTypePlugin(String("Projector gadget data"), 0, type, 0)) return false;
  }
  return true;
}

Bool RegisterAmGadgets() {
  static C4DLibrary infoLib, calcLib, trScaleLib;
  const Gadget gadgets[] = {
      {"Projector Info Sheet", ID_INFO_SHEET_DATATYPE, ID_INFO_SHEET_GUI, 1, &infoLib},
      {"Projector Calculation Block", ID_CALCULATION_BLOCK_DATATYPE, ID_CALCULATION_BLOCK_GUI, 0, &calcLib},
      {"Projector Throw Ratio Scale", ID_THROW_RATIO_SCALE_DATATYPE, ID_THROW_RATIO_SCALE_GUI, 0, &trScaleLib},
  };
  constexpr Int32 kLibrarySize = 520;
  Bool ok = false;
  for (const Gadget& g : gadgets) {
    *g.library = C4DLibrary();
    if (!InstallLibrary(g.gui, g.library, 1000, kLibrarySize)) return false;
    CustomDataTypeClass* type = MakeGadgetDataClass(g.dataType);
    if (!type || !RegisterCustomDataTypePlugin(String(g.name), kLibrarySize, type, g.diskLevel)) return false;
    auto* gui = new (std::nothrow) GadgetGuiData(g.gui);
    if (!gui) return false;
    ok = RegisterCustomGuiPlugin(String(g.name), 0, gui);
    if (!ok) return false;
  }
  return ok;
}

} // namespace cinema
