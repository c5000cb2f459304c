#include "database/shared_projector_database.h"

#include "database/db_schema_guard.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_threads.h"

#include <DatabaseCipherKey.h>
#include <ProjectorDatabaseManifest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace cinema {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// When the file's stamp cannot be read although the file is there, the loaded catalogue
// is served this long before the file is looked at again.
constexpr std::chrono::milliseconds kStampRetry{2000};
// Within an evaluation pass, how long one look at the file holds.
constexpr std::chrono::milliseconds kPassLook{1000};

// This thread's evaluation pass: whether one is open and when this thread last found the
// file unchanged (or loaded it) within it.
struct PassWindow {
  bool open = false;
  bool looked = false;
  Clock::time_point lookedAt{};
};
thread_local PassWindow t_pass;
// The plug-in's pass callbacks running on this thread. Outside them no pass of this thread
// can be under way: the host runs its pass between them, and gives it up only by leaving.
thread_local int t_passCalls = 0;

bool InPass() { return t_pass.open && t_passCalls > 0; }

void NoteLooked() {
  if (!InPass()) return;
  t_pass.looked = true;
  t_pass.lookedAt = Clock::now();
}

bool LookHolds() { return InPass() && t_pass.looked && Clock::now() - t_pass.lookedAt < kPassLook; }

// What identifies one state of the file: a new install changes the time or the size.
struct FileStamp {
  long long seconds = 0;
  long long nanoseconds = 0;
  long long size = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class StampRead { OK, MISSING, UNREADABLE };

// One stat call: this runs on every use of the handle, on any thread.
StampRead ReadStamp(const fs::path& path, FileStamp& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? StampRead::MISSING : StampRead::UNREADABLE;
#ifdef __APPLE__
  out = {st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec, st.st_size};
#else
  out = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
#endif
  return StampRead::OK;
}

// Guarded by g_dbLock.
maxon::Spinlock g_dbLock;
std::shared_ptr<kestrune::ProjectorDatabase> g_db;
fs::path g_dbPath;
FileStamp g_dbStamp;
bool g_dbStampKnown = false;
Clock::time_point g_dbRetryAt{};
bool g_dbOk = false;
std::unordered_set<int> g_preloadedProjectorRefs;

// Held by the one thread that loads; never taken under g_dbLock.
std::mutex g_loadMutex;
std::atomic<int> g_loads{0};
std::atomic<int> g_preloads{0};

std::mutex g_candidatesMutex;
std::optional<std::vector<fs::path>> g_devCandidates;

std::vector<fs::path> DevelopmentCandidates() {
  std::lock_guard guard(g_candidatesMutex);
  if (g_devCandidates) return *g_devCandidates;
  std::vector<fs::path> c;
#ifdef BW_DEV_CATALOG_ROOT
  c.push_back(fs::path(BW_DEV_CATALOG_ROOT) / "kestrune-cpp/data/db/projectors.db");
#endif
#ifdef BW_DEV_PLUGIN_SOURCE_ROOT
  c.push_back(fs::path(BW_DEV_PLUGIN_SOURCE_ROOT) / kDbRelPath);
#endif
  return c;
}

void InstallBuildKey() {
#if defined(BW_DB_KEY_HEX) && defined(BW_DB_IV_HEX)
  static std::once_flag once;
  std::call_once(once, [] {
    kestrune::DatabaseCipherKey key;
    if (!kestrune::ParseHexBytes(BW_DB_KEY_HEX, key.key) || !kestrune::ParseHexBytes(BW_DB_IV_HEX, key.iv)) return;
    kestrune::SetDatabaseKeyProvider([key](kestrune::DatabaseCipherKey& out) {
      out = key;
      return true;
    });
  });
#endif
}

struct Current {
  std::shared_ptr<kestrune::ProjectorDatabase> db;
  fs::path path;
  FileStamp stamp;
  bool stampKnown = false;
  Clock::time_point retryAt{};
  bool ok = false;
};

Current CopyCurrent() {
  maxon::ScopedLock guard(g_dbLock);
  return {g_db, g_dbPath, g_dbStamp, g_dbStampKnown, g_dbRetryAt, g_dbOk};
}

std::shared_ptr<kestrune::ProjectorDatabase> Answer(const Current& c) { return c.ok ? c.db : nullptr; }

// Why a catalogue that did not load cannot be used, for the console.
std::string LoadFailure(const kestrune::ProjectorDatabase& db) {
  switch (db.GetLastLoadError()) {
    case kestrune::ProjectorDatabase::kLoadErrorSchema:
      return "its schema " + kestrune::FormatSchemaString(db.GetDatabaseSchema()) + " is not supported";
    case kestrune::ProjectorDatabase::kLoadErrorEnciphered:
      return "it cannot be deciphered (damaged, or made for another key)";
    default:
      return "it is missing or not a projector database";
  }
}

// A catalogue installed from the update server must still be the file its manifest
// records: a damaged one could load and answer wrong data. Without a readable manifest
// beside it there is nothing to check against (the next sync replaces the manifest).
bool MatchesItsManifest(const fs::path& path, std::string& why) {
  const fs::path manifest = path.parent_path() / "projectors.manifest";
  kestrune::ProjectorDatabaseManifest recorded;
  if (!kestrune::ProjectorDatabase::ParseManifestFile(manifest, recorded)) return true;
  std::string error;
  if (kestrune::ProjectorDatabase::VerifyPayloadFile(manifest, path, &error)) return true;
  why = "it does not match its manifest (" + error + ")";
  return false;
}

// Whether the copied state still describes the file; nothing is loaded when it does.
bool StillCurrent(const Current& c) {
  if (!c.db || c.path.empty()) return false;
  FileStamp now;
  switch (ReadStamp(c.path, now)) {
    case StampRead::OK: return c.stampKnown && now == c.stamp;
    case StampRead::MISSING: return false;
    case StampRead::UNREADABLE: return !c.stampKnown && Clock::now() < c.retryAt;
  }
  return false;
}

} // namespace

