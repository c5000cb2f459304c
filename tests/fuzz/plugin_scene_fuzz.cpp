// Any bytes as a scene file opened with the plug-in registered: the host loads it (the
// projectors' stored parameters and node data, the scene hook's data), the document is
// evaluated and its view drawn once with the first projector selected, so its gadgets
// draw too. Whatever the file holds, nothing crashes and the sanitizers stay quiet.
#include <cinema/basedraw.h>
#include <cinema/cinema.h>
#include <cinema/documentio.h>

#include "host_testing.h"
#include "ground/plugin_ids.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "database/shared_projector_database.h"
#include "scenehook/projector_scenehook.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

void Require(bool ok) {
  if (!ok) std::abort();
}

struct Setup {
  fs::path root;
  fs::path file;
  Setup() {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::ResetWorldPreferences();
    hosttest::ResetRegistrations();
    // What a scene file can hold: the projector and its companions, their shaders, the
    // attribute gadgets' records, the preferences they read, the scene hook.
    for (Bool (*reg)() : {RegisterAmGadgets, RegisterProjectorGenerator, RegisterProjectorPrefs,
                          RegisterProjectorSceneHook, RegisterOpenBox, RegisterLensGenerator, RegisterFrame,
                          RegisterSondeGenerator, RegisterTestPatternShader, RegisterProjectorTextureShader,
                          RegisterLumaMapVideoPost})
      Require(reg());
    root = fs::temp_directory_path() / ("bw_plugin_scene_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(root);
    file = root / "input.bws";
    SetPluginRootPath(root);
    projector_db_detail::SetDevelopmentCandidates({fs::path(BW_DEV_DB_DIR) / "projectors.db"});
    projector_db_detail::ResetSharedDatabase();
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

BaseObject* FirstProjector(BaseObject* op) {
  for (; op; op = op->GetNext()) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR) return op;
    if (BaseObject* below = FirstProjector(op->GetDown())) return below;
  }
  return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  {
    std::ofstream out(setup.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  BaseDocument* doc = LoadDocument(Filename(String(setup.file.string().c_str())),
                                   SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr);
  if (doc) {
    SetActiveDocument(doc);
    if (BaseObject* op = FirstProjector(doc->GetFirstObject())) doc->SetActiveObject(op);
    doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
    if (BaseDraw* bd = doc->GetActiveBaseDraw()) {
      hosttest::SetViewSize(bd, 320, 180);
      hosttest::DrawView(bd);
    }
    SetActiveDocument(nullptr);
    BaseDocument::Free(doc);
  }
  // Freeing a document can queue an evaluation, and that makes a new active document: a
  // few rounds leave the host as the next input expects it.
  for (int round = 0; round < 4; ++round) {
    const int ran = hosttest::PumpMainThread();
    const bool hadDocuments = GetFirstDocument() != nullptr;
    hosttest::FreeAllDocuments();
    if (ran == 0 && !hadDocuments) break;
  }
  hosttest::ClearConsole();
  // What the plug-in wrote below its folder (baked slides, say) does not outlive the input.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(setup.root, ec))
    if (entry.path() != setup.file) fs::remove_all(entry.path(), ec);
  return 0;
}
