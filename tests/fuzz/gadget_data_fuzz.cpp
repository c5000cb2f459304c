// Feeds arbitrary bytes to the readers of the projector's gadget records as a document
// file hands them over: the first byte picks the record, the rest is its stored form.
// A record is read whole or not at all, and what is read keeps its bounds.
#include <cinema/cinema.h>

#include "optics/gadget_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace cinema;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Registered() {
  static const bool ok = RegisterGadgetDataTypes();
  return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Require(Registered());
  if (size == 0) return 0;
  const Int32 ids[] = {ID_INFO_SHEET_DATA, ID_CALC_BLOCK_DATA, ID_TR_SCALE_DATA};
  const Int32 id = ids[data[0] % 3];
  CustomDataTypeClass* type = FindCustomDataTypePlugin(id);
  Require(type != nullptr);
  CustomDataType* record = type->AllocData();
  Require(record != nullptr);
  CustomDataType* fresh = type->AllocData();
  HyperFile hf;
  hf.OpenMemoryRead(std::vector<char>(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size));
  if (type->ReadData(record, &hf, 0)) {
    if (auto* scale = dynamic_cast<TrScaleData*>(record)) {
      Require(scale->lensCount >= 0 && scale->lensCount <= TrScaleData::kMaxLenses);
      Require(std::memchr(scale->lensName.data(), 0, scale->lensName.size()) != nullptr);
    }
    // What was read writes back, and reads again into the same stored form.
    HyperFile out;
    out.OpenMemoryWrite();
    Require(type->WriteData(record, &out));
    HyperFile again;
    again.OpenMemoryRead(out.GetMemory());
    CustomDataType* copy = type->AllocData();
    Require(type->ReadData(copy, &again, 0));
    HyperFile out2;
    out2.OpenMemoryWrite();
    Require(type->WriteData(copy, &out2));
    Require(out2.GetMemory() == out.GetMemory());
    type->FreeData(copy);
  } else {
    Require(type->Compare(record, fresh) == 0);  // a failed read leaves the record as it was
  }
  type->FreeData(fresh);
  type->FreeData(record);
  return 0;
}
