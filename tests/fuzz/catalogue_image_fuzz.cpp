// Any bytes as a deciphered catalogue (the SQLite image the opener hands on): the
// reader loads it or refuses it without crashing, and a catalogue that loads answers
// its queries from what it read.
#include "ProjectorDatabase.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("bw-catalogue-fuzz-" + std::to_string(::getpid()) + ".db");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kestrune::ProjectorDatabase db(file);
  const bool loaded = db.Load();
  if (loaded != db.IsLoaded()) std::abort();
  if (!loaded && (db.GetLastLoadError() == kestrune::ProjectorDatabase::kLoadErrorNone ||
                  !db.GetProjectors().empty()))
    std::abort();
  if (loaded) {
    for (const kestrune::ProjectorRecord& projector : db.GetProjectors()) {
      if (db.GetProjectorById(projector.IdProjector) == nullptr) std::abort();
      for (const kestrune::LensRecord* lens : db.GetLensesForProjector(projector.IdProjector))
        if (lens == nullptr) std::abort();
      (void)db.GetDefaultRelationForProjector(projector.IdProjector);
    }
    for (const kestrune::LensRecord& lens : db.GetLenses()) (void)db.GetProjectorsForLens(lens.IdLens);
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return 0;
}
