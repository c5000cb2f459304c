/*
 * Copies the host's allocated UTF-8 buffer into a std::string, then frees the buffer.
 */
#include "report/report_host_text.h"

namespace cinema {

std::string Utf8(maxon::String const& text) {
  maxon::Char* copy = text.GetCStringCopy(maxon::STRINGENCODING::UTF8);
  if (!copy) return {};
  std::string result(copy);
  maxon::DeleteMem(copy);
  return result;
}

}  // namespace cinema
