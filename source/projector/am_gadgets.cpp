// The three Attribute Manager gadgets: their libraries, data types and custom GUIs are
// registered here; their records and drawing belong to the gadgets subsystem.
#include "main/plugin_registrations.h"

#include <new>

namespace cinema {
namespace {

struct GadgetRecord : CustomDataType {};

class GadgetDataClass : public CustomDataTypeClass {
public:
  explicit GadgetDataClass(Int32 id) : _id(id) {}
  Int32 GetId() override { return _id; }
  CustomDataType* AllocData() override { return new (std::nothrow) GadgetRecord(); }
  void FreeData(CustomDataType* data) override { delete static_cast<GadgetRecord*>(data); }
  Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans*) override { return src && dst; }
  Int32 Compare(const CustomDataType*, const CustomDataType*) override { return 0; }
  Bool WriteData(const CustomDataType* data, HyperFile* hf) override { return data && hf; }
  Bool ReadData(CustomDataType* data, HyperFile* hf, Int32) override { return data && hf; }

private:
  Int32 _id;
};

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

Bool RegisterAmGadgets() {
  static C4DLibrary infoLib, calcLib, trScaleLib;
  const Gadget gadgets[] = {
      {"Projector Info Sheet", 1070179, 1070180, 1, &infoLib},
      {"Projector Calculation Block", 1069936, 1070178, 0, &calcLib},
      {"Projector Throw Ratio Scale", 1070177, 1070175, 0, &trScaleLib},
  };
  constexpr Int32 kLibrarySize = 520;
  Bool ok = false;
  for (const Gadget& g : gadgets) {
    *g.library = C4DLibrary();
    if (!InstallLibrary(g.gui, g.library, 1000, kLibrarySize)) return false;
    auto* type = new (std::nothrow) GadgetDataClass(g.dataType);
    if (!type || !RegisterCustomDataTypePlugin(String(g.name), kLibrarySize, type, g.diskLevel)) return false;
    auto* gui = new (std::nothrow) GadgetGuiData(g.gui);
    if (!gui) return false;
    ok = RegisterCustomGuiPlugin(String(g.name), 0, gui);
    if (!ok) return false;
  }
  return ok;
}

} // namespace cinema
