// Catalogue speed: a full load of the development catalogue (goal: under
// 20 ms), deciphering and inflating (goal: 200 MB/s or more per core), and
// lookups by id and by relation.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <vector>

#include "DatabaseCipherKey.h"
#include "DatabasePack.h"
#include "DatabaseUpdater.h"
#include "ProjectorDatabase.h"

namespace {

namespace fs = std::filesystem;
using kestrune::ProjectorDatabase;

const fs::path kDir = BW_DEV_DB_DIR;

// Parses the key and IV from the hex strings defined by the build. The key provider and LargeImage
// both use it, so one pair enciphers and deciphers.
kestrune::DatabaseCipherKey DevKey() {
  kestrune::DatabaseCipherKey key;
  kestrune::ParseHexBytes(BW_DEV_DB_KEY_HEX, key.key);
  kestrune::ParseHexBytes(BW_DEV_DB_IV_HEX, key.iv);
  return key;
}

void UseDevKey() {
  kestrune::SetDatabaseKeyProvider([](kestrune::DatabaseCipherKey& out) {
    out = DevKey();
    return true;
  });
}

void BM_LoadPlain(benchmark::State& state) {
  for (auto _ : state) {
    ProjectorDatabase db(kDir / "projectors.db");
    if (!db.Load()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(db.GetProjectors().data());
  }
}
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);

// Every iteration finds a changed file, so each load deciphers and inflates.
void BM_LoadPackedEncipheredCold(benchmark::State& state) {
  UseDevKey();
  // The loop changes the write time, so it works on a copy and leaves the catalogue's own file
  // alone.
  const fs::path path = fs::temp_directory_path() / "bw-bench-packed.db.enc";
  fs::copy_file(kDir / "variants" / "projectors-packed.db.enc", path, fs::copy_options::overwrite_existing);
  auto stamp = fs::last_write_time(path);
  for (auto _ : state) {
    // The stamp moves on by one second per iteration, starting from the copy's own time, so no two
    // loads see the same time however fast the loop runs. The bytes stay the same.
    stamp += std::chrono::seconds(1);
    fs::last_write_time(path, stamp);
    ProjectorDatabase db(path);
    if (!db.Load()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(db.GetProjectors().data());
  }
  fs::remove(path);
}
BENCHMARK(BM_LoadPackedEncipheredCold)->Unit(benchmark::kMillisecond);

// The image slot serves an unchanged file.
void BM_LoadPackedEncipheredWarm(benchmark::State& state) {
  UseDevKey();
  const fs::path path = kDir / "variants" / "projectors-packed.db.enc";
  for (auto _ : state) {
    // A new object each time, so whatever a load can reuse from the one before is kept outside the
    // database object.
    ProjectorDatabase db(path);
    if (!db.Load()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(db.GetProjectors().data());
  }
}
BENCHMARK(BM_LoadPackedEncipheredWarm)->Unit(benchmark::kMillisecond);

// A 32 MiB catalogue image (the development catalogue's pages repeated),
// packed and enciphered once.
struct LargeImage {
  fs::path path = fs::temp_directory_path() / "bw-bench-large.db.enc";
  size_t plainSize = 32u << 20;
  LargeImage() {
    std::ifstream in(kDir / "projectors.db", std::ios::binary);
    const std::vector<uint8_t> pages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> image(plainSize);
    for (size_t i = 0; i < image.size(); ++i) image[i] = pages[i % pages.size()];
    std::vector<uint8_t> packed;
    kestrune::DatabasePack::Pack(image, &packed);
    const auto key = DevKey();
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // CBC padding adds 1 to 16 bytes, so 16 spare ones are enough: 100 packed bytes become 112,
    // and 96 also become 112.
    std::vector<uint8_t> cipher(packed.size() + 16);
    int produced = 0, last = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data());
    EVP_EncryptUpdate(ctx.get(), cipher.data(), &produced, packed.data(), static_cast<int>(packed.size()));
    // Puts the padded last block right after the whole blocks: for 100 packed bytes, produced is
    // 96 and last is 16.
    EVP_EncryptFinal_ex(ctx.get(), cipher.data() + produced, &last);
    // Only the bytes produced are written, not the spare end of the buffer. The temporary stream
    // closes at the end of this statement, so the file is complete before a benchmark reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(cipher.data()), produced + last);
  }
  // Two benchmarks each keep a static LargeImage on the same path, so this can run twice at
  // program exit; removing a file already gone is no error.
  ~LargeImage() { fs::remove(path); }
};

void BM_DecipherAndInflate(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the image is built once, before timing starts.
  static LargeImage large;
  const auto key = DevKey();
  for (auto _ : state) {
    std::vector<uint8_t> plain, image;
    if (!kestrune::DatabaseUpdater::DecryptFileToMemory(large.path, key.key, key.iv, &plain) ||
        !kestrune::DatabasePack::Unpack(plain, &image)) {
      state.SkipWithError("decipher failed");
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(large.plainSize));
}
BENCHMARK(BM_DecipherAndInflate)->Unit(benchmark::kMillisecond);

void BM_DecipherOnly(benchmark::State& state) {
  static LargeImage large;
  const auto key = DevKey();
  int64_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> plain;
    kestrune::DatabaseUpdater::DecryptFileToMemory(large.path, key.key, key.iv, &plain);
    // Counts the deciphered bytes, still packed, whereas BM_DecipherAndInflate counts the inflated
    // 32 MiB, so the two rates have different bases.
    bytes += static_cast<int64_t>(plain.size());
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecipherOnly)->Unit(benchmark::kMillisecond);

// Loaded on first use and shared by the lookups below, which call it ahead of their timed loops.
const ProjectorDatabase& Loaded() {
  static ProjectorDatabase db = [] {
    ProjectorDatabase d(kDir / "projectors.db");
    d.Load();
    return d;
  }();
  return db;
}

void BM_ProjectorById(benchmark::State& state) {
  const ProjectorDatabase& db = Loaded();
  int32_t id = 0;
  for (auto _ : state) {
    // Ids run from 1 to 16 and start again: 0 gives 1, 15 gives 16, 16 gives 1.
    benchmark::DoNotOptimize(db.GetProjectorById(id % 16 + 1));
    ++id;
  }
}
BENCHMARK(BM_ProjectorById);

void BM_RelationByPair(benchmark::State& state) {
  const ProjectorDatabase& db = Loaded();
  const auto& relations = db.GetRelations();
  size_t i = 0;
  for (auto _ : state) {
    // Pairs come from the catalogue's own relations, so each lookup asks for one that exists.
    const auto& r = relations[i++ % relations.size()];
    benchmark::DoNotOptimize(db.GetRelation(r.IdProjector, r.IdLens));
  }
}
BENCHMARK(BM_RelationByPair);

void BM_LensesForProjector(benchmark::State& state) {
  const ProjectorDatabase& db = Loaded();
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetLensesForProjector(id % 16 + 1));
    ++id;
  }
}
BENCHMARK(BM_LensesForProjector);

void BM_DefaultRelationAndAccessories(benchmark::State& state) {
  const ProjectorDatabase& db = Loaded();
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetDefaultRelationForProjector(7));
    benchmark::DoNotOptimize(db.GetAccessoriesForRelation(7, 30));
    benchmark::DoNotOptimize(db.GetAccessoryConflict(7, 30, 3));
  }
}
BENCHMARK(BM_DefaultRelationAndAccessories);

}  // namespace
