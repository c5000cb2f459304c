/*
 * Tests how a JSON model document becomes a Model3DGeometry, then how ProjectorDatabase finds,
 * caches and lists such models and textures. The parser tests feed small documents to
 * ParseModel3DDocument and check what odd entries turn into and that their neighbours keep their
 * places. The catalogue tests share a fixture that calls UseDevKey before each test; model lookups
 * there follow Load, while textures and listings are read without it.
 */
#include "Model3DGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

bool Parse(const std::string& text, Model3DGeometry& model) { return ParseModel3DDocument(text, model); }

// d is -1 for a triangle; a, b and c count through the vertices of all meshes joined together.
void ExpectFace(const Model3DFace& face, int a, int b, int c, int d) {
  EXPECT_EQ(face.a, a);
  EXPECT_EQ(face.b, b);
  EXPECT_EQ(face.c, c);
  EXPECT_EQ(face.d, d);
}

TEST(Model3DDocument, RefusesUnusableDocuments) {
  // The procedural case carries a usable vertex, but its negative width still refuses the
  // document. In the last one the JSON itself is complete, and it is the text after it that counts
  // against it.
  const char* cases[] = {
      "",
      "not json",
      "[1, 2, 3]",
      R"({"meshes": [{"vertices": []}]})",
      R"({"meshes": [{"faces": [[0, 1, 2]]}]})",
      R"({"meshes": {"vertices": [[0, 0, 0]]}})",
      R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"width": -1}, "meshes": [{"vertices": [[0,0,0]]}]})",
      R"({"meshes": [{"vertices": [[0, 0, 0]]}]} // note)",
  };
  for (const char* text : cases) {
    Model3DGeometry model;
    EXPECT_FALSE(Parse(text, model)) << text;
  }
}

// The position is added after the scale with its axes exchanged: x gets -position.z, y gets
// position.y, z gets position.x. So (2, 2, 2) becomes (2 - 3, 2 + 2, 2 + 1) = (-1, 4, 3). In the
// second mesh a negative scale loses its sign, the string "3" is read as 3 and true as 1.
TEST(Model3DDocument, TransformsVerticesWithTheSwappedPositionAxes) {
  Model3DGeometry model;
  ASSERT_TRUE(Parse(R"({"meshes": [
      {"transform": {"scale": {"x": 2, "y": 2, "z": 2}, "position": {"x": 1, "y": 2, "z": 3}},
       "vertices": [[1, 1, 1]]},
      {"transform": {"scale": {"x": -2, "y": "3", "z": true}}, "vertices": [[1, 1, 1], [5], "x"]}]})",
                    model));
  ASSERT_EQ(model.vertices.size(), 4u);
  EXPECT_EQ(model.vertices[0], Vector3D(-1, 4, 3));
  EXPECT_EQ(model.vertices[1], Vector3D(2, 3, 1));
  EXPECT_EQ(model.vertices[2], Vector3D(0, 0, 0));  // too short an entry
  EXPECT_EQ(model.vertices[3], Vector3D(0, 0, 0));
  EXPECT_FALSE(model.isProcedural);
  EXPECT_DOUBLE_EQ(model.procedural.depth, 1.1);
}

TEST(Model3DDocument, UvsCountOnlyWhenTheyCoverEveryVertex) {
  // The UVs belong to the joined vertex list, not to a mesh: the first mesh's six entries also
  // serve the second, which has none. Five entries for six vertices drop them all, and a seventh
  // is cut off.
  const std::string twoMeshes = R"({"meshes": [
      {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "uvs": UVS},
      {"vertices": [[0,0,1],[1,0,1],[0,1,1]]}]})";
  auto with = [&](const std::string& uvs) {
    std::string text = twoMeshes;
    text.replace(text.find("UVS"), 3, uvs);
    Model3DGeometry model;
    EXPECT_TRUE(Parse(text, model));
    return model.uvs;
  };
  const auto six = with("[[0,0],[1,0],[0,1],[0.5,0.5],[1,1],[0.25]]");
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[5], std::make_pair(0.25, 0.0));
  EXPECT_TRUE(with("[[0,0],[1,0],[0,1],[0.5,0.5],[1,1]]").empty());
  EXPECT_EQ(with("[[0,0],[1,0],[0,1],[0.5,0.5],[1,1],[1,0],[9,9]]").size(), 6u);
}

