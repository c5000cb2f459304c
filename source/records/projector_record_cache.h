// A database projector's catalogue rows and 3D models as one record in the host's units
// and axes, cached per projector and reloaded only when what it was built from changes.
#pragma once

#include "records/procedural_casing.h"

#include <cinema/basecontainer.h>
#include <cinema/polygon.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
struct Model3DGeometry;
struct ResolvedPartMaterials;
} // namespace kestrune

namespace cinema {

struct MeshMaterialZone {
  Int32 slot = 0;
  Int32 restMaterialId = 0;
  Int32 litMaterialId = 0;
  std::vector<Int32> faces;
};

// Travel in image widths; the image is 1 wide and `aspect` high.
struct ShiftTravel {
  double up = 0.0;
  double down = 0.0;
  double left = 0.0;
  double right = 0.0;
  double aspect = 0.0;
};

// Lengths in centimetres; a model point (x, y, z) in metres is (100x, 100y, -100z) here.
struct DbRuntimeData {
  bool loaded = false; // nothing else is meaningful while false
  bool relationLoaded = false;
  Int32 projectorId = 0;
  Int32 lensId = 0;
  Int32 bodyMaterialId = 0;
  Int32 lensMaterialId = 0;
  std::vector<MeshMaterialZone> bodyZones;
  std::vector<MeshMaterialZone> lensZones;
  Vector tint{1.0, 1.0, 1.0};
  Int32 nativeWidth = 1920;
  Int32 nativeHeight = 1080;
  Int32 imageRatioH = 0;
  Int32 imageRatioV = 0;
  bool quadPixelDrive = false;
  Vector bodySize{80.0, 40.0, 110.0};
  bool hasBodyCenter = false;
  Vector bodyCenter;
  bool hasBodyBase = false;
  Vector bodyBaseCenter;
  bool hasBodyMesh = false;
  std::vector<Vector> bodyPoints;
  std::vector<CPolygon> bodyPolygons;
  std::vector<Vector> bodyUvs;
  double lumens = 5000.0;
  double lensLightLossW = -1.0;
  double lensLightLossT = -1.0;
  Int32 stackMax = 0;
  double stackHeight = -1.0;
  bool hasFrame = false;
  Int32 frameAccessoryId = 0;
  std::string frameLabel;
  Int32 frameType = 0;
  Int32 frameStackMaxTable = -1;
  Int32 frameStackMaxCeiling = -1;
  double frameStackHeight = -1.0;
  double frameWeight = -1.0;
  Int32 frameLensConflict = 0; // 0 none, 1 shadow, 2 body
  Int32 frameMaterialId = 0;
  bool hasFrameMesh = false;
  std::vector<Vector> framePoints;
  std::vector<CPolygon> framePolygons;
  std::vector<Vector> frameUvs;
  Vector frameSize;
  double weight = -1.0;
  double power = -1.0;
  double throwRatioMin = 0.8;
  double throwRatioMax = 1.5;
  std::string formulaLWSW;
  std::string formulaLTSW;
  std::string formulaLWL;
  std::string formulaLTL;
  double centerLensX = 0.0;
  double centerLensY = 0.0;
  bool hasBoxOrigin = false;
  Vector boxOriginOffset;
  bool hasLensDirection = false;
  Vector lensDirection{0.0, 0.0, 1.0};
  bool hasLensSize = false;
  double lensDiameter = 10.0;
  double lensLength = 5.0;
  bool bodyProcedural = false;
  bool lensProcedural = false;
  bool proceduralLens = false;
  ProceduralCasing casing;
  ProceduralCasingFrame casingFrame;
  Vector casingOrigin;
  bool hasLensMesh = false;
  std::vector<Vector> lensPoints;
  std::vector<CPolygon> lensPolygons;
  std::vector<Vector> lensUvs;
  std::vector<std::pair<double, double>> reachPolygon;
  double nativeAspect = 0.5625;
};

// The image-circle outline the viewport drawing reads.
struct IcDrawState {
  std::vector<std::pair<double, double>> icOutline;
  std::vector<std::pair<Int32, Int32>> icEdges;
  double icScale = 0.0; // 1 while an outline is held
  double icAspect = 0.0;
};

bool ComputeMeshBounds(const std::vector<Vector>& points, double& minX, double& maxX, double& minY, double& maxY,
                       double& minZ, double& maxZ);
std::vector<MeshMaterialZone> ZonesFromResolution(const kestrune::ResolvedPartMaterials& part,
                                                  const kestrune::Model3DGeometry& model);
ShiftTravel CustomShiftTravelRaw(const BaseContainer* bc);
// A face naming a point the mesh does not have is dropped; the rest of the mesh stays,
// and the zones keep naming the same faces under their new numbers.
void DropFacesWithMissingPoints(const std::vector<Vector>& points, std::vector<CPolygon>& polygons,
                                std::vector<MeshMaterialZone>* zones);
// A stored custom shift travel (5206-5209): values above 10 are percentages. The one rule
// for every reader of these fields, legacy migration included.
double ShiftTravelFromStored(double stored);
// A lens relation's commercial throw-ratio range: the smaller and the larger of the two
// values. When neither is positive the range is unknown (both 0, false) and the throw
// formulas decide; one positive value gives a range of that value alone.
bool CommercialThrowRatioRange(double a, double b, double& lower, double& upper);

// Fills `out` (default-made) from the shared database; answers its `loaded` flag.
bool LoadDbRuntimeData(const BaseContainer* bc, DbRuntimeData& out);
// The same from a database the caller holds.
bool LoadDbRuntimeData(const BaseContainer* bc, const kestrune::ProjectorDatabase& db, DbRuntimeData& out);
// The stacking-frame fields only; the mesh arrays are kept only with keepMesh.
void LoadStackFrameRuntime(const BaseContainer* bc, const kestrune::ProjectorDatabase& db, int projectorId,
                           int lensId, DbRuntimeData& out, bool keepMesh);

// One projector's cached record and outline. Readers on any thread get an immutable
// snapshot they keep for as long as they hold it; a reload publishes a new one.
class ProjectorRecordCache {
public:
  // The record for the container's database projector, reloaded first when its key,
  // the database or the database file's time changed; null for a custom projector, no
  // container, or no database. The record may be a not-loaded one.
  std::shared_ptr<const DbRuntimeData> Get(const BaseContainer* bc) const;
  // The record held now, without checking its key or reloading; null before the first load.
  std::shared_ptr<const DbRuntimeData> Peek() const {
    const auto snap = snapshot_.load();
    return snap ? snap->record : nullptr;
  }
  // The next Get reloads (after the lens or the frame changed).
  void Invalidate() const;
  std::shared_ptr<const IcDrawState> GetIcDrawState() const;
  // The custom projector's travel outline, replaced only when it differs.
  void RebuildCustomIcDrawState(const BaseContainer* bc) const;

private:
  struct Key {
    Int32 model = 0;
    Int32 lens = 0;
    // The catalogue the record was read from: a new install is a new catalogue.
    std::weak_ptr<const kestrune::ProjectorDatabase> db;
    Vector tint;
    Int32 frameChoice = 0;
  };
  struct Snapshot {
    Key key;
    std::uint64_t generation = 0;
    std::shared_ptr<const DbRuntimeData> record;
  };
  static std::shared_ptr<const IcDrawState> MakeDbIcDrawState(const DbRuntimeData& record);

  mutable std::atomic<std::shared_ptr<const Snapshot>> snapshot_;
  mutable std::atomic<std::shared_ptr<const IcDrawState>> draw_{std::make_shared<const IcDrawState>()};
  mutable std::atomic<std::uint64_t> generation_{1};
  mutable std::mutex reloadLock_;  // one reload at a time; readers never take it
  mutable Int32 lastLoadedModel_ = 0; // under reloadLock_
};

} // namespace cinema
