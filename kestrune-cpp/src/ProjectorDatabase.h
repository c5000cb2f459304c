#pragma once

// The read side of the projector catalogue: loads every catalogue table into
// records, indexes them and answers typed queries; reads body models and
// textures from the file on demand.
//
// Threads: Load, Clear, move assignment and destruction need the object to
// themselves. Once Load has returned, the const queries may run on any number
// of threads at once without a lock; only the geometry cache takes its mutex.
//
// Lifetime: every pointer, reference and vector of pointers a query hands out
// points into this object (records) or into its geometry cache (models). They
// are valid only while this object lives and until its next Load, Clear or
// move assignment. A holder that keeps such a pointer beyond one call keeps
// the owning std::shared_ptr<ProjectorDatabase> beside it (or builds an
// aliasing shared_ptr with Pin).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ProjectorDatabaseManifest.h"
#include "ProjectorRecords.h"

namespace kestrune {

struct Model3DGeometry;
struct Model3DGeometryCache;

struct TextureBlob {
  std::string fileName;
  std::string mimeType;
  std::vector<uint8_t> data;  // the stored file bytes, e.g. a PNG
};

struct Model3DInfo {
  std::string name;
  std::string fileFormat;
  int64_t byteLength = 0;
  std::string createdAt;
};

struct TextureInfo {
  int32_t IdTexture = 0;
  std::string Label;
  std::string fileName;
  std::string mimeType;
  int64_t byteLength = 0;
};

struct SchemaMetadataRecord {
  std::string TableName;
  std::string ColumnName;
  std::string Description;
};

class ProjectorDatabase {
 public:
  // Load error codes. A file that opens but whose projectors, lenses or
  // relations cannot be read, or any of whose tables ends in a read error, is
  // damaged and does not open as a catalogue: 1 when it is a plain file, 3
  // when it was deciphered.
  static constexpr int kLoadErrorNone = 0;
  static constexpr int kLoadErrorPlainFile = 1;   // missing, or plain SQLite that does not open
  static constexpr int kLoadErrorSchema = 2;      // major version is not 1
  static constexpr int kLoadErrorEnciphered = 3;  // not plain; deciphering or unpacking failed

  explicit ProjectorDatabase(std::filesystem::path path);
  ~ProjectorDatabase();
  ProjectorDatabase(ProjectorDatabase&&) noexcept;
  ProjectorDatabase& operator=(ProjectorDatabase&&) noexcept;
  ProjectorDatabase(const ProjectorDatabase&) = delete;
  ProjectorDatabase& operator=(const ProjectorDatabase&) = delete;

  bool Load();
  void Clear();

  bool IsLoaded() const { return loaded_; }
  int GetLastLoadError() const { return lastLoadError_; }
  SchemaVersion GetDatabaseSchema() const { return schema_; }
  const ProjectorDatabaseManifest& GetManifest() const { return manifest_; }
  const std::filesystem::path& GetPath() const { return path_; }

  // Development fallbacks, fixed when the library is built: the catalogue
  // the build generates from the library's data/db text, at the same place
  // in the build tree (no database file is kept among the sources).
  static std::filesystem::path DefaultDatabasePath();
  static std::filesystem::path DefaultManifestPath();

  // Whole tables, in the catalogue's load order.
  const std::vector<BrandRecord>& GetBrands() const { return brands_; }
  const std::vector<SeriesRecord>& GetSeries() const { return series_; }
  const std::vector<ChassisColorRecord>& GetChassisColors() const { return chassisColors_; }
  const std::vector<LensMountingRecord>& GetLensMountings() const { return lensMountings_; }
  const std::vector<ChipTechnologyRecord>& GetChipTechnologies() const { return chipTechnologies_; }
  const std::vector<LampTypeRecord>& GetLampTypes() const { return lampTypes_; }
  const std::vector<LensTypeRecord>& GetLensTypes() const { return lensTypes_; }
  const std::vector<AccessoryTypeRecord>& GetAccessoryTypes() const { return accessoryTypes_; }
  const std::vector<FrameTypeRecord>& GetFrameTypes() const { return frameTypes_; }
  const std::vector<ProjectorRecord>& GetProjectors() const { return projectors_; }
  const std::vector<LensRecord>& GetLenses() const { return lenses_; }
  const std::vector<RelationRecord>& GetRelations() const { return relations_; }
  const std::vector<AccessoryRecord>& GetAccessories() const { return accessories_; }
  const std::vector<RelationAccessoryRecord>& GetRelationAccessories() const { return relationAccessories_; }
  const std::vector<ProjectorAccessoryRecord>& GetProjectorAccessories() const { return projectorAccessories_; }
  const std::vector<AccessoryFrameRecord>& GetAccessoryFrames() const { return accessoryFrames_; }
  const std::vector<RelationAccessoryConflictRecord>& GetRelationAccessoryConflicts() const {
    return relationAccessoryConflicts_;
  }
  const std::vector<PbrMaterialRecord>& GetPbrMaterials() const { return pbrMaterials_; }
  const std::vector<Model3DMaterialRecord>& GetModel3DMaterials() const { return model3DMaterials_; }