// Faces are relative to their own mesh and never reach into another mesh.
TEST(Model3DDocument, FacesStayInsideTheirOwnMesh) {
  Model3DGeometry model;
  ASSERT_TRUE(Parse(R"({"meshes": [
      {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0, 1, 2], [1, 2, 3]]},
      {"vertices": [[0,0,1],[1,0,1],[0,1,1],[1,1,1],[2,2,2]],
       "faces": [[0, 1, 5], [0, 1, 4], [0, 1, 2, null], [0, 1, 2, 9], [0, 1, 2, 4], 7, [-1, 0, 1],
                 [0, 1, 1e300], [0.9, "1", 2.7], [0, 1, 2, -4]],
       "face_materials": [5, 6, 7, 8, 9, 10, 11, 12, 1e300]}]})",
                    model));
  // One face survives from mesh 1 and seven of ten from mesh 2, whose indices are raised by 3. [1,
  // 2, 3] is dropped although the joined list has a vertex 3, because its own mesh ends at 2. A
  // bad index among the first three drops the face; a bad fourth only makes it a triangle.
  ASSERT_EQ(model.faces.size(), 8u);
  ExpectFace(model.faces[0], 0, 1, 2, -1);
  ExpectFace(model.faces[1], 3, 4, 7, -1);   // [0, 1, 5] of mesh 2 was dropped
  ExpectFace(model.faces[2], 3, 4, 5, -1);
  ExpectFace(model.faces[3], 3, 4, 5, -1);   // quad corner out of range: a triangle
  ExpectFace(model.faces[4], 3, 4, 5, 7);
  ExpectFace(model.faces[5], 3, 3, 3, -1);   // a bare number
  ExpectFace(model.faces[6], 3, 4, 5, -1);   // truncated toward zero
  ExpectFace(model.faces[7], 3, 4, 5, -1);
  // Mesh 1 had no face materials; mesh 2's are read by face position.
  EXPECT_EQ(model.faceMaterials, (std::vector<int32_t>{-1, 6, 7, 8, 9, 10, -1, -1}));
}

TEST(Model3DDocument, MaterialsAndNodes) {
  Model3DGeometry model;
  ASSERT_TRUE(Parse(R"({
      "materials": [{"index": 2, "name": "LensOn"}, {"index": "7", "name": "Seven"}, {"index": 4096, "name": "x"},
                    {"index": -1, "name": "x"}, {"index": 1e20, "name": "x"}, {"index": 3, "name": 5},
                    {"index": 2, "name": "Glass"}],
      "nodes": [{"name": "Other"}, {"name": "BoxOrigin", "transform": {"position": {"x": 1, "y": 2, "z": 3},
                                                                      "rotation": {"y": 90}}},
                {"name": "BoxOrigin", "transform": {"position": {"x": 9}}},
                {"name": "Dir", "transform": {"position": {"z": -1}}},
                {"name": "Direction_Projection", "transform": {"position": {"z": 5}}}]})",
                    model));
  // The highest accepted index, 7 from a string, sets the table's size, and gaps hold empty names.
  // For index 2 the later name wins. -1, 4096 and 1e20 do not enlarge the table.
  EXPECT_EQ(model.materialNames, (std::vector<std::string>{"", "", "Glass", "", "", "", "", "Seven"}));
  EXPECT_TRUE(model.vertices.empty());
  // For nodes it is the other way round: the first BoxOrigin counts, and its position is kept
  // without the exchange of axes applied to vertices. The document has no meshes and is accepted
  // all the same.
  EXPECT_TRUE(model.hasBoxOrigin);
  EXPECT_EQ(model.boxOrigin[0], 1);
  EXPECT_EQ(model.boxOrigin[2], 3);
  EXPECT_EQ(model.boxOriginRotationY, 90);
  EXPECT_TRUE(model.hasDirection);
  EXPECT_EQ(model.direction[2], -1);
}