void InstallProjectorDbKey() { InstallBuildKey(); }

bool ResolveProjectorDbPath(fs::path& out) {
  std::vector<fs::path> candidates;
  if (!GetPluginRootPath().empty()) candidates.push_back(GetPluginRootPath() / kDbRelPath);
  for (auto& c : DevelopmentCandidates()) candidates.push_back(std::move(c));
  for (const fs::path& c : candidates) {
    std::error_code ec;
    const auto status = fs::status(c, ec);
    if (ec || !fs::exists(status)) continue;
    if (!IsLocalDbSchemaSupported(c)) continue;
    out = c;
    return true;
  }
  return false;
}

void BeginProjectorDbPass() { t_pass = PassWindow{true, false, {}}; }

void EndProjectorDbPass() { t_pass = PassWindow{}; }

ProjectorDbPassCall::ProjectorDbPassCall() { ++t_passCalls; }

ProjectorDbPassCall::~ProjectorDbPassCall() { --t_passCalls; }

std::shared_ptr<kestrune::ProjectorDatabase> GetSharedProjectorDatabase() {
  if (LookHolds()) {
    maxon::ScopedLock guard(g_dbLock);
    if (g_db && !g_dbPath.empty()) return g_dbOk ? g_db : nullptr;
  }
  Current c = CopyCurrent();
  if (StillCurrent(c)) {
    NoteLooked();
    return Answer(c);
  }

  // One loader at a time. While another thread loads, a caller holding a usable
  // catalogue keeps it rather than waiting.
  std::unique_lock load(g_loadMutex, std::try_to_lock);
  if (!load.owns_lock()) {
    if (c.ok && c.db) return c.db;
    load.lock();
  }
  c = CopyCurrent();
  if (StillCurrent(c)) {
    NoteLooked();
    return Answer(c);
  }

  InstallBuildKey();
  fs::path path;
  if (!ResolveProjectorDbPath(path)) {
    std::shared_ptr<kestrune::ProjectorDatabase> previous;  // released outside the lock
    maxon::ScopedLock guard(g_dbLock);
    previous = std::move(g_db);
    g_dbPath.clear();
    g_dbOk = false;
    return nullptr;
  }
  FileStamp stamp;
  const bool stampKnown = ReadStamp(path, stamp) == StampRead::OK;
  auto db = std::make_shared<kestrune::ProjectorDatabase>(path);
  std::string why;
  bool ok = MatchesItsManifest(path, why);
  if (ok && !db->Load()) {
    ok = false;
    why = LoadFailure(*db);
  }
  ++g_loads;
  // Once per file: a failed load is remembered until the file changes.
  if (!ok) maxon::ApplicationOutput("[Projector] database @ cannot be used: @", path.string(), why);
  std::shared_ptr<kestrune::ProjectorDatabase> previous;
  {
    maxon::ScopedLock guard(g_dbLock);
    previous = std::move(g_db);  // released outside the lock
    g_db = db;
    g_dbPath = path;
    g_dbStamp = stamp;
    g_dbStampKnown = stampKnown;
    g_dbRetryAt = Clock::now() + kStampRetry;
    g_dbOk = ok;
    g_preloadedProjectorRefs.clear();
  }
  NoteLooked();
  return ok ? db : nullptr;
}

fs::path SharedProjectorDbPath() {
  maxon::ScopedLock guard(g_dbLock);
  return g_dbPath;
}

void PreloadProjectorLensGeometryAsync(int projectorId, int skipLensId) {
  if (projectorId < 1) return;
  {
    maxon::ScopedLock guard(g_dbLock);
    if (!g_preloadedProjectorRefs.insert(projectorId).second) return;
  }
  std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  if (!db) return;
  // A refused thread leaves the projector marked: it is simply not preloaded.
  const bool started = BwStartThread([db, projectorId, skipLensId] {
    for (const kestrune::LensRecord* lens : db->GetLensesForProjector(projectorId)) {
      if (BwThreadsStopping()) return;
      if (!lens || lens->IdLens == skipLensId || lens->Model3DName.empty()) continue;
      (void)db->GetModel3DGeometry(lens->Model3DName);
    }
  });
  if (started) ++g_preloads;
}

namespace projector_db_detail {

void SetDevelopmentCandidates(std::vector<fs::path> candidates) {
  std::lock_guard guard(g_candidatesMutex);
  g_devCandidates = std::move(candidates);
}

void ResetSharedDatabase() {
  std::shared_ptr<kestrune::ProjectorDatabase> previous;
  maxon::ScopedLock guard(g_dbLock);
  previous = std::move(g_db);
  g_dbPath.clear();
  g_dbStamp = {};
  g_dbStampKnown = false;
  g_dbOk = false;
  g_preloadedProjectorRefs.clear();
}

int LoadCount() { return g_loads.load(); }
int PreloadCount() { return g_preloads.load(); }

} // namespace projector_db_detail

} // namespace cinema