  // Lookups by key; null when absent.
  const BrandRecord* GetBrandById(int32_t id) const;
  const SeriesRecord* GetSeriesById(int32_t id) const;
  const ChassisColorRecord* GetChassisColorById(int32_t id) const;
  const LensMountingRecord* GetLensMountingById(int32_t id) const;
  const ChipTechnologyRecord* GetChipTechnologyById(int32_t id) const;
  const LampTypeRecord* GetLampTypeById(int32_t id) const;
  const LensTypeRecord* GetLensTypeById(int32_t id) const;
  const FrameTypeRecord* GetFrameTypeById(int32_t id) const;
  const AccessoryTypeRecord* GetAccessoryTypeById(int32_t id) const;
  const ProjectorRecord* GetProjectorById(int32_t id) const;
  const LensRecord* GetLensById(int32_t id) const;
  const AccessoryRecord* GetAccessoryById(int32_t id) const;
  const PbrMaterialRecord* GetPbrMaterialById(int32_t id) const;
  const AccessoryFrameRecord* GetAccessoryFrame(int32_t idAccessory) const;
  const RelationRecord* GetRelation(int32_t idProjector, int32_t idLens) const;

  // Projector id in the high 32 bits, lens id in the low 32 bits.
  static uint64_t MakeRelationKey(int32_t idProjector, int32_t idLens);

  const RelationRecord* GetDefaultRelationForProjector(int32_t idProjector) const;
  std::vector<const RelationAccessoryRecord*> GetAccessoriesForRelation(int32_t idProjector,
                                                                        int32_t idLens) const;
  std::vector<const ProjectorAccessoryRecord*> GetAccessoriesForProjector(int32_t idProjector) const;
  std::vector<const RelationAccessoryConflictRecord*> GetAccessoryConflictsForRelation(
      int32_t idProjector, int32_t idLens) const;
  // 1 shadow, 2 body, 0 none.
  int GetAccessoryConflict(int32_t idProjector, int32_t idLens, int32_t idAccessory) const;
  std::vector<const Model3DMaterialRecord*> GetModel3DMaterialsForModel(const std::string& name) const;
  // The projector's relations in the order of the catalogue's rows.
  std::vector<const RelationRecord*> GetRelationsForProjector(int32_t idProjector) const;
  // In catalogue order: priority first, then lens id.
  std::vector<const LensRecord*> GetLensesForProjector(int32_t idProjector) const;
  std::vector<const ProjectorRecord*> GetProjectorsForLens(int32_t idLens) const;

  // Body models and textures, read from the file on demand. Safe from any
  // thread. The model pointer lives as long as this object's geometry cache.
  const Model3DGeometry* GetModel3DGeometry(const std::string& name) const;
  bool GetTextureBlob(int32_t idTexture, TextureBlob& out) const;
  std::vector<Model3DInfo> GetModel3DList() const;
  bool GetModel3DFile(const std::string& name, std::string& modelFile, std::string& fileFormat) const;
  std::vector<TextureInfo> GetTextures() const;
  std::vector<SchemaMetadataRecord> GetSchemaMetadata() const;

