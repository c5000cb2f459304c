// Any bytes as the container a scene document stores its report in: the report either
// fails to load or loads, saves and loads again as the same report, keeping the format
// version it was stored with, and lays out into pages.
#include <cinema/basecontainer.h>
#include <cinema/files.h>
#include <cinema/scene.h>

#include "report/report_layout.h"
#include "report/report_storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace cinema;

void Require(bool ok) {
  if (!ok) std::abort();
}

struct Document {
  BaseDocument* doc = BaseDocument::Alloc();
  ~Document() { BaseDocument::Free(doc); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HyperFile in;
  in.OpenMemoryRead(std::vector<char>(data, data + size));
  BaseContainer stored;
  if (!in.ReadContainer(&stored)) return 0;

  Document document;
  Require(document.doc != nullptr);
  document.doc->GetDataInstance()->SetContainer(kRbStorageId, stored);
  RbReport report;
  if (!RbLoadReport(document.doc, report)) return 0;

  RbSaveReport(document.doc, report);
  const BaseContainer* saved = document.doc->GetDataInstance()->GetContainerInstance(kRbStorageId);
  Require(saved != nullptr);
  Require(saved->GetInt32(1) == std::max(kRbStorageVersion, stored.GetInt32(1)));
  RbReport again;
  Require(RbLoadReport(document.doc, again));
  Require(again == report);

  const std::vector<RbPage> pages = RbLayoutReport(report, RbSceneData{}, nullptr);
  Require(!pages.empty());
  return 0;
}