TEST(Model3DDocument, ProceduralDocumentsKeepTheirDescription) {
  Model3DGeometry model;
  ASSERT_TRUE(Parse(R"({"format": "tarsel.procedural3d", "kind": "lens",
                        "lens": {"type": "bent180", "diameter": 0.12}, "meshes": [{"vertices": [[0,0,0]]}]})",
                    model));
  EXPECT_TRUE(model.isProcedural);
  EXPECT_TRUE(model.vertices.empty());
  EXPECT_EQ(model.procedural.type, ProceduralLensType::Bent180);
  EXPECT_DOUBLE_EQ(model.procedural.diameter, 0.12);
}

TEST(Model3DDocument, CorpusReplays) {
  bwtest::ForEachCorpusFile(CorpusDir("model3d"), [](const std::string& name, std::span<const uint8_t> bytes) {
    SCOPED_TRACE(name);
    Model3DGeometry model;
    if (ParseModel3DDocument(std::string(bytes.begin(), bytes.end()), model)) {
      for (const Model3DFace& face : model.faces) {
        // The cast turns a negative index into a huge number, so this one check covers both ends
        // of the range.
        ASSERT_LT(static_cast<size_t>(face.c), model.vertices.size());
      }
      EXPECT_TRUE(model.faceMaterials.empty() || model.faceMaterials.size() == model.faces.size());
    }
  });
}

class CatalogueModels : public ::testing::Test {
 protected:
  void SetUp() override { UseDevKey(); }
};

TEST_F(CatalogueModels, FetchesModelsByName) {
  ProjectorDatabase db(DevPackedEnc());
  ASSERT_TRUE(db.Load());
  const Model3DGeometry* box = db.GetModel3DGeometry("body_aur_l12");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->vertices.size(), 8u);
  EXPECT_EQ(box->uvs.size(), 8u);
  EXPECT_EQ(box->faces.size(), 6u);
  EXPECT_EQ(box->materialNames, (std::vector<std::string>{"Body"}));

  const Model3DGeometry* twoPart = db.GetModel3DGeometry("body_aur_l20");
  ASSERT_NE(twoPart, nullptr);
  EXPECT_EQ(twoPart->vertices.size(), 12u);
  EXPECT_EQ(twoPart->vertices[8], Vector3D(-0.0 - 0.05, 0.13, -0.2 - 0.45));
  EXPECT_EQ(twoPart->faceMaterials.back(), 1);

  const Model3DGeometry* lens = db.GetModel3DGeometry("lens_aur_zoom");
  ASSERT_NE(lens, nullptr);
  EXPECT_TRUE(lens->hasBoxOrigin);
  EXPECT_TRUE(lens->hasDirection);
  EXPECT_EQ(lens->faceMaterials, (std::vector<int32_t>{0, 0, 1, 2, -1}));

  const Model3DGeometry* casing = db.GetModel3DGeometry("body_procedural_compact");
  ASSERT_NE(casing, nullptr);
  EXPECT_TRUE(casing->isProcedural);
  EXPECT_DOUBLE_EQ(casing->procedural.width, 0.34);
  EXPECT_DOUBLE_EQ(casing->procedural.offsetX, 0.07);
  EXPECT_DOUBLE_EQ(db.GetModel3DGeometry("lens_proc_bent90")->procedural.rotationDeg, 270.0);

  // body_nrh_b14_fbx is in the catalogue, as its file can be fetched in a later test, yet it gives
  // null too: a null does not prove that the name is unknown.
  for (const char* missing : {"", "body_not_in_catalogue", "body_nrh_b14_fbx", "body_broken"}) {
    EXPECT_EQ(db.GetModel3DGeometry(missing), nullptr) << missing;
  }
  // The same address after other models were fetched, so adding to the cache does not move earlier
  // ones.
  EXPECT_EQ(db.GetModel3DGeometry("body_aur_l12"), box);  // parsed once
}