  // Manifest and checksum.
  static std::string ComputeSha256File(const std::filesystem::path& path);
  static bool ParseManifestFile(const std::filesystem::path& manifestPath,
                                ProjectorDatabaseManifest& manifest, std::string* error = nullptr);
  static bool VerifyDatabaseFile(const std::filesystem::path& manifestPath,
                                 const std::filesystem::path& dbPath, std::string* error = nullptr);
  // True when the file is the payload its manifest records (payload_bytes and
  // payload_hash), as installed from the update server. A manifest without
  // payload fields has nothing to check the file against, and passes.
  static bool VerifyPayloadFile(const std::filesystem::path& manifestPath,
                                const std::filesystem::path& file, std::string* error = nullptr);

 private:
  using ListIndex = std::unordered_map<int32_t, std::vector<uint32_t>>;
  using KeyListIndex = std::unordered_map<uint64_t, std::vector<uint32_t>>;

  bool LoadSqliteDatabase();
  void BuildIndexes();
  friend struct CatalogueReader;

  std::filesystem::path path_;
  ProjectorDatabaseManifest manifest_;
  bool loaded_ = false;
  int lastLoadError_ = kLoadErrorNone;
  SchemaVersion schema_;

  std::vector<BrandRecord> brands_;
  std::vector<SeriesRecord> series_;
  std::vector<ChassisColorRecord> chassisColors_;
  std::vector<LensMountingRecord> lensMountings_;
  std::vector<ChipTechnologyRecord> chipTechnologies_;
  std::vector<LampTypeRecord> lampTypes_;
  std::vector<LensTypeRecord> lensTypes_;
  std::vector<AccessoryTypeRecord> accessoryTypes_;
  std::vector<FrameTypeRecord> frameTypes_;
  std::vector<ProjectorRecord> projectors_;
  std::vector<LensRecord> lenses_;
  std::vector<RelationRecord> relations_;
  std::vector<AccessoryRecord> accessories_;
  std::vector<RelationAccessoryRecord> relationAccessories_;
  std::vector<ProjectorAccessoryRecord> projectorAccessories_;
  std::vector<AccessoryFrameRecord> accessoryFrames_;
  std::vector<RelationAccessoryConflictRecord> relationAccessoryConflicts_;
  std::vector<PbrMaterialRecord> pbrMaterials_;
  std::vector<Model3DMaterialRecord> model3DMaterials_;

  std::unordered_map<int32_t, uint32_t> brandIndex_;
  std::unordered_map<int32_t, uint32_t> seriesIndex_;
  std::unordered_map<int32_t, uint32_t> chassisColorIndex_;
  std::unordered_map<int32_t, uint32_t> lensMountingIndex_;
  std::unordered_map<int32_t, uint32_t> chipTechnologyIndex_;
  std::unordered_map<int32_t, uint32_t> lampTypeIndex_;
  std::unordered_map<int32_t, uint32_t> lensTypeIndex_;
  std::unordered_map<int32_t, uint32_t> accessoryTypeIndex_;
  std::unordered_map<int32_t, uint32_t> frameTypeIndex_;
  std::unordered_map<int32_t, uint32_t> projectorIndex_;
  std::unordered_map<int32_t, uint32_t> lensIndex_;
  std::unordered_map<uint64_t, uint32_t> relationIndex_;
  ListIndex relationsByProjector_;
  ListIndex relationsByLens_;
  std::unordered_map<int32_t, uint32_t> accessoryIndex_;
  KeyListIndex relationAccessoriesByRelation_;
  ListIndex projectorAccessoriesByProjector_;
  std::unordered_map<int32_t, uint32_t> accessoryFrameIndex_;
  KeyListIndex conflictsByRelation_;
  std::unordered_map<int32_t, uint32_t> pbrMaterialIndex_;
  std::unordered_map<std::string, std::vector<uint32_t>> model3DMaterialsByModel_;

  std::shared_ptr<Model3DGeometryCache> geometryCache_;
};

// An owning pointer to one record or model of a shared database: it keeps the
// database alive for as long as the record is held.
template <typename T>
std::shared_ptr<const T> Pin(const std::shared_ptr<const ProjectorDatabase>& db, const T* item) {
  if (!db || !item) return nullptr;
  return std::shared_ptr<const T>(db, item);
}

}  // namespace kestrune
