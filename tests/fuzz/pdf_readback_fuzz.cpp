// Any bytes as a PDF read back by the self-test: the check ends with an answer and a
// reason from its list, never a crash or a read outside the bytes.
#include "report/report_selftest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const bool sound = cinema::RbPdfBytesWellFormed(bytes, reason);
  if (sound && !reason.empty()) std::abort();
  if (!sound && !reason.empty() && reason != "no header" && reason != "no startxref" &&
      reason != "startxref does not point at xref" && reason.rfind("xref entry ", 0) != 0)
    std::abort();
  return 0;
}