TEST_F(CatalogueModels, AFileThatIsBrieflyUnreadableIsTriedAgain) {
  const auto dir = ScratchDir("models-transient");
  const auto path = dir / "projectors.db";
  std::filesystem::copy_file(DevPlain(), path);
  ProjectorDatabase db(path);
  ASSERT_TRUE(db.Load());
  EXPECT_EQ(db.GetModel3DGeometry("not_a_model"), nullptr);  // remembered as absent
  std::filesystem::rename(path, dir / "aside.db");
  // With the file gone the lookup fails, so this model is read on demand and not by Load. The
  // failure must not be remembered as an absent name is, or the last lookup would stay null.
  EXPECT_EQ(db.GetModel3DGeometry("body_aur_l12"), nullptr);
  std::filesystem::rename(dir / "aside.db", path);
  EXPECT_NE(db.GetModel3DGeometry("body_aur_l12"), nullptr);
}

TEST_F(CatalogueModels, ConcurrentMissesShareOneModel) {
  ProjectorDatabase db(DevPlain());
  ASSERT_TRUE(db.Load());
  // Sized in advance: each thread writes its own element, so no lock is needed, and the elements
  // are read only after the joins.
  std::vector<const Model3DGeometry*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&db, &seen, i] { seen[i] = db.GetModel3DGeometry("lens_vlx_zoom"); });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto* model : seen) EXPECT_EQ(model, seen[0]);
}

TEST_F(CatalogueModels, TexturesAndListings) {
  ProjectorDatabase db(DevImageEnc());
  TextureBlob blob;
  EXPECT_TRUE(db.GetTextureBlob(1, blob));  // needs no load
  EXPECT_EQ(blob.fileName, "satin_white_albedo.png");
  EXPECT_EQ(blob.mimeType, "image/png");
  ASSERT_GE(blob.data.size(), 8u);
  EXPECT_EQ(blob.data[1], 'P');
  EXPECT_TRUE(db.GetTextureBlob(3, blob));
  EXPECT_EQ(blob.mimeType, "image/jpeg");
  EXPECT_EQ(blob.data[0], 0xFF);
  const TextureBlob before = blob;
  // A refused id returns false and keeps the previous texture's name, so callers must go by the
  // returned bool.
  for (int id : {0, -1, 5, 6, 99}) {
    EXPECT_FALSE(db.GetTextureBlob(id, blob)) << id;
    EXPECT_EQ(blob.fileName, before.fileName);
  }

  const auto textures = db.GetTextures();
  ASSERT_EQ(textures.size(), 6u);
  EXPECT_EQ(textures.front().Label, "Empty file");
  EXPECT_EQ(textures.front().byteLength, 0);

  const auto models = db.GetModel3DList();
  ASSERT_EQ(models.size(), 14u);
  EXPECT_EQ(models.front().name, "body_aur_l12");
  EXPECT_EQ(models.front().createdAt, "2026-03-02 10:15:00");
  EXPECT_GT(models.front().byteLength, 100);

  std::string file, format;
  EXPECT_TRUE(db.GetModel3DFile("body_nrh_b14_fbx", file, format));
  EXPECT_EQ(format, "fbx");
  EXPECT_FALSE(db.GetModel3DFile("", file, format));
  EXPECT_FALSE(db.GetModel3DFile("nope", file, format));
  EXPECT_EQ(format, "fbx");

  const auto metadata = db.GetSchemaMetadata();
  EXPECT_GT(metadata.size(), 100u);
  EXPECT_EQ(metadata.front().TableName, "Accessories");

  // A file that does not exist gives empty lists, not an exception.
  ProjectorDatabase missing(ScratchDir("listings") / "none.db");
  EXPECT_TRUE(missing.GetTextures().empty());
  EXPECT_TRUE(missing.GetModel3DList().empty());
  EXPECT_TRUE(missing.GetSchemaMetadata().empty());
}

}  // namespace
}  // namespace kestrune
