// Shared helpers of the plug-in's tests: a scratch plug-in folder, console checks, and a
// host with the plug-in's scene hook and projector object registered.
#pragma once

#include <cinema/cinema.h>

#include "host_testing.h"
#include "ground/plugin_ids.h"
#include "host_testing_gui.h"
#include "ground/host_ptr.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "database/shared_projector_database.h"
#include "scenehook/projector_scenehook.h"
#include "settings/projector_manager_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bwtest {

namespace fs = std::filesystem;

// A fresh folder below the test output, removed with the object.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& name) {
    path_ = fs::path(BW_TEST_OUTPUT_DIR) / "scratch" / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

inline int CountConsole(const std::string& text) {
  const auto lines = hosttest::ConsoleTexts();
  return int(std::count(lines.begin(), lines.end(), text));
}

inline bool ConsoleHasPrefix(const std::string& prefix) {
  for (const auto& l : hosttest::ConsoleTexts())
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// Registers what documents need (the scene hook, the projector object) on a clean host.
inline void RegisterDocumentPlugins() {
  hosttest::ResetRegistrations();
  ASSERT_TRUE(cinema::RegisterProjectorSceneHook());
  ASSERT_TRUE(cinema::RegisterProjectorGenerator());
}

// A host on the main thread with everything a projector builds from: its companion
// generators and shaders, a plug-in folder and the development catalogue.
inline void RegisterBuildPlugins(const fs::path& pluginRoot, const fs::path& catalogue) {
  hosttest::ClaimMainThread();
  hosttest::PumpMainThread();
  hosttest::EchoConsole(false);
  hosttest::ResetWorldPreferences();
  RegisterDocumentPlugins();
  ASSERT_TRUE(cinema::RegisterOpenBox());
  ASSERT_TRUE(cinema::RegisterLensGenerator());
  ASSERT_TRUE(cinema::RegisterFrame());
  ASSERT_TRUE(cinema::RegisterSondeGenerator());
  ASSERT_TRUE(cinema::RegisterTestPatternShader());
  ASSERT_TRUE(cinema::RegisterProjectorTextureShader());
  cinema::SetPluginRootPath(pluginRoot);
  cinema::projector_db_detail::SetDevelopmentCandidates({catalogue});
  cinema::projector_db_detail::ResetSharedDatabase();
}

// A test of the host program's planning run: a host on the main thread with everything a
// projector builds from and the catalogue given, a scratch folder of its own, and the
// start-up sync kept on the machine.
class HostProgramTest : public ::testing::Test {
protected:
  HostProgramTest(const std::string& scratch, fs::path catalogue) : folder(scratch), catalogue_(std::move(catalogue)) {}
  void SetUp() override {
    setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
    RegisterBuildPlugins(folder.path(), catalogue_);
  }
  void TearDown() override {
    cinema::projector_db_detail::SetDevelopmentCandidates({});
    cinema::projector_db_detail::ResetSharedDatabase();
    cinema::SetPluginRootPath({});
  }
  ScratchFolder folder;

private:
  fs::path catalogue_;
};

// A host on the main thread whose plug-in folder holds a copy of the development
// catalogue at installed, found there like an installed one.
inline void InstallCatalogueCopy(const fs::path& pluginRoot, const fs::path& catalogue, const fs::path& installed) {
  hosttest::ClaimMainThread();
  hosttest::EchoConsole(false);
  cinema::projector_db_detail::SetDevelopmentCandidates({});
  cinema::projector_db_detail::ResetSharedDatabase();
  cinema::SetPluginRootPath(pluginRoot);
  fs::create_directories(installed.parent_path());
  fs::copy_file(catalogue, installed, fs::copy_options::overwrite_existing);
}

using DocPtr = cinema::HostPtr<cinema::BaseDocument>;

// The demo installation every picture, measurement and report of the plug-in starts from.
inline const fs::path kDemoHall = fs::path(BW_SOURCE_DIR) / "tests" / "projector" / "fixtures" / "demo_hall.bws";
// Loads it with its objects and materials; null, with the loader's reason, when it cannot.
inline cinema::BaseDocument* LoadDemoHall(cinema::String* error) {
  return cinema::LoadDocument(cinema::Filename(kDemoHall.string().c_str()),
                              cinema::SCENEFILTER::OBJECTS | cinema::SCENEFILTER::MATERIALS, nullptr, error);
}

// The demo's projectors out of their groups ("Front Wall", "Side Wall"), for tests of the
// group operations that start from a scene without groups.
inline void UngroupDemo(cinema::BaseDocument* doc) {
  for (cinema::BaseObject* op : cinema::BwCollectProjectors(doc)) cinema::BwSetGroup(op, "");
  cinema::BwWriteGroups(doc, {});
}

inline cinema::BaseObject* AddProjector(cinema::BaseDocument* doc, cinema::BaseObject* parent = nullptr,
                                        const char* name = "Projector") {
  cinema::BaseObject* op = cinema::BaseObject::Alloc(cinema::ID_PROJECTOR_GENERATOR);
  if (!op) return nullptr;
  op->SetName(cinema::String(name));
  cinema::BaseObject* last = parent ? parent->GetDownLast() : nullptr;
  if (!parent) {
    for (cinema::BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  }
  doc->InsertObject(op, parent, last);
  return op;
}

// Gives a projector's node the placement p the way a scene file does: through the node's
// own read of its saved data (handle, aim point, pinned lens, pivot offset). A node that
// read its placement counts as built: its first pass does not restore saved positions.
inline bool LoadPlacement(cinema::BaseObject* op, const cinema::ProjectorPlacement& p) {
  auto* node = op ? op->GetNodeData<cinema::ProjectorGenerator>() : nullptr;
  if (!node) return false;
  cinema::HyperFile out;
  out.OpenMemoryWrite();
  if (!out.WriteInt32(p.lastHandle) || !out.WriteVector(p.aimPoint) || !out.WriteBool(p.aimValid) ||
      !out.WriteVector(p.lensPin) || !out.WriteBool(p.lensPinValid) || !out.WriteVector(p.pivotOffset))
    return false;
  cinema::HyperFile in;
  in.OpenMemoryRead(out.GetMemory());
  in.SetFileVersion(1);
  return node->Read(op, &in, 1);
}

} // namespace bwtest
