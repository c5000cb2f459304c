// Scene files: save and load keep the whole document; bad files are refused with a reason.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_view.h"
#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ReplaceFile.h"

#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Every file this test program syncs, by the path it had then; the sync itself still
// happens.
namespace synced {
// Guards paths, since a sync may come from whichever thread does the saving. A test that clears or
// copies the list takes it as well.
std::mutex lock;
// Grows for as long as the program runs, in the order the syncs were asked for. A test that reads
// it must clear it just before its own save, or it sees the paths of tests that ran earlier.
std::vector<std::string> paths;
} // namespace synced

// Defined in the program with C linkage, so calls to fsync that bind to this program's symbol
// arrive here instead of in the C library. The path is looked up before the sync because a save
// renames its file afterwards: the kernel's link for the descriptor names the temporary now and
// the final file later.
extern "C" int fsync(int fd) {
  char link[64];
  // Sixty-four bytes are ample: the prefix takes 14, the digits of an int at most 11 with a sign,
  // and the terminator one.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  // readlink writes no terminator and returns the length, so the string below is built from n. On
  // failure it returns -1 and nothing is recorded, but the sync still goes ahead.
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n > 0) {
    std::lock_guard<std::mutex> guard(synced::lock);
    synced::paths.emplace_back(target, size_t(n));
  }
  // The raw system call avoids calling this same function again without end. It returns -1 and
  // sets errno as the library's fsync does, so the caller sees a real failure unchanged.
  return int(::syscall(SYS_fsync, fd));
}

// While on, the largest single write this test program makes into a save's temporary;
// the write itself still happens.
namespace written {
// Off except around the one save that ASceneIsWrittenAsItIsMade measures, so other writes pay for
// a single load and go straight to the system call. The three are atomic because a write can come
// from another thread than the test's.
std::atomic<bool> watch{false};
// The size asked for in the biggest single call since the test last reset it. It shows whether a
// scene is gathered whole in memory and written in one go.
std::atomic<size_t> largest{0};
// The sum of the sizes asked for. The test compares it with the finished file's size, which proves
// that the watched writes were the ones that made the file, and that largest therefore speaks for
// the whole of it.
std::atomic<size_t> total{0};
} // namespace written

// Takes the place of the C library's write in the same way as fsync above. While watch is on it
// finds the file behind the descriptor and counts the call if the name ends in ".part"; the data
// is then passed on untouched, with the system call's own result and errno.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (written::watch) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    const std::string path = n > 0 ? std::string(target, size_t(n)) : std::string();
    // The ending tells a save's temporary from other output, such as the test runner's lines on
    // the terminal. The length is checked first because path is empty when readlink fails, and
    // size() - 5 would then wrap around to a huge position.
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0) {
      written::total += size;
      if (size > written::largest) written::largest = size;
    }
  }
  return ::syscall(SYS_write, fd, data, size);
}

namespace {

using namespace cinema;
using Json = nlohmann::json;

// The type under which SetUp registers Projector. Saved files hold it as a number, and the console
// lines expected below spell it out as "(type 1067157)", so those strings must change along with
// it.
constexpr Int32 kProjector = 1067157;
// Registered in SetUp, which is what lets MakeScene find the hook in a freshly allocated document.
constexpr Int32 kHook = 1069639;
// Ties the pieces of the custom type together: RecordClass reports it, GeData is built with it,
// and a loaded value is asked for by it.
constexpr Int32 kRecord = 1999101;

// Makes the output folder on every call, which does nothing when it is there already. Folders
// inside name are not made: AFailedSaveKeepsTheOldFile counts on that when it asks for
// "no_such_folder/scene.bws".
std::string OutPath(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
}

// Declared ahead because tests above its definition use it. The later unnamed namespace in this
// file is the same namespace, so both name one function.
std::string Slurp(const std::string& path);

// Node data with fields of its own, written at disk level 1.
struct Projector : ObjectData {
  static NodeData* Alloc() { return new Projector(); }
  // Kept in the object and not in its container, so it survives a save only through Write and
  // Read.
  Int32 lensIndex = 0;
  Vector shift;
  // Stays -1 until Read is called, which tells "never read" apart from a file read at level 0.
  Int32 readLevel = -1;
  // One entry for each document message, in order of arrival. The tests compare the whole vector,
  // so a message sent twice fails as surely as one that never came.
  std::vector<Int32> infoTypes;
  // Kept to compare addresses only. The pointers are never followed, so it does not matter if a
  // document is freed before the list.
  std::vector<BaseDocument*> insertedInto;
  // Writes the index and then the shift, with nothing that names them, so Read must take them in
  // the same order. The first failure stops the chain and is reported to the host.
  Bool Write(const GeListNode*, HyperFile* hf) const override { return hf->WriteInt32(lensIndex) && hf->WriteVector(shift); }
  // Returns false as soon as a value is missing. The case "node data cut short" relies on this:
  // its block is too small for both values, so the object is dropped with "its own data could not
  // be read".
  Bool Read(GeListNode*, HyperFile* hf, Int32 level) override {
    readLevel = level;
    return hf->ReadInt32(&lensIndex) && hf->ReadVector(&shift);
  }
  // What data points to depends on type, so it is cast only after the type has been checked.
  // Messages of other types are accepted without looking at data.
  Bool Message(GeListNode*, Int32 type, void* data) override {
    if (type == MSG_DOCUMENTINFO) infoTypes.push_back(static_cast<DocumentInfoData*>(data)->type);
    if (type == MSG_DOCUMENT_INSERTED) insertedInto.push_back(static_cast<BaseDocument*>(data));
    return true;
  }
};

// Has no behaviour of its own. It is there so that a document owns a scene hook whose container
// can carry a value through a save.
struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook(); }
};

// The smallest custom value that can show a loss: a single integer, with 0 as the state of a
// record whose data was never read.
struct Record : CustomDataType {
  Int32 value = 0;
};
// Teaches the host to make, copy, compare and store a Record. The casts from the base type hold
// because AllocData makes nothing but Records, and the host picks this class by the id from GetId.
class RecordClass : public CustomDataTypeClass {
public:
  Int32 GetId() override { return kRecord; }
  CustomDataType* AllocData() override { return new Record(); }
  // Deletes through Record, the type AllocData created, so the two must be changed together.
  void FreeData(CustomDataType* d) override { delete static_cast<Record*>(d); }
  Bool CopyData(const CustomDataType* s, CustomDataType* d, AliasTrans*) override {
    static_cast<Record*>(d)->value = static_cast<const Record*>(s)->value;
    return true;
  }
  // The sign gives the order and zero means equal: 40 against 42 gives -2.
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    return static_cast<const Record*>(a)->value - static_cast<const Record*>(b)->value;
  }
  // Stores the bare integer. ReadData must read back exactly this, and both hand a failed read or
  // write on to the host.
  Bool WriteData(const CustomDataType* d, HyperFile* hf) override { return hf->WriteInt32(static_cast<const Record*>(d)->value); }
  Bool ReadData(CustomDataType* d, HyperFile* hf, Int32) override { return hf->ReadInt32(&static_cast<Record*>(d)->value); }
};

// Gives each test a host that knows the projector, the hook and the record type, and nothing
// registered by an earlier test. MakeScene uses all three without checking for null, so it can be
// called only from a test with this fixture.
class SceneFile : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared here as well as in TearDown, so a test starts from the same state even if something
    // outside this fixture registered plug-ins before it.
    hosttest::ResetRegistrations();
    // The string "projector" names the description whose labels and ranges apply to the object's
    // values, which two tests below supply. The closing 1 is the disk level that Projector::Read
    // later gets back.
    ASSERT_TRUE(RegisterObjectPlugin(kProjector, String("Custom Projector"), OBJECT_GENERATOR, Projector::Alloc,
                                     String("projector"), nullptr, 1));
    ASSERT_TRUE(RegisterSceneHookPlugin(kHook, String("Projector Interaction"), 0, Hook::Alloc, 3000, 1));
    ASSERT_TRUE(RegisterCustomDataTypePlugin(String("Record"), 0, new RecordClass(), 0));
  }
  void TearDown() override { hosttest::ResetRegistrations(); }
};

// Frees the document when the scope ends, which matters because a failed ASSERT returns from the
// middle of a test. A failed load leaves doc null, and that null is handed to Free too. Keep one
// holder to a document: a copied holder would free the same one again.
struct DocHolder {
  BaseDocument* doc;
  explicit DocHolder(BaseDocument* d) : doc(d) {}
  ~DocHolder() { BaseDocument::Free(doc); }
};

// A document with every kind of thing a scene holds.
BaseDocument* MakeScene() {
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* projector = BaseObject::Alloc(kProjector);
  // The name is written as UTF-8 bytes, with two letters outside ASCII. A hex escape runs on for
  // as long as hex digits follow, and here the letter t ends the first one.
  projector->SetName(String("Projecteur \xc3\xa9t\xc3\xa9"));
  projector->GetNodeData<Projector>()->lensIndex = 3;
  projector->GetNodeData<Projector>()->shift = Vector(0.1, -0.2, 0);
  // The axes are those of a quarter turn in heading, so a load that mixed up or transposed the
  // rows would show in the comparison of matrices.
  projector->SetMl(Matrix(Vector(1, 2, 3), Vector(0, 0, 1), Vector(0, 1, 0), Vector(-1, 0, 0)));
  projector->SetEditorMode(MODE_OFF);
  // Marks the projector as the active object. The load test checks it through GetActiveObject, so
  // the bit has to be stored and the document's selection rebuilt from it.
  projector->SetBit(BIT_ACTIVE);
  doc->InsertObject(projector, nullptr, nullptr);
  BaseObject* screen = BaseObject::Alloc(Ocube);
  screen->SetName(String("Screen"));
  screen->InsertUnder(projector);
  BaseObject* floor = BaseObject::Alloc(Onull);
  floor->SetName(String("Floor"));
  // The last argument is the object to follow, which makes the floor the projector's next sibling.
  // The load and merge tests count on that order.
  doc->InsertObject(floor, nullptr, projector);
  projector->MakeTag(Tprotection)->GetDataInstance()->SetInt32(1002, 1);
  // Set on the tag and not on its object, so that a load which gave a node's bits to its owner
  // would be caught.
  projector->GetTag(Tprotection)->ChangeNBit(NBIT::OHIDE, NBITCONTROL::SET);
  projector->MakeTag(Tphong)->GetDataInstance()->SetFloat(1002, 0.5);

  BaseMaterial* slide = BaseMaterial::Alloc(Mmaterial);
  slide->SetName(String("Slide"));
  // Bits 63 and 127 are the last of the first and second 64, the places where a stored word that
  // is too narrow or signed would lose them. Bit 78 is left clear, and the load test checks that
  // it stays so.
  slide->ChangeNBit(63, NBITCONTROL::SET);
  slide->ChangeNBit(127, NBITCONTROL::SET);
  doc->InsertMaterial(slide);
  BaseShader* bitmap = BaseShader::Alloc(Xbitmap);
  bitmap->GetDataInstance()->SetFilename(1000, Filename(String("tex/card.png")));
  slide->InsertShader(bitmap);
  BaseShader* inner = BaseShader::Alloc(Xcolor);
  // A shader under a shader, so that the nesting of shaders is stored and not just a material's
  // own list.
  inner->InsertUnderLast(bitmap);
  slide->GetDataInstance()->SetLink(8000, bitmap);
  // A material links to an object here, while the container built below makes an object link to
  // this material. Neither order of loading could resolve both at once, so links have to be
  // settled after the nodes exist.
  slide->GetDataInstance()->SetLink(1067157, projector);

  BaseContainer* bc = projector->GetDataInstance();
  bc->SetInt32(1, -7);
  // Two to the power 40 needs more than 32 bits, so a value squeezed through a 32-bit integer
  // would come back different.
  bc->SetInt64(2, Int64(1) << 40);
  // 0.1 has no exact binary form. The load test compares it for equality, so the text in the file
  // must carry enough digits to give back the same double.
  bc->SetFloat(3, 0.1);
  // This and the infinity below have no JSON number. They are written as words, and the load
  // leaves them out and tells the console, which is why the load test expects two replaced values.
  bc->SetFloat(4, std::nan(""));
  bc->SetFloat(5, -HUGE_VAL);
  bc->SetVector(6, Vector(1, 2, 3));
  // The quotes and the line break have to be escaped in the file. ScenesAreSavedCompactly also
  // relies on it when it expects no raw line break in the text.
  bc->SetString(7, String("\"quoted\"\n"));
  bc->SetFilename(8, Filename(String("/tmp/x.png")));
  bc->SetLink(9010, screen);
  // The number serves both as the container's own id and as the key it is stored under, and the
  // load test checks the two separately. The link inside shows that links are found within nested
  // containers as well.
  BaseContainer nested(1068537);
  nested.SetLink(1, slide);
  nested.SetInt32(2, 5);
  bc->SetContainer(1068537, nested);
  Record rec;
  rec.value = 42;
  bc->SetData(9, GeData(kRecord, rec));

  doc->FindSceneHook(kHook)->GetDataInstance()->SetInt32(9200, 4);
  RenderData* preview = RenderData::Alloc();
  preview->SetName(String("Preview"));
  doc->InsertRenderData(preview);
  // A render setting other than the document's first one is made active, so a load that simply
  // took the first would be noticed.
  doc->SetActiveRenderData(preview);
  preview->InsertVideoPostLast(BaseVideoPost::Alloc(300001));
  doc->GetDataInstance()->SetString(1, String("document data"));
  return doc;
}

// Saves the scene from MakeScene, loads it into a second document and compares the two part by
// part. The original stays alive throughout, since names, markers and matrices are compared with
// its own nodes. ASSERT guards the pointers that later lines follow, and EXPECT lets the other
// differences show up together.
TEST_F(SceneFile, SaveAndLoadKeepTheWholeDocument) {
  DocHolder original(MakeScene());
  const std::string path = OutPath("scene_roundtrip.bws");
  String error;
  ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
      << error.GetUtf8();
  // The save may have written to the console. Cleared here, the list compared further down holds
  // nothing but what the load said.
  hosttest::ClearConsole();
  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
  ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
  BaseDocument* doc = loaded.doc;

  BaseObject* projector = doc->GetFirstObject();
  ASSERT_NE(projector, nullptr);
  BaseObject* src = original.doc->GetFirstObject();
  EXPECT_EQ(projector->GetName(), src->GetName());
  EXPECT_EQ(projector->GetMarker(), src->GetMarker());  // identity survives save and load
  EXPECT_EQ(projector->GetMl(), src->GetMl());
  EXPECT_EQ(projector->GetEditorMode(), MODE_OFF);
  EXPECT_EQ(doc->GetActiveObject(), projector);
  auto* data = projector->GetNodeData<Projector>();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->lensIndex, 3);
  EXPECT_EQ(data->shift, Vector(0.1, -0.2, 0));
  EXPECT_EQ(data->readLevel, 1);
  // The whole vector is compared: one message, of the load kind.
  // MergeAddsCopiesWithTheirOwnIdentity expects the merge kind in the same place.
  EXPECT_EQ(data->infoTypes, std::vector<Int32>{MSG_DOCUMENTINFO_TYPE_LOAD});
  // The address must be that of the document handed back, so a load that built the nodes in a
  // scratch document and moved them would have to tell them about the final one.
  EXPECT_EQ(data->insertedInto, std::vector<BaseDocument*>{doc});

  const BaseContainer* bc = projector->GetDataInstance();
  EXPECT_EQ(bc->GetInt32(1), -7);
  EXPECT_EQ(bc->GetInt64(2), Int64(1) << 40);
  EXPECT_EQ(bc->GetFloat(3), 0.1);  // exactly, not rounded through text
  // Numbers that are not finite read as the node's defaults (here: none), and the
  // console says so once.
  EXPECT_EQ(bc->FindIndex(4), -1);
  // FindIndex gives -1 for a missing entry, which proves that the value is gone. Reading it as a
  // number could not tell it from a stored 0.
  EXPECT_EQ(bc->FindIndex(5), -1);
  // Compares the complete list, so a second line, or one line for each value, would fail as well.
  EXPECT_EQ(hosttest::ConsoleTexts(),
            std::vector<std::string>{"Scene \"scene_roundtrip.bws\": replaced 2 stored values by defaults: \"Projecteur "
                                     "\xc3\xa9t\xc3\xa9\" parameter 4 (not a finite number), \"Projecteur \xc3\xa9t\xc3\xa9\" parameter 5 (not a finite number)"});
  EXPECT_EQ(bc->GetVector(6), Vector(1, 2, 3));
  EXPECT_EQ(bc->GetString(7).GetUtf8(), "\"quoted\"\n");
  EXPECT_EQ(bc->GetFilename(8).GetString().GetUtf8(), "/tmp/x.png");
  // Asks for the record by both key and type id. A value that is missing must stop the test here,
  // before rec is followed.
  const auto* rec = static_cast<const Record*>(bc->GetCustomDataType(9, kRecord));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->value, 42);

  BaseObject* screen = projector->GetDown();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetType(), Ocube);
  EXPECT_EQ(projector->GetNext()->GetName().GetUtf8(), "Floor");
  EXPECT_EQ(projector->GetTag(Tprotection)->GetDataInstance()->GetInt32(1002), 1);
  EXPECT_EQ(projector->GetFirstTag()->GetNext()->GetType(), Tphong);

  BaseMaterial* slide = doc->GetFirstMaterial();
  ASSERT_NE(slide, nullptr);
  // Node bits stay with their nodes (the plug-in marks its own materials with bit 63).
  EXPECT_TRUE(slide->GetNBit(63));
  EXPECT_TRUE(slide->GetNBit(127));
  EXPECT_FALSE(slide->GetNBit(78));
  EXPECT_TRUE(projector->GetTag(Tprotection)->GetNBit(NBIT::OHIDE));
  EXPECT_FALSE(projector->GetNBit(NBIT::OHIDE));
  BaseShader* bitmap = slide->GetFirstShader();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetDataInstance()->GetFilename(1000).GetString().GetUtf8(), "tex/card.png");
  ASSERT_NE(bitmap->GetDown(), nullptr);
  EXPECT_EQ(bitmap->GetDown()->GetType(), Xcolor);

  // Links point into the loaded document.
  EXPECT_EQ(bc->GetLink(9010, doc), screen);
  EXPECT_EQ(bc->GetContainer(1068537).GetLink(1, doc), slide);
  EXPECT_EQ(bc->GetContainer(1068537).GetId(), 1068537);
  EXPECT_EQ(slide->GetDataInstance()->GetLink(8000, doc), bitmap);
  EXPECT_EQ(slide->GetDataInstance()->GetLink(1067157, doc), projector);

  EXPECT_EQ(doc->FindSceneHook(kHook)->GetDataInstance()->GetInt32(9200), 4);
  ASSERT_NE(doc->GetActiveRenderData(), nullptr);
  EXPECT_EQ(doc->GetActiveRenderData()->GetName().GetUtf8(), "Preview");
  EXPECT_EQ(doc->GetActiveRenderData()->GetFirstVideoPost()->GetType(), 300001);
  EXPECT_EQ(doc->GetDataInstance()->GetString(1).GetUtf8(), "document data");
}

TEST_F(SceneFile, ViewsKeepTheirSettingsAndNewViewsStartWithTheirDefaults) {
  DocHolder original(MakeScene());
  BaseDraw* first = original.doc->GetActiveBaseDraw();
  // A new view: high-quality transparency and the luma-map switch on.
  for (Int32 id : {Int32(VIEW_HQ_TRANSPARENCY), Int32(VIEW_LUMA_MAP)}) {
    GeData d;
    ASSERT_TRUE(first->GetParameter(DescID(id), d, DESCFLAGS_GET::NONE)) << id;
    EXPECT_EQ(d.GetInt32(), 1) << id;
    EXPECT_TRUE(first->GetDataInstance()->GetBool(id)) << id;
  }
  // One setting is changed through the parameter interface and the next straight in the container,
  // so both ways of changing a view are shown to reach the file.
  ASSERT_TRUE(first->SetParameter(DescID(VIEW_HQ_TRANSPARENCY), GeData(Int32(0)), DESCFLAGS_SET::NONE));
  first->GetDataInstance()->SetInt32(VIEW_SHADOW_MAPSIZE, 4096);
  BaseDraw* second = hosttest::AddView(original.doc);
  second->GetDataInstance()->SetInt32(VIEW_LUMA_MAP, 0);
  const std::string path = OutPath("scene_views.bws");
  ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));

  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr));
  ASSERT_NE(loaded.doc, nullptr);
  ASSERT_EQ(loaded.doc->GetBaseDrawCount(), 2);
  const BaseContainer* a = loaded.doc->GetBaseDraw(0)->GetDataInstance();
  const BaseContainer* b = loaded.doc->GetBaseDraw(1)->GetDataInstance();
  // The fallback of -1 is a value no view was given, so a missing entry fails instead of passing
  // as the expected 0.
  EXPECT_EQ(a->GetInt32(VIEW_HQ_TRANSPARENCY, -1), 0);
  // This view never touched the switch, and the other one turned it off. The pair of checks shows
  // that settings are not carried over from one view to the other.
  EXPECT_EQ(a->GetInt32(VIEW_LUMA_MAP, -1), 1);
  EXPECT_EQ(a->GetInt32(VIEW_SHADOW_MAPSIZE, -1), 4096);
  EXPECT_EQ(b->GetInt32(VIEW_HQ_TRANSPARENCY, -1), 1);
  EXPECT_EQ(b->GetInt32(VIEW_LUMA_MAP, -1), 0);

  // A file written before views were kept loads with the defaults; one that asks for
  // more views than any layout has keeps the first 16 and says so.
  std::ifstream in(path);
  Json j = Json::parse(in);
  ASSERT_TRUE(j.contains("views"));
  Json without = j;
  without.erase("views");
  Json many = j;
  // The file holds two views already, so this makes 22, six more than are kept.
  for (int i = 0; i < 20; ++i) many["views"].push_back(j["views"][0]);
  const std::string other = OutPath("scene_views_other.bws");
  // The unnamed stream is destroyed at the end of the statement, which closes the file. It is
  // therefore complete on disk before the load below opens it.
  std::ofstream(other, std::ios::trunc) << without.dump();
  DocHolder old(LoadDocument(Filename(String(other)), SCENEFILTER::OBJECTS, nullptr));
  ASSERT_NE(old.doc, nullptr);
  // Without the key, the one view that a new document has anyway remains.
  EXPECT_EQ(old.doc->GetBaseDrawCount(), 1);
  EXPECT_EQ(old.doc->GetBaseDraw(0)->GetDataInstance()->GetInt32(VIEW_HQ_TRANSPARENCY, -1), 1);
  std::ofstream(other, std::ios::trunc) << many.dump();
  hosttest::ClearConsole();
  DocHolder crowded(LoadDocument(Filename(String(other)), SCENEFILTER::OBJECTS, nullptr));
  ASSERT_NE(crowded.doc, nullptr);
  EXPECT_EQ(crowded.doc->GetBaseDrawCount(), 16);
  bool told = false;
  for (const std::string& line : hosttest::ConsoleTexts()) told = told || line.find("a view past the first 16") != std::string::npos;
  EXPECT_TRUE(told);
}

// A scene opens looking where it was saved looking: each view's editor camera keeps its
// placement and lens. A camera a view cannot look through leaves the default and is told.
TEST_F(SceneFile, ViewsKeepTheirEditorCameras) {
  DocHolder original(MakeScene());
  BaseDraw* first = original.doc->GetActiveBaseDraw();
  hosttest::LookAt(first, Vector(700, 900, -900), Vector(-150, 100, 900));
  first->GetEditorCamera()->GetDataInstance()->SetFloat(CAMERA_FOCAL_LENGTH, 28.0);
  // Taken after LookAt has placed the camera and before the save, as the value the loaded view has
  // to match.
  const Matrix placed = first->GetEditorCamera()->GetMg();
  BaseDraw* second = hosttest::AddView(original.doc);
  // The second view's camera is never moved. Its matrix must come back as the default, which shows
  // that the first view's placement does not spill over.
  const Matrix untouched = second->GetEditorCamera()->GetMg();
  const std::string path = OutPath("scene_view_cameras.bws");
  ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));

  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr));
  ASSERT_NE(loaded.doc, nullptr);
  ASSERT_EQ(loaded.doc->GetBaseDrawCount(), 2);
  // Compares the position and the three axes, each by the length of the difference, with room for
  // 1e-9 of rounding from rebuilding the matrix.
  const auto same = [](const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i) {
      const Vector& x = i == 0 ? a.off : i == 1 ? a.v1 : i == 2 ? a.v2 : a.v3;
      const Vector& y = i == 0 ? b.off : i == 1 ? b.v1 : i == 2 ? b.v2 : b.v3;
      if ((x - y).GetLength() > 1e-9) return false;
    }
    return true;
  };
  const BaseObject* cam = loaded.doc->GetBaseDraw(0)->GetEditorCamera();
  EXPECT_TRUE(same(cam->GetMg(), placed));
  EXPECT_DOUBLE_EQ(cam->GetDataInstance()->GetFloat(CAMERA_FOCAL_LENGTH), 28.0);
  // Nobody set the aperture, so this is the default it started with, carried along beside the
  // focal length that was changed.
  EXPECT_DOUBLE_EQ(cam->GetDataInstance()->GetFloat(CAMERA_APERTURE), 36.0);
  EXPECT_TRUE(same(loaded.doc->GetBaseDraw(1)->GetEditorCamera()->GetMg(), untouched));

  std::ifstream in(path);
  const Json j = Json::parse(in);
  // The holder lives until the end of the statement, so the matrix is copied out before the new
  // document is freed. It is the placement that a view has when its stored camera is refused.
  const Matrix fallback = DocHolder(BaseDocument::Alloc()).doc->GetActiveBaseDraw()->GetEditorCamera()->GetMg();
  struct Case {
    // Doubles as the reason the console must give in brackets, so it has to match the host's
    // wording exactly.
    const char* what;
    // Gets the first view's stored camera and damages it in one place. The rest of the file stays
    // as saved, so what the load reports comes from that change.
    std::function<void(Json&)> spoil;
  };
  const Case cases[] = {
      {"flat placement", [](Json& c) { c["matrix"][3] = Json::array({0.0, 0.0, 0.0}); }},
      {"not finite", [](Json& c) { c["matrix"][0][1] = "nan"; }},
      {"bad lens", [](Json& c) { c["focal"] = 0.0; }},
      {"bad lens", [](Json& c) { c["aperture"] = "inf"; }},
      {"missing \"matrix\"", [](Json& c) { c.erase("matrix"); }},
      {"not an object", [](Json& c) { c = Json::array(); }},
  };
  const std::string other = OutPath("scene_view_cameras_spoilt.bws");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so the damage of one does not add to that of the next.
    Json spoilt = j;
    c.spoil(spoilt["views"][0]["editorCamera"]);
    std::ofstream(other, std::ios::trunc) << spoilt.dump();
    hosttest::ClearConsole();
    DocHolder back(LoadDocument(Filename(String(other)), SCENEFILTER::OBJECTS, nullptr));
    ASSERT_NE(back.doc, nullptr) << "a bad camera costs the camera, not the scene";
    EXPECT_TRUE(same(back.doc->GetBaseDraw(0)->GetEditorCamera()->GetMg(), fallback));
    // The saved camera had 28, so 36 here means the stored camera was refused whole: a bad matrix
    // also discards a good focal length, and a bad lens discards a good placement.
    EXPECT_DOUBLE_EQ(back.doc->GetBaseDraw(0)->GetEditorCamera()->GetDataInstance()->GetFloat(CAMERA_FOCAL_LENGTH), 36.0);
    bool told = false;
    for (const std::string& line : hosttest::ConsoleTexts())
      told = told || line.find(std::string("a view's editor camera (") + c.what + ")") != std::string::npos;
    EXPECT_TRUE(told);
  }
}

// Merges the same file twice into a document that already holds an object. The markers in the file
// are the same both times, so the second merge shows whether copies get an identity of their own
// and whether their links follow them.
TEST_F(SceneFile, MergeAddsCopiesWithTheirOwnIdentity) {
  DocHolder source(MakeScene());
  const std::string path = OutPath("scene_merge.bws");
  ASSERT_TRUE(SaveDocument(source.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  DocHolder target(BaseDocument::Alloc());
  BaseObject* mine = BaseObject::Alloc(Onull);
  target.doc->InsertObject(mine, nullptr, nullptr);
  ASSERT_TRUE(MergeDocument(target.doc, Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr));
  ASSERT_TRUE(MergeDocument(target.doc, Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr));

  std::vector<BaseObject*> projectors;
  for (BaseObject* op = target.doc->GetFirstObject(); op; op = op->GetNext())
    if (op->GetType() == kProjector) projectors.push_back(op);
  ASSERT_EQ(projectors.size(), 2u);
  EXPECT_NE(projectors[0]->GetMarker(), projectors[1]->GetMarker());
  for (BaseObject* p : projectors) {
    // Each projector's link must lead to its own child. If links were still resolved by the file's
    // markers, both could end at the same screen.
    EXPECT_EQ(p->GetDataInstance()->GetLink(9010, target.doc), p->GetDown());
    EXPECT_EQ(p->GetNodeData<Projector>()->lensIndex, 3);
    EXPECT_EQ(p->GetNodeData<Projector>()->infoTypes, std::vector<Int32>{MSG_DOCUMENTINFO_TYPE_MERGE});
    EXPECT_EQ(p->GetNodeData<Projector>()->insertedInto, std::vector<BaseDocument*>{target.doc});
  }
  EXPECT_NE(target.doc->SearchObject(String("Floor")), nullptr);
  // Traced: the document starts with the Null, each merge puts its projector and floor on top, and
  // the third object from the top is then the first merge's projector. Had the merges been added
  // at the end, the floor would stand there.
  EXPECT_EQ(target.doc->GetFirstObject()->GetNext()->GetNext()->GetType(), kProjector);  // objects arrive at the top
}

TEST_F(SceneFile, BadFilesAreRefusedWithAReason) {
  DocHolder good(MakeScene());
  const std::string goodPath = OutPath("scene_good.bws");
  ASSERT_TRUE(SaveDocument(good.doc, Filename(String(goodPath)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  std::ifstream in(goodPath);
  // The extra brackets around the first iterator keep the line from being read as the declaration
  // of a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Replaces the first from after anchor.
  auto replaced = [&](const std::string& from, const std::string& to, const std::string& anchor = "") {
    std::string t = text;
    // An empty anchor is found at 0, so the search then starts at the beginning. A missing anchor
    // gives npos, from which nothing is found either, and the check below reports it.
    const auto at = t.find(from, t.find(anchor));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // a string. Without a match the text comes back unchanged, after the failure is noted.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  std::string deep = R"({"format": "beamwright-scene", "version": 1, "document": {"type": 5996, "name": "", "marker": "00000000000000000000000000000001", "bits": 0, "data": []}, "objects": )";
  // Each round opens a list with one Null in it and stops right after "children": so that the next
  // round's list becomes its value. The depth of 400 is well past the 200 levels that a load
  // keeps.
  for (int i = 0; i < 400; ++i) deep += R"([{"type": 5140, "name": "n", "marker": ")" + std::string(30, '0') + (i < 16 ? "0" : "") + [&] { char b[8]; std::snprintf(b, sizeof b, "%x", i + 2); return std::string(b); }() + R"(", "bits": 0, "data": [], "matrix": [[0,0,0],[1,0,0],[0,1,0],[0,0,1]], "editorMode": 0, "renderMode": 0, "children": )";
  deep += "[]";
  // Closes the object and its list for each round above. The two counts must agree, or the text
  // would fail as malformed JSON before its depth was looked at.
  for (int i = 0; i < 400; ++i) deep += "}]";
  deep += "}";

  // The same, with a key written twice in an object at level 300.
  std::string deepTwice = deep;
  size_t deepTwiceAt = 0;
  {
    size_t at = 0;
    // Steps to the 300th object's name. The document's own name is empty, so it does not match,
    // and the + 1 moves past the previous find.
    for (int i = 0; i < 300; ++i) at = deepTwice.find("\"name\": \"n\"", at + 1);
    deepTwice.insert(at, "\"name\": \"m\", ");
    // The inserted text is 13 characters long, so the second key opens at at + 13, which is byte
    // at + 14 when counting starts from 1.
    deepTwiceAt = at + std::string("\"name\": \"m\", ").size() + 1;
  }
  // A value nested past what is held: 900 lists, one inside the other.
  const std::string nested900 = std::string(900, '[') + std::string(900, ']');

  // The stream is closed when the lambda returns, so a load that follows finds the whole content.
  // Truncating matters because the cases reuse one path and a shorter text must leave no tail of
  // the last.
  auto write = [](const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  };
  const std::string path = OutPath("scene_bad.bws");
  const std::string quoted = "\"" + path + "\"";
  // Where the repeated key of a replacement stands in the file, counted from 1: the last
  // quote of "to" that opens a key like the first of "from".
  auto secondAt = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // Keeps the key with its colon, such as "name":. For the Screen case the original pair is 15
    // characters and a comma follows, so the second key starts at offset 16 and the result is at +
    // 17. The position in the unedited text serves because nothing before it changes.
    const std::string key = from.substr(0, from.find(':') + 1);
    return at + to.rfind(key) + 1;
  };

  // What is no scene, or a scene of a newer version, is refused whole.
  struct Refused {
    const char* what;
    std::string content;
    // The complete message, compared for equality, unlike the cases of dropped nodes further down,
    // which look for a part of the console's text.
    std::string error;
  };
  // Byte positions count from 1. The stray brace follows the 11 characters of "objects":[ and is
  // byte 12 from there; NaN follows the 8 characters of "value": and is byte 9. A file cut after N
  // bytes is reported as malformed at N + 1, the first byte that is missing.
  const Refused refused[] = {
      {"empty", "", quoted + " is empty"},
      {"cut off half way", text.substr(0, text.size() / 2),
       quoted + " cannot be loaded: the file ends early, after " + std::to_string(text.size() / 2) +
           " bytes (malformed JSON at byte " + std::to_string(text.size() / 2 + 1) + ")"},
      {"malformed JSON", replaced("\"objects\":[", "\"objects\":[}"),
       quoted + " cannot be loaded: malformed JSON at byte " + std::to_string(text.find("\"objects\":[") + 12)},
      {"another format", replaced("beamwright-scene", "other-scene"), quoted + " is not a scene file"},
      {"a list", "[[], [], []]", quoted + " is not a scene file"},
      {"no format", "{\"version\": 1}", quoted + " is not a scene file"},
      {"a newer version", replaced("\"version\":1", "\"version\":2"), quoted + " cannot be loaded: scene file version 2 is not supported"},
      {"a key twice at the top", replaced("\"format\":", "\"format\":\"beamwright-scene\",\"format\":"),
       quoted + " cannot be loaded: the key \"format\" is written twice in one object at byte " +
           std::to_string(secondAt("\"format\":", "\"format\":\"beamwright-scene\",\"format\":"))},
      {"a key twice in an object", replaced("\"name\":\"Screen\"", "\"name\":\"Screen\",\"name\":\"Box\""),
       quoted + " cannot be loaded: the key \"name\" is written twice in one object at byte " +
           std::to_string(secondAt("\"name\":\"Screen\"", "\"name\":\"Screen\",\"name\":\"Box\""))},
      {"a key twice in a value", replaced("\"type\":\"vector\"", "\"type\":\"vector\",\"type\":\"real\""),
       quoted + " cannot be loaded: the key \"type\" is written twice in one object at byte " +
           std::to_string(secondAt("\"type\":\"vector\"", "\"type\":\"vector\",\"type\":\"real\""))},
      {"a key twice in an object below the depth a load keeps", deepTwice,
       quoted + " cannot be loaded: the key \"name\" is written twice in one object at byte " + std::to_string(deepTwiceAt)},
      {"a bare NaN", replaced("\"value\":0.1}", "\"value\":NaN}"),
       quoted + " cannot be loaded: NaN at byte " + std::to_string(text.find("\"value\":0.1}") + 9) +
           " is no JSON value (a number that is not finite is written as \"nan\", \"inf\" or \"-inf\"), under \"value\" "
           "in object number 1 of the file"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    write(path, c.content);
    String error;
    BaseDocument* doc = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(error.GetUtf8(), c.error);
    // Does its work when the load wrongly succeeds: the document is then released and the loop
    // goes on to the next case.
    BaseDocument::Free(doc);
    // The same file is tried through a merge, into an empty document where a single object that
    // slipped in would show.
    DocHolder target(BaseDocument::Alloc());
    EXPECT_FALSE(MergeDocument(target.doc, Filename(String(path)), SCENEFILTER::OBJECTS, nullptr));
    EXPECT_EQ(target.doc->GetFirstObject(), nullptr);  // nothing of a refused file arrives
  }
  // A file that cannot be opened says why in the system's words.
  String missing;
  EXPECT_EQ(LoadDocument(Filename(String(OutPath("no_such_scene.bws"))), SCENEFILTER::OBJECTS, nullptr, &missing), nullptr);
  // The text after the colon is the system's own for a missing file, so it depends on the messages
  // being in English.
  EXPECT_EQ(missing.GetUtf8(), "cannot open \"" + OutPath("no_such_scene.bws") + "\": No such file or directory");

  // One unreadable node leaves out that node only; the console says which and why.
  struct Dropped {
    const char* what;
    std::string content;
    // A part of the console's text. The load may have more to say in the same line, for example
    // about the key "was" that some of the edits leave behind.
    std::string line;
    const char* kept;  // an object that still loads
  };
  // Most edits put a bad value in front and turn the old one into a key called "was", so the JSON
  // itself stays well formed. The anchor picks the right place when an earlier part of the file
  // has the same key. In the case of node data cut short the projector is dropped, and Screen, its
  // child, must still be found.
  const Dropped dropped[] = {
      {"an unknown object type", replaced("\"type\":5159", "\"type\":1999998"),
       "dropped object \"Screen\" (type 1999998): unknown object type 1999998", "Floor"},
      {"a broken binary block", replaced("\"nodedata\":\"", "\"nodedata\":\"!", "\"objects\""),
       "dropped object \"Projecteur \xc3\xa9t\xc3\xa9\" (type 1067157): bad binary block", "Floor"},
      {"node data cut short", replaced("\"nodedata\":\"", "\"nodedata\":\"AAAA\",\"was\":\"", "\"objects\""),
       "dropped object \"Projecteur \xc3\xa9t\xc3\xa9\" (type 1067157): its own data could not be read", "Screen"},
      {"an unknown value type", replaced("\"type\":\"vector\"", "\"type\":\"quaternion\""),
       "\"Screen\" Size (unknown value type \"quaternion\")",
       "Screen"},
      {"a name that is no text", replaced("\"name\":\"Screen\"", "\"name\":5"),
       "the name of a node of type 5159 (not text)", "Floor"},
      {"bits past 64 bits", replaced("\"bits\":", "\"bits\":18446744073709551615,\"was\":", "\"objects\""),
       "bits (integer out of range)", "Screen"},
      {"a matrix of two rows", replaced("\"matrix\":[", "\"matrix\":[[0,0,0],[1,0,0]],\"was\":["),
       "matrix (bad matrix)", "Screen"},
      {"nested too deeply", deep, "dropped object \"n\" (type 5140): nested more than 200 levels deep", "n"},
      {"a value nested past what is held, in a key nobody reads", replaced("\"name\":\"Screen\"", "\"name\":\"Screen\",\"junk\":" + nested900),
       "dropped the value of \"junk\" in object \"Screen\" (type 5159): values nested more than 864 levels deep", "Screen"},
      {"a stored value nested past what is held", replaced("\"type\":\"vector\",\"value\":", "\"type\":\"vector\",\"value\":" + nested900 + ",\"was\":"),
       "dropped \"Screen\" Size: values nested more than 864 levels deep", "Screen"},
      {"a stored number past a double's range", replaced("\"type\":\"vector\",\"value\":[", "\"type\":\"vector\",\"value\":[1e400,"),
       "\"Screen\" Size (the number 1e400 is out of range)", "Screen"},
      {"a placement's number past a double's range", replaced("\"matrix\":[[", "\"matrix\":[[-1e400,", "\"type\":\"vector\""),
       "dropped the value of \"matrix\" in object \"Screen\" (type 5159): the number -1e400 is out of range", "Screen"},
  };
  for (const Dropped& c : dropped) {
    SCOPED_TRACE(c.what);
    write(path, c.content);
    String error;
    hosttest::ClearConsole();
    DocHolder doc(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
    // The opposite of the refused files: here a document has to come back, and the damage costs
    // one node or one value.
    ASSERT_NE(doc.doc, nullptr) << error.GetUtf8();
    EXPECT_NE(doc.doc->SearchObject(String(c.kept)), nullptr);
    std::string console;
    for (const std::string& line : hosttest::ConsoleTexts()) console += line + "\n";
    // Checks separately that the report begins with the scene's file name, without its folder.
    EXPECT_NE(console.find("Scene \"scene_bad.bws\": "), std::string::npos) << console;
    EXPECT_NE(console.find(c.line), std::string::npos) << console;
  }
}

// A scene file of objects nested levels deep, each one a Null under the one before.
std::string NestedNulls(int levels) {
  std::string text = R"({"format": "beamwright-scene", "version": 1, "document": {"type": 5996, "name": "", "marker": "00000000000000000000000000000001", "bits": 0, "data": []}, "objects": )";
  for (int i = 0; i < levels; ++i) {
    char marker[40];
    // Always 32 hex digits, since a marker has that length. Counting starts at 2 because the
    // document holds marker 1, so no two nodes of the file share one.
    std::snprintf(marker, sizeof marker, "%032x", i + 2);
    text += R"([{"type": 5140, "name": "n", "marker": ")" + std::string(marker) +
            R"(", "bits": 0, "data": [], "matrix": [[0,0,0],[1,0,0],[0,1,0],[0,0,1]], "editorMode": 0, "renderMode": 0, "children": )";
  }
  // The innermost object gets an empty list of children. For levels of 0 this same list becomes
  // the value of "objects", which gives an empty scene.
  text += "[]";
  for (int i = 0; i < levels; ++i) text += "}]";
  return text + "}";
}

// Follows first children down from the first object, so it measures one chain and not the deepest
// branch. The scenes it is used on have one object to a level; an empty document gives 0.
int Levels(const BaseDocument* doc) {
  int levels = 0;
  for (const BaseObject* op = doc->GetFirstObject(); op; op = op->GetDown()) ++levels;
  return levels;
}

// The console's lines so far, one after another.
std::string ConsoleSoFar() {
  std::string console;
  for (const std::string& line : hosttest::ConsoleTexts()) console += line + "\n";
  return console;
}

// Reading and writing keep objects to one depth, said with one number: a scene loads with
// its objects down to that depth however deep it goes (the first object of each branch
// below is dropped and named, with how many it took along), and whatever loaded saves and
// loads again whole. A save elsewhere names what its load left out, which its file lacks
// too; a save over the file it was loaded from is refused, and that file stays whole. Objects
// made deeper than a load keeps are left out of the file and named.
TEST_F(SceneFile, WhatLoadsSavesWhateverItsDepth) {
  // The limit is told as 200 levels below the top one, which makes 201 objects in a chain.
  // Everything below is derived from this number, so a new limit is changed here.
  const int kept = 201;  // objects, the top ones counted as the first level
  const std::string path = OutPath("scene_nested.bws"), again = OutPath("scene_nested_again.bws");
  const std::string nested = "object \"n\" (type 5140): nested more than " + std::to_string(kept - 1) + " levels deep";
  // Both sides of the limit are tried one by one, and kept + 1 and kept + 2 differ in having
  // nothing or one object below the first dropped one. The largest shows that the depth of a file
  // does not exhaust the stack.
  for (const int levels : {1, 199, kept - 1, kept, kept + 1, kept + 2, 300, 430, 431, 1000, 20000}) {
    SCOPED_TRACE(levels);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << NestedNulls(levels);
    }
    hosttest::ClearConsole();
    String error;
    DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
    ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
    EXPECT_EQ(Levels(loaded.doc), std::min(levels, kept));
    // Leaves out the objects kept and the first one dropped, which the message names itself. With
    // 203 levels this is 203 - 201 - 1 = 1, told as "1 object"; with 202 it is 0 and that part is
    // missing; with 300 it is 98.
    const int below = levels - kept - 1;
    const std::string dropped =
        nested + (below > 0 ? ", with the " + std::to_string(below) + (below == 1 ? " object" : " objects") + " below it"
                            : std::string());
    std::string console = ConsoleSoFar();
    // Compares two truths, so the line must be absent when nothing was dropped just as it must be
    // there otherwise. The line break at the end makes sure that no longer count passes for the
    // expected one.
    EXPECT_EQ(console.find("dropped " + dropped + "\n") != std::string::npos, levels > kept) << console;
    const std::string loadedBytes = Slurp(path);
    hosttest::ClearConsole();
    // Goes back over the file that was loaded. Up to the limit the save succeeds; past it the save
    // must be refused, since the objects that were dropped exist nowhere but in that file.
    EXPECT_EQ(SaveDocument(loaded.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error),
              levels <= kept);
    if (levels > kept) {
      EXPECT_EQ(error.GetUtf8(), "cannot write \"" + path + "\": the scene was loaded from it without " + dropped +
                                     ": saved over, the file would lose that for good; save the scene to another file");
      EXPECT_EQ(Slurp(path), loadedBytes) << "the file stays as it was";
      // The refusal is returned in error and nothing is printed, so the caller alone decides how
      // to show it.
      EXPECT_TRUE(hosttest::ConsoleTexts().empty());
    }
    hosttest::ClearConsole();
    // Saving to another path is allowed even after a loss, because the source file still holds
    // what was dropped. The console then repeats what this copy lacks.
    ASSERT_TRUE(SaveDocument(loaded.doc, Filename(String(again)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
        << error.GetUtf8();
    console = ConsoleSoFar();
    EXPECT_EQ(console, levels > kept ? "Scene \"scene_nested_again.bws\" saved without what its load left out: " + dropped + "\n"
                                     : std::string());
    hosttest::ClearConsole();
    DocHolder reloaded(LoadDocument(Filename(String(again)), SCENEFILTER::OBJECTS, nullptr, &error));
    ASSERT_NE(reloaded.doc, nullptr) << error.GetUtf8();
    EXPECT_EQ(Levels(reloaded.doc), std::min(levels, kept));
    // The copy holds no more than the load kept, so reading it back has nothing left to report.
    EXPECT_TRUE(hosttest::ConsoleTexts().empty());
  }

  // Two levels more than a load keeps, made in memory: the save leaves them out and says so.
  DocHolder made(BaseDocument::Alloc());
  BaseObject* parent = nullptr;
  // Makes 203 objects in one chain. The index kept is 201, so the object with the special name is
  // the 202nd, the first past the limit, and one more lies below it.
  for (int i = 0; i < kept + 2; ++i) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String(i == kept ? "first too deep" : "n"));
    if (parent) op->InsertUnder(parent);
    else made.doc->InsertObject(op, nullptr, nullptr);
    parent = op;
  }
  hosttest::ClearConsole();
  String error;
  // The save answers true although it leaves objects out. These were never in a file, so there is
  // none to protect, and the console is where the loss is told.
  EXPECT_TRUE(SaveDocument(made.doc, Filename(String(again)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
      << error.GetUtf8();
  EXPECT_EQ(ConsoleSoFar(), "Scene \"scene_nested_again.bws\" saved without object \"first too deep\" (type 5140): nested more than " +
                                std::to_string(kept - 1) + " levels deep, with the 1 object below it\n");
  DocHolder reloaded(LoadDocument(Filename(String(again)), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_NE(reloaded.doc, nullptr) << error.GetUtf8();
  EXPECT_EQ(Levels(reloaded.doc), kept);
}

// What a load says of what it reads: nothing where nothing is wrong (an object written by
// hand without an identity, bits, placement or parameters is the ordinary new one); and what
// it left out on one line that a quiet console shows too, keys no reader reads among it
// (each named once), since a save cannot write them back. A save over the file goes ahead
// only when its load left nothing out.
TEST_F(SceneFile, ALoadSaysWhatItLeftOutAndNothingWhereNothingIsWrong) {
  const std::string head = R"({"format": "beamwright-scene", "version": 1, )";
  // Containers nested levels deep in parameter 9000 of a Null, the value 7 innermost.
  const auto nestedContainers = [&](int levels) {
    // The innermost entry is an ordinary number, so in the shallow case the whole nest can be read
    // and the load stays silent.
    std::string value = R"({"id": 7, "type": "real", "value": 0.5})";
    // Wraps from the inside out: the ids count down to 1 and the outermost takes 9000, since its
    // level is 0. Three levels give 9000 around 1 around 2 around the value 7, so the path in a
    // message reads in rising order.
    for (int level = levels - 1; level >= 0; --level)
      value = R"({"id": )" + std::to_string(level ? level : 9000) + R"(, "type": "container", "cid": 1, "value": [)" + value + "]}";
    return head + R"("objects": [{"type": 5140, "name": "n", "data": [)" + value + "]}]}";
  };
  // Two unknown types beside one good object, to show that both losses share a single line.
  const std::string dropTwo = head + R"("objects": [{"type": 1999998, "name": "Odd"}, {"type": 1999997, "name": "Odder"}, {"type": 5140, "name": "Fine"}]})";
  struct Case {
    const char* what;
    std::string content;
    // Compared as a whole, so an empty list demands silence.
    std::vector<std::string> console;  // every line, the file named "scene_says.bws"
    // What reaches stderr while echoing is switched off, with its line break. Being empty also
    // stands for "nothing was left out", and the save at the end of the loop uses it that way.
    std::string quiet;                 // what a quiet console writes
  };
  const std::string file = "Scene \"scene_says.bws\": ";
  // Unread keys are named once and at most eight of them: the second case of keys writes k1 in two
  // objects, which leaves ten different ones, eight named and "2 more". Among those, k1x comes
  // after k1 and before k2 because the names are sorted as text. The deep containers follow the
  // same habit, with eight entries named and 193 counted.
  const Case cases[] = {
      {"an object written by hand", head + R"("objects": [{"type": 5140, "name": "New"}]})", {}, ""},
      {"keys no reader reads",
       head + R"("extra": 1, "objects": [{"type": 5140, "name": "New", "colour": "red", "data": [{"id": 5, "type": "long", "value": 1, "note": "x"}], "tags": [{"type": 5629, "size": 2}]}], "later": {"extra": 2}})",
       {file + "dropped 5 keys no reader reads (\"extra\", \"note\", \"colour\", \"size\", \"later\")"},
       file + "dropped 5 keys no reader reads (\"extra\", \"note\", \"colour\", \"size\", \"later\")\n"},
      {"more keys no reader reads than are named",
       head + R"("objects": [{"type": 5140, "k1": 1, "k2": 1, "k3": 1, "k4": 1, "k5": 1, "k6": 1, "k7": 1, "k8": 1, "k9": 1, "k1x": 1}, {"type": 5140, "k1": 2}]})",
       {file + "dropped 10 keys no reader reads (\"k1\", \"k1x\", \"k2\", \"k3\", \"k4\", \"k5\", \"k6\", \"k7\" and 2 more)"},
       file + "dropped 10 keys no reader reads (\"k1\", \"k1x\", \"k2\", \"k3\", \"k4\", \"k5\", \"k6\", \"k7\" and 2 more)\n"},
      {"two objects left out", dropTwo,
       {file + "dropped object \"Odd\" (type 1999998): unknown object type 1999998; object \"Odder\" (type 1999997): unknown "
               "object type 1999997"},
       file + "dropped object \"Odd\" (type 1999998): unknown object type 1999998; object \"Odder\" (type 1999997): unknown "
              "object type 1999997\n"},
      {"containers nested deeper than a load keeps", nestedContainers(250),
       {file + "dropped \"n\" parameter 9000, entry 1 > 2 > 3 > 4 > 5 > 6 > 7 > 8 and 193 more levels: containers nested more "
               "than 200 levels deep, the deeper ones left out"},
       file + "dropped \"n\" parameter 9000, entry 1 > 2 > 3 > 4 > 5 > 6 > 7 > 8 and 193 more levels: containers nested more "
              "than 200 levels deep, the deeper ones left out\n"},
      {"containers nested as deep as a load keeps", nestedContainers(200), {}, ""},
  };
  const std::string path = OutPath("scene_says.bws");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    // Ordinary lines are then kept off stderr. What is still captured below is what the host
    // prints regardless, and that is how the losses must be told.
    hosttest::EchoConsole(false);
    hosttest::ClearConsole();
    ::testing::internal::CaptureStderr();
    String error;
    DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
    // Ends the capture as well, so it comes before the ASSERT: a failure message would otherwise
    // be swallowed along with the console's output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.quiet);
    ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
    EXPECT_EQ(hosttest::ConsoleTexts(), c.console);
    const std::string bytes = Slurp(path);
    // The empty text means that the load lost nothing, and then saving over the same file has to
    // succeed. In the other cases it has to fail and leave the bytes alone.
    EXPECT_EQ(SaveDocument(loaded.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error), c.quiet.empty());
    if (!c.quiet.empty()) {
      EXPECT_EQ(Slurp(path), bytes) << "the file stays as it was";
    }
  }
}

// Two saves that cannot work: one into a folder that does not exist, which must give a reason, and
// one in a format number the host does not write, which must not leave so much as an empty file
// behind.
TEST_F(SceneFile, AFailedSaveKeepsTheOldFile) {
  DocHolder doc(MakeScene());
  String error;
  EXPECT_FALSE(SaveDocument(doc.doc, Filename(String(OutPath("no_such_folder/scene.bws"))), SAVEDOCUMENTFLAGS::NONE,
                            FORMAT_SCENE, &error));
  EXPECT_FALSE(error.GetUtf8().empty());
  EXPECT_FALSE(SaveDocument(doc.doc, Filename(String(OutPath("scene_format.bws"))), SAVEDOCUMENTFLAGS::NONE, 1100));
  EXPECT_FALSE(std::filesystem::exists(OutPath("scene_format.bws")));
}

// A save reaches the disk before it answers: the file is synced before it is renamed into
// place, and its folder after. What the save did not write stays: a FILE.part beside the
// file (here a link, whose target is not written through either).
TEST_F(SceneFile, ASaveSyncsFileAndFolderAndLeavesWhatIsNotItsOwn) {
  namespace fs = std::filesystem;
  DocHolder doc(MakeScene());
  const fs::path dir = fs::path(OutPath("scene_sync"));
  // Leftovers of an interrupted run would upset the count of entries at the end.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "hall.bws";
  const fs::path part = dir / "hall.bws.part";
  const fs::path victim = dir / "elsewhere.txt";
  std::ofstream(victim) << "keep";
  // Takes the name that a simple scheme would give the temporary. A save that opened it would
  // write the scene through the link and into the other file.
  fs::create_symlink(victim, part);
  {
    std::lock_guard<std::mutex> guard(synced::lock);
    // Drops the syncs of earlier tests, so the order found below is that of this save alone.
    synced::paths.clear();
  }
  String error;
  ASSERT_TRUE(SaveDocument(doc.doc, Filename(String(path.string())), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
      << error.GetUtf8();
  // symlink_status looks at the link itself. The plain status would follow it and describe the
  // file behind it.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(part)));
  EXPECT_EQ(Slurp(victim.string()), "keep");
  DocHolder loaded(LoadDocument(Filename(String(path.string())), SCENEFILTER::OBJECTS, nullptr, &error));
  EXPECT_NE(loaded.doc, nullptr) << error.GetUtf8();
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> guard(synced::lock);
    paths = synced::paths;
  }
  // The recorded paths come from the kernel, with links in them resolved. The folder has to be
  // resolved the same way, or nothing would match when the output folder is reached through a
  // link.
  const fs::path real = fs::canonical(dir);
  const std::string temporaries = (real / filereplace::TemporaryPrefix("hall.bws")).string();
  // The temporary's name has a part that is not known here, so it is recognised by its beginning
  // and its ending. The fixed hall.bws.part made above does not count as one by that beginning.
  const auto temp = std::find_if(paths.begin(), paths.end(), [&](const std::string& p) {
    return p.rfind(temporaries, 0) == 0 && p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0;
  });
  const auto folder = std::find(paths.begin(), paths.end(), real.string());
  EXPECT_NE(temp, paths.end()) << "the file is synced before its rename";
  EXPECT_NE(folder, paths.end()) << "the folder is synced after the rename";
  // Both iterators point into the list kept in order of the calls, so the smaller one came first.
  // The file's content has to be on disk before the folder's new entry for it is.
  EXPECT_LT(temp, folder);
  // The three are the scene, the link and the file behind it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "a temporary stayed";
  fs::remove_all(dir);
}

// Every name a folder takes can be saved: the temporary beside the file has a short name
// of its own, whatever the length of the file's (up to the 255 bytes of a name).
TEST_F(SceneFile, EveryNameAFolderTakesCanBeSaved) {
  namespace fs = std::filesystem;
  DocHolder doc(MakeScene());
  const fs::path dir = fs::path(OutPath("scene_long_names"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Chosen around the longest name of 255 bytes: with ".part" added, 250 would just fit and 251
  // would not. The last is the longest the folder takes, and 5 is the shortest tried, "n.bws".
  for (size_t length : {5u, 250u, 251u, 253u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path path = dir / (std::string(length - 4, 'n') + ".bws");
    for (int round = 0; round < 2; ++round) {  // made, then replaced
      String error;
      ASSERT_TRUE(SaveDocument(doc.doc, Filename(String(path.string())), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
          << error.GetUtf8();
    }
    String error;
    DocHolder loaded(LoadDocument(Filename(String(path.string())), SCENEFILTER::OBJECTS, nullptr, &error));
    EXPECT_NE(loaded.doc, nullptr) << error.GetUtf8();
    // Removed after each length, so whatever remains in the folder at the end can only be
    // something a save left there.
    fs::remove(path);
  }
  EXPECT_TRUE(fs::is_empty(dir)) << "no temporary stays behind";
  fs::remove_all(dir);
}

// A save run in a child, which may first take away what it may do; its error comes back.
std::string SaveInChild(BaseDocument* doc, const std::string& path, const std::function<void()>& limit) {
  // The first function runs in the child before the save. A lowered limit or a change of user
  // cannot be taken back by the process that made it, so it must not happen in the test program
  // itself.
  return bwtest::InChild(limit, [&] {
    String error;
    const bool saved = SaveDocument(doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error);
    // Success and failure share one string, which is all that has to come back from the child.
    return saved ? std::string("saved") : error.GetUtf8();
  });
}

// A failed save says why in the system's words, as the picture writers do: a path it
// cannot take, a folder that takes no new file, a file-size limit reached half-way (the
// save fails; the host lives on). What was at the path stays as it was, and no temporary
// stays behind.
TEST_F(SceneFile, AFailedSaveSaysWhyAndKeepsTheOldFile) {
  namespace fs = std::filesystem;
  DocHolder doc(MakeScene());
  const fs::path dir = fs::path(OutPath("scene_save_fails"));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.bws");
  std::ofstream(dir / "plain.txt") << "a file";
  const fs::path scene = dir / "hall.bws";
  {
    // An empty document is saved first, so the old content differs from the larger scene of the
    // failing saves and a partial overwrite would show.
    DocHolder small(BaseDocument::Alloc());
    ASSERT_TRUE(SaveDocument(small.doc, Filename(String(scene.string())), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  }
  const std::string before = Slurp(scene.string());
  const auto none = [] {};
  const struct {
    const char* what;
    fs::path path;
    // Takes write permission from the folder for the length of one case.
    bool readOnlyFolder;
    // Run in the child just before the save; none for the cases whose path alone makes them fail.
    std::function<void()> limit;
    // The system's text for the error, expected after the path.
    const char* reason;
  } cases[] = {
      {"no folder", dir / "missing" / "scene.bws", false, none, "No such file or directory"},
      {"a file where a folder should be", dir / "plain.txt" / "scene.bws", false, none, "Not a directory"},
      {"a folder where the file should be", dir / "folder.bws", false, none, "Is a directory"},
      // Permissions do not stop the superuser: the child then saves as nobody.
      {"a folder that takes no new file", scene, true, bwtest::AsNobody, "Permission denied"},
      {"a file-size limit", scene, false,
       [] {
         // Sixty-four bytes are less than the scene needs, so the write fails part of the way
         // through. Passing the limit also raises SIGXFSZ, which by default ends the process, so
         // getting an error text back shows that the save dealt with the signal.
         const rlimit few{64, 64};
         ::setrlimit(RLIMIT_FSIZE, &few);
       },
       "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without write permission no entry can be added, while reading and searching stay open to
    // everyone so that the child, as another user, still reaches the scene's path.
    fs::permissions(dir, c.readOnlyFolder ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec
                                          : fs::perms::owner_all);
    EXPECT_EQ(SaveInChild(doc.doc, c.path.string(), c.limit), "cannot write \"" + c.path.string() + "\": " + c.reason);
    // Given back before the checks, and before the folder is removed at the end, since both have
    // to work whatever the case did.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Slurp(scene.string()), before);
    EXPECT_TRUE(fs::is_directory(dir / "folder.bws"));
    EXPECT_EQ(Slurp((dir / "plain.txt").string()), "a file");
    // The folder, the plain file and the old scene, as they were set up.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "a temporary stayed";
  }
  fs::remove_all(dir);
}

// A save onto something that is not a file never replaces it: onto the null device the
// scene is discarded and the device stays; a FIFO, through a link as well, is refused
// with the reason (and nobody waits for a reader), and stays a FIFO.
TEST_F(SceneFile, ASaveOntoANodeThatIsNotAFileLeavesIt) {
  namespace fs = std::filesystem;
  DocHolder doc(MakeScene());
  const fs::path dir = fs::path(OutPath("scene_save_nodes"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path null = dir / "null.bws", fifo = dir / "fifo.bws", link = dir / "link.bws";
  // The superuser can make a null device inside the test's folder, so a save that replaced it
  // would hurt nothing outside. Other users may not make devices and get a link to the system's
  // one, which they have no right to replace.
  if (::geteuid() == 0)
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  else
    fs::create_symlink("/dev/null", null);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The link's target is the bare name, which is resolved from the link's own folder.
  fs::create_symlink(fifo.filename(), link);
  // Opening a FIFO to write waits until someone reads from it. If the save did that, the alarm
  // would end the child after ten seconds and the test would fail instead of hanging.
  const auto waitsNot = [] { ::alarm(10); };
  EXPECT_EQ(SaveInChild(doc.doc, null.string(), waitsNot), "saved");
  // The message has to name the path that was asked for, so for the link it is the link's name and
  // not that of the FIFO behind it.
  for (const fs::path& p : {fifo, link})
    EXPECT_EQ(SaveInChild(doc.doc, p.string(), waitsNot),
              "cannot write \"" + p.string() + "\": it is a FIFO (a named pipe), not a file");
  struct stat st {};
  // stat follows links, so the check is the same for the device made here and for the link to the
  // system's one.
  ASSERT_EQ(::stat(null.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Null device, FIFO and link. A fourth entry would be a temporary that stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "a file was added";
  fs::remove_all(dir);
}

// Names are bytes: a scene whose name is not UTF-8 is saved under exactly that name, in a
// folder whose name is not UTF-8 either, and loads from there; a file named with the
// replacement character beside it stays as it was. The loaded document knows its place
// by the same bytes.
TEST_F(SceneFile, ScenesSaveAndLoadUnderTheBytesOfTheirNames) {
  namespace fs = std::filesystem;
  DocHolder doc(MakeScene());
  const fs::path dir = fs::path(OutPath("scene_bytes"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The bytes fe and ff occur nowhere in UTF-8, so a path that goes through a text conversion on
  // its way cannot come out unchanged.
  const std::string folder = dir.string() + "/\xfe\xff";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  // These are two replacement characters, which is what a conversion would make of the two bad
  // bytes in the scene's name. A save that converted the name would overwrite this file.
  const std::string lookalike = folder + "/\xef\xbf\xbd\xef\xbf\xbd.bws";
  std::ofstream(lookalike) << "another scene";
  const std::string path = folder + "/\xff\xfe.bws";
  for (int round = 0; round < 2; ++round) {  // made, then replaced
    String error;
    ASSERT_TRUE(SaveDocument(doc.doc, hosttest::FilenameOfBytes(path), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
        << error.GetUtf8();
  }
  EXPECT_EQ(Slurp(lookalike), "another scene");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The comparison of strings treats the characters as unsigned, so ef sorts before ff. Comparing
  // the whole list also shows that neither round left a temporary.
  EXPECT_EQ(names, (std::vector<std::string>{"\xef\xbf\xbd\xef\xbf\xbd.bws", "\xff\xfe.bws"}));
  String error;
  DocHolder loaded(LoadDocument(hosttest::FilenameOfBytes(path), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
  EXPECT_NE(loaded.doc->GetFirstObject(), nullptr);
  EXPECT_EQ(hosttest::BytesOfFilename(loaded.doc->GetDocumentPath()), folder);
  // Folder and name are joined again and must give the full path byte for byte, since a later save
  // to the document's own place would be built from them.
  EXPECT_EQ(hosttest::BytesOfFilename(loaded.doc->GetDocumentPath() + loaded.doc->GetDocumentName()), path);
  fs::remove_all(dir);
}

// A replaced scene keeps its mode: a private scene stays private.
TEST_F(SceneFile, ASavedSceneKeepsItsMode) {
  namespace fs = std::filesystem;
  DocHolder doc(MakeScene());
  const std::string path = OutPath("scene_private.bws");
  // A file left by an earlier run would already have the narrow mode, and the first save is meant
  // to make a new one.
  fs::remove(path);
  ASSERT_TRUE(SaveDocument(doc.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  // The mode is changed between the two saves. The second replaces the file by a new one, so the
  // mode survives only if the save copies it over.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(SaveDocument(doc.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(path);
}

} // namespace

namespace {

// A two-quad mesh with UVW coordinates and a named polygon selection, turned by angles.
BaseDocument* MakeMeshScene() {
  BaseDocument* doc = BaseDocument::Alloc();
  PolygonObject* mesh = PolygonObject::Alloc(6, 2);
  mesh->SetName(String("Wall"));
  // Two faces side by side that share points 1 and 2. The last point lies 0.125 off the plane, a
  // number that a double holds exactly, so it can be compared without a tolerance and gives the
  // mesh some depth.
  const Vector points[] = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}, {200, 0, 0}, {200, 50, -0.125}};
  for (Int32 i = 0; i < 6; ++i) mesh->GetPointW()[i] = points[i];
  mesh->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  // Three indices make a triangle, which a polygon of four has to express in its own way. The load
  // test checks that it is still recognised as one.
  mesh->GetPolygonW()[1] = CPolygon(1, 4, 5);
  // More than half a turn, which a rotation read back from a matrix would give as -pi/2. It shows
  // whether the angles are stored as such.
  mesh->SetRelRot(Vector(1.5 * M_PI, 0, 0));
  mesh->SetRelPos(Vector(10, 20, 30));
  doc->InsertObject(mesh, nullptr, nullptr);
  UVWTag* uvw = UVWTag::Alloc(2);
  uvw->SetSlow(0, UVWStruct{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // The triangle's corners: the fourth repeats the third, as there are four coordinates to an
  // entry whatever the polygon.
  uvw->SetSlow(1, UVWStruct{{0.5, 0.25, 0}, {0.75, 0.25, 0}, {0.75, 1, 0}, {0.75, 1, 0}});
  mesh->InsertTag(uvw);
  SelectionTag* sel = SelectionTag::Alloc(Tpolygonselection);
  sel->SetName(String("diapo"));
  // Selects the second polygon, the triangle.
  sel->GetWritableBaseSelect()->Select(1);
  // Placed after the UVW tag, and the texture tag in turn after the selection. The tests reach the
  // tags by their place in the file, 0, 1 and 2 in this order.
  mesh->InsertTag(sel, uvw);
  auto* tex = static_cast<TextureTag*>(mesh->MakeTag(Ttexture, sel));
  // The restriction refers to the selection by name, so this string and the selection tag's name
  // have to be the same.
  tex->SetParameter(DescID(TEXTURETAG_RESTRICTION), GeData(String("diapo")), DESCFLAGS_SET::NONE);
  // An empty mesh stays empty.
  PolygonObject* empty = PolygonObject::Alloc(0, 0);
  empty->SetName(String("Empty"));
  doc->InsertObject(empty, nullptr, mesh);
  return doc;
}

// Reads the whole file, line breaks included. A file that cannot be opened gives an empty string,
// so tests that compare two files first make sure that the saves which wrote them succeeded.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Saves the mesh scene, loads it, and saves the result once more. Equal texts show that the load
// lost nothing that the first save wrote; the checks that follow show that the file held the right
// things to begin with, which two equal texts alone could not.
TEST_F(SceneFile, MeshesKeepTheirPointsPolygonsUvwAndSelections) {
  DocHolder original(MakeMeshScene());
  const std::string path = OutPath("scene_mesh.bws");
  ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  // Saved, loaded, saved again: the same text, so nothing was lost on the way.
  String error;
  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
  const std::string again = OutPath("scene_mesh_again.bws");
  ASSERT_TRUE(SaveDocument(loaded.doc, Filename(String(again)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  EXPECT_EQ(Slurp(again), Slurp(path));

  // The dynamic cast also checks that the node came back as a mesh and not merely as an object
  // with the mesh's type number.
  auto* mesh = dynamic_cast<PolygonObject*>(loaded.doc->GetFirstObject());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetPointCount(), 6);
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(mesh->GetPointR()[5], Vector(200, 50, -0.125));
  EXPECT_EQ(mesh->GetPolygonR()[0], CPolygon(0, 1, 2, 3));
  EXPECT_TRUE(mesh->GetPolygonR()[1].IsTriangle());
  EXPECT_EQ(mesh->GetRelRot(), Vector(1.5 * M_PI, 0, 0));  // the angles as set, not folded
  EXPECT_EQ(mesh->GetRelPos(), Vector(10, 20, 30));
  // Half the size of the box around the points: 200 across, 50 high and 0.125 deep gives 100, 25
  // and 0.0625. It is not stored as such, so it shows that the bounds were worked out again after
  // the points were read.
  EXPECT_EQ(mesh->GetRad(), Vector(100, 25, 0.0625));

  auto* uvw = dynamic_cast<UVWTag*>(mesh->GetTag(Tuvw));
  ASSERT_NE(uvw, nullptr);
  ASSERT_EQ(uvw->GetDataCount(), 2);
  EXPECT_EQ(uvw->GetSlow(1).a, Vector(0.5, 0.25, 0));
  EXPECT_EQ(uvw->GetSlow(1).d, Vector(0.75, 1, 0));
  auto* sel = dynamic_cast<SelectionTag*>(mesh->GetTag(Tpolygonselection));
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->GetName(), String("diapo"));
  EXPECT_EQ(sel->GetBaseSelect()->GetIndices(), std::vector<Int32>{1});
  // Tag order is kept: UVW, selection, then the texture tag restricted to it.
  EXPECT_EQ(mesh->GetFirstTag(), uvw);
  EXPECT_EQ(uvw->GetNext(), sel);
  ASSERT_NE(dynamic_cast<TextureTag*>(sel->GetNext()), nullptr);

  // A selection written in any order, with repeats, reads as its ascending set.
  Json j = Json::parse(Slurp(path));
  // Entry 1 of the tags is the selection. The mesh has just two polygons, yet 3 and 5 are expected
  // back: a selection is not cut down to the polygons there are.
  j["objects"][0]["tags"][1]["selected"] = Json::array({5, 3, 3, 1});
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump();
  }
  DocHolder reordered(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_NE(reordered.doc, nullptr) << error.GetUtf8();
  EXPECT_EQ(static_cast<SelectionTag*>(reordered.doc->GetFirstObject()->GetTag(Tpolygonselection))->GetBaseSelect()->GetIndices(),
            (std::vector<Int32>{1, 3, 5}));

  auto* empty = dynamic_cast<PolygonObject*>(mesh->GetNext());
  ASSERT_NE(empty, nullptr);
  // The counts of 0 matter because such an object could also come back with a point or polygon it
  // never had, or not at all.
  EXPECT_EQ(empty->GetPointCount(), 0);
  EXPECT_EQ(empty->GetPolygonCount(), 0);
}

TEST_F(SceneFile, BadMeshDataDropsItsObjectWithAClearReason) {
  DocHolder good(MakeMeshScene());
  const std::string goodPath = OutPath("scene_mesh_good.bws");
  ASSERT_TRUE(SaveDocument(good.doc, Filename(String(goodPath)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  const std::string text = Slurp(goodPath);
  const Json j = Json::parse(text);
  // Works on a copy of the parsed file and hands the mesh, the first object, to the edit. Each
  // case thus differs from a good file in a single place.
  auto edited = [&](const std::function<void(Json&)>& edit) {
    Json copy = j;
    edit(copy["objects"][0]);
    return copy.dump();
  };
  struct Case {
    const char* what;
    std::string content;
    // Expected right after a colon and a space, that is, as the reason given for an object already
    // named.
    const char* reason;
  };
  // Six points have the indices 0 to 5, so 6 is the first one past the end. Tags 0, 1 and 2 are
  // the UVW tag, the selection and the texture tag. The two far points, 1e19 and the largest
  // double, are both finite numbers, so it takes a check of the range and not just of finiteness
  // to refuse them.
  const Case cases[] = {
      {"a polygon past the points", edited([](Json& o) { o["polygons"][1][2] = 6; }), "polygon 1 names point 6 of a mesh with 6 points"},
      {"a negative point index", edited([](Json& o) { o["polygons"][0][0] = -1; }), "polygon 0 names point -1 of a mesh with 6 points"},
      {"a polygon of three indices", edited([](Json& o) { o["polygons"][0] = Json::array({0, 1, 2}); }), "polygon 0 is not four point indices"},
      {"a polygon nested a level too deep", edited([](Json& o) { o["polygons"][0] = Json::array({Json::array()}); }), "polygon 0 is not four point indices"},
      {"a point nested two levels too deep", edited([](Json& o) { o["points"][1] = Json::array({Json::array({Json::array()})}); }), "bad vector"},
      {"a UVW corner nested a level too deep", edited([](Json& o) { o["tags"][0]["uvw"][1][2] = Json::array({Json::array()}); }), "bad vector"},
      {"a point of two numbers", edited([](Json& o) { o["points"][2] = Json::array({1, 2}); }), "bad vector"},
      {"points on a null", edited([](Json& o) { o["type"] = Onull; }), "points or polygons on an object that is no mesh"},
      {"a UVW entry of three corners", edited([](Json& o) { o["tags"][0]["uvw"][0].erase(3); }), "UVW entry 0 is not four coordinates"},
      {"a negative selected index", edited([](Json& o) { o["tags"][1]["selected"][0] = -4; }), "a selection names the negative index -4"},
      {"a selection on a texture tag", edited([](Json& o) { o["tags"][2]["selected"] = Json::array({1}); }), "UVW coordinates or a selection on a tag of another type"},
      {"a point beyond the range rays reach", edited([](Json& o) { o["points"][1][0] = 1e19; }),
       "point 1 lies beyond the range a scene holds (1e17 cm from the object's origin)"},
      {"a point at the largest double", edited([](Json& o) { o["points"][3][2] = -1.7976931348623157e308; }),
       "point 3 lies beyond the range a scene holds (1e17 cm from the object's origin)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = OutPath("scene_mesh_bad.bws");
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    String error;
    hosttest::ClearConsole();
    DocHolder doc(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
    ASSERT_NE(doc.doc, nullptr) << error.GetUtf8();
    // The empty mesh is the second object and is not touched by the edits.
    EXPECT_NE(doc.doc->SearchObject(String("Empty")), nullptr);  // the rest of the scene is there
    std::string console;
    for (const std::string& line : hosttest::ConsoleTexts()) console += line + "\n";
    EXPECT_NE(console.find(std::string("Scene \"scene_mesh_bad.bws\": dropped ")), std::string::npos) << console;
    EXPECT_NE(console.find(std::string(": ") + c.reason), std::string::npos) << console;
  }
}

// A point at the edge of the range a scene holds loads with its mesh, as stored.
TEST_F(SceneFile, AMeshReachingTheEdgeOfTheRangeLoadsWhole) {
  DocHolder good(MakeMeshScene());
  const std::string goodPath = OutPath("scene_mesh_far.bws");
  ASSERT_TRUE(SaveDocument(good.doc, Filename(String(goodPath)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  Json j = Json::parse(Slurp(goodPath));
  // Exactly on the limit in all three coordinates, with both signs, so the bound is shown to
  // belong to the range and to be measured along each axis: the straight distance from the origin
  // would already be longer.
  j["objects"][0]["points"][1] = Json::array({1e17, -1e17, 1e17});
  {
    std::ofstream out(goodPath, std::ios::binary | std::ios::trunc);
    out << j.dump();
  }
  String error;
  hosttest::ClearConsole();
  DocHolder doc(LoadDocument(Filename(String(goodPath)), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_NE(doc.doc, nullptr) << error.GetUtf8();
  // Looks for the word alone, since any line that reports a loss uses it.
  for (const std::string& line : hosttest::ConsoleTexts()) EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
  auto* mesh = static_cast<PolygonObject*>(doc.doc->GetFirstObject());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetType(), Opolygon);
  EXPECT_EQ(mesh->GetPointR()[1], Vector(1e17, -1e17, 1e17));
}

// A mesh within the range a scene holds as stored, that its placement or its parents' takes
// beyond it in the world (axes scaled 10^4, or moved far), is dropped at load as one
// stored there is, and named; the objects below it keep their places in the world, and a
// mesh placed just within the range loads.
TEST_F(SceneFile, AMeshPlacedBeyondTheRangeInTheWorldIsDroppedAndNamed) {
  DocHolder doc(BaseDocument::Alloc());
  // Makes a quad whose third point alone is far away, which is why the messages below name point
  // 2. Without a parent the mesh goes to the top of the document.
  const auto quad = [&](const char* name, double corner, const Matrix& ml, BaseObject* parent) {
    PolygonObject* mesh = PolygonObject::Alloc(4, 1);
    mesh->SetName(String(name));
    const Vector points[] = {{0, 0, 0}, {100, 0, 0}, {corner, corner, 0}, {0, 100, 0}};
    for (Int32 i = 0; i < 4; ++i) mesh->GetPointW()[i] = points[i];
    mesh->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
    mesh->SetMl(ml);
    if (parent) mesh->InsertUnderLast(parent);
    else doc.doc->InsertObject(mesh, nullptr, nullptr);
    return mesh;
  };
  // Axes 10,000 long: a corner at 1e15 lands at 1e19, far outside 1e17, while one at 1e13 lands at
  // 1e17, right at the edge.
  const Matrix scaled(Vector(0, 0, 0), Vector(1e4, 0, 0), Vector(0, 1e4, 0), Vector(0, 0, 1e4));
  // Leaves the axes alone and shifts by 9e16. A corner at 9e16 is within the range as stored and
  // lies at 1.8e17 once placed.
  const Matrix moved(Vector(9e16, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  BaseObject* axes = BaseObject::Alloc(Onull);
  axes->SetName(String("Scaled Axes"));
  axes->SetMl(scaled);
  doc.doc->InsertObject(axes, nullptr, nullptr);
  // Its own placement is neutral, so it is the parent's scale alone that takes it out of range.
  PolygonObject* under = quad("Far Under Axes", 1e15, Matrix(), axes);
  BaseObject* below = BaseObject::Alloc(Onull);
  below->SetName(String("Below Far"));
  // A Null has no points to check, so it stays although its place in the world is far out.
  below->SetMl(moved);
  below->InsertUnderLast(under);
  quad("Far Scaled", 1e15, scaled, nullptr);
  quad("Far Moved", 9e16, moved, nullptr);
  quad("Near Scaled", 1e13, scaled, nullptr);
  const std::string path = OutPath("scene_mesh_far_in_world.bws");
  ASSERT_TRUE(SaveDocument(doc.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  String error;
  hosttest::ClearConsole();
  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
  std::string console;
  for (const std::string& line : hosttest::ConsoleTexts()) console += line + "\n";
  for (const char* name : {"Far Under Axes", "Far Scaled", "Far Moved"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(loaded.doc->SearchObject(String(name)), nullptr);
    EXPECT_NE(console.find("object \"" + std::string(name) + "\" (type 5100): point 2 lies beyond the range a scene "
                           "holds (1e17 cm from the world's origin, where the object's placement puts it)"),
              std::string::npos)
        << console;
  }
  EXPECT_NE(loaded.doc->SearchObject(String("Near Scaled")), nullptr);
  BaseObject* kept = loaded.doc->SearchObject(String("Below Far"));
  ASSERT_NE(kept, nullptr);
  // The child moves up to the dropped mesh's parent. The next check compares its world matrix with
  // the original's, so the step that is gone must have been worked into its own placement.
  EXPECT_EQ(kept->GetUp(), loaded.doc->SearchObject(String("Scaled Axes")));
  EXPECT_EQ(kept->GetMg(), below->GetMg());
}

// Saved compactly; the file reads back the same.
// The text is written a piece at a time, and reads as one value dumped whole: keys in
// order, nested objects and all.
TEST_F(SceneFile, ScenesAreSavedCompactly) {
  const struct {
    // Printed when a check fails, to tell which of the two scenes it was.
    const char* what;
    BaseDocument* (*make)();
  } scenes[] = {{"meshes", &MakeMeshScene}, {"a projector with a child, materials and shaders", &MakeScene}};
  for (const auto& c : scenes) {
    SCOPED_TRACE(c.what);
    DocHolder original(c.make());
    const std::string path = OutPath("scene_compact.bws");
    ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    const std::string text = Slurp(path);
    // A line break inside a string is escaped in the file, so a raw one could come only from
    // layout.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // None of the strings in these two scenes holds a colon followed by a space, so a match would
    // mean padding between key and value.
    EXPECT_EQ(text.find(": "), std::string::npos);
    // The JSON library writes the keys of an object in sorted order. Equality therefore demands
    // the same order, the same escapes and the same form of numbers from the writer that works
    // piece by piece.
    EXPECT_EQ(text, Json::parse(text).dump());
  }
}

// A scene is written to its file as its text is made, a block at a time: no write holds
// much of a large scene.
TEST_F(SceneFile, ASceneIsWrittenAsItIsMade) {
  DocHolder doc(BaseDocument::Alloc());
  // Enough objects to pass 1 MiB of text, which the test checks below. In a small scene a single
  // write of everything would look no different from writing in blocks.
  for (int i = 0; i < 3000; ++i) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String("Null " + std::to_string(i)));
    doc.doc->InsertObject(op, nullptr, nullptr);
  }
  const std::string path = OutPath("scene_streamed.bws");
  written::largest = 0;
  written::total = 0;
  // Switched on after the counters are cleared and off again straight after the save, before
  // anything can return from the test.
  written::watch = true;
  const bool saved = SaveDocument(doc.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE);
  written::watch = false;
  ASSERT_TRUE(saved);
  const size_t size = Slurp(path).size();
  // Shows that the whole file went through the watched function. Had the save used another way to
  // write, largest would stay 0 and the last check would pass for nothing.
  EXPECT_EQ(written::total, size);
  EXPECT_GT(size, size_t(1) << 20);
  // 128 KiB against a file of more than 1 MiB: no write may hold more than about an eighth of it.
  EXPECT_LT(written::largest, size_t(128) << 10);
}

namespace {

// Values a node cannot use: not finite, out of the described range, of the wrong type,
// links to nodes the file does not hold. They load as defaults, and one console line per
// scene names them.
TEST_F(SceneFile, UnusableValuesLoadAsDefaultsAndAreToldOnce) {
  // The process id keeps test programs that run at the same time from removing each other's
  // folder.
  const std::filesystem::path root = std::filesystem::path(BW_TEST_OUTPUT_DIR) / ("scene_values_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "res/description");
  // Named after the description that SetUp registers for the projector. Parameters 9010 and 6000
  // are deliberately missing from it: the first is told by its number, and the second has no range
  // to be checked against.
  std::ofstream(root / "res/description/projector.json") << R"({"name": "projector", "parameters": [
      {"id": 5102, "type": "real", "label": "Body width", "unit": "meter"},
      {"id": 5013, "type": "real", "label": "Slide intensity", "min": 0, "max": 1, "unit": "percent"},
      {"id": 7001, "type": "long", "label": "Rows", "min": 1, "max": 16},
      {"id": 4010, "type": "vector", "label": "Colour"}]})";
  GeResource resource;
  ASSERT_TRUE(resource.Init(Filename(String(root.string()))));

  DocHolder original(BaseDocument::Alloc());
  BaseObject* projector = BaseObject::Alloc(kProjector);
  projector->SetName(String("P1"));
  original.doc->InsertObject(projector, nullptr, nullptr);
  BaseObject* cube = BaseObject::Alloc(Ocube);
  cube->SetName(String("Box"));
  original.doc->InsertObject(cube, nullptr, projector);
  BaseContainer* bc = projector->GetDataInstance();
  bc->SetFloat(5102, 1e308);         // a preset of 1e308 m
  bc->SetFloat(5013, 5.0);           // above its range
  bc->SetInt32(7001, 0);             // below its range
  // One bad component is enough to lose the vector: the other two are fine, and the entry is still
  // expected to be gone.
  bc->SetVector(4010, Vector(0.5, std::nan(""), 1));
  bc->SetFloat(6000, 2.5);           // not described: kept as it is (written twice below)
  bc->SetLink(9010, cube);
  cube->GetDataInstance()->SetString(PRIM_CUBE_LEN, String("two metres"));  // its default is a vector
  // A tag without a name of its own, linked to a camera.
  BaseObject* camera = BaseObject::Alloc(Ocamera);
  original.doc->InsertObject(camera, nullptr, cube);
  // The tag has no name, so the console has to describe it by its object and its kind.
  cube->MakeTag(Ttexture)->GetDataInstance()->SetLink(TEXTURETAG_CAMERA, camera);
  const std::string path = OutPath("scene_values.bws");
  ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  // The link names a node the file does not hold.
  Json j = Json::parse(Slurp(path));
  // A well-formed marker that belongs to no node in the file, so the link is missing its target
  // and is not a malformed value.
  for (Json& e : j["objects"][0]["data"])
    if (e["id"] == 9010) e["value"] = std::string(32, 'f');
  for (Json& e : j["objects"][1]["tags"][0]["data"])
    if (e["id"] == TEXTURETAG_CAMERA) e["value"] = std::string(32, 'e');
  // An id written twice keeps its last value.
  j["objects"][0]["data"].push_back(Json{{"id", 6000}, {"type", "real"}, {"value", 3.5}});
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump();
  }

  hosttest::ClearConsole();
  String error;
  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::NONE, nullptr, &error));
  ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
  const BaseContainer* lc = loaded.doc->GetFirstObject()->GetDataInstance();
  EXPECT_TRUE(std::isfinite(lc->GetFloat(5102)));
  // The replacement itself has to be usable, which is why this checks for a moderate size and not
  // just for a finite number.
  EXPECT_LE(lc->GetFloat(5102), 1e15);
  // Projector sets no default for these two, and what is read is the near end of the range: 5 in 0
  // to 1 becomes 1, and 0 in 1 to 16 becomes 1.
  EXPECT_EQ(lc->GetFloat(5013), 1.0);
  EXPECT_EQ(lc->GetInt32(7001), 1);
  EXPECT_EQ(lc->FindIndex(4010), -1);  // no default: it reads as the caller's
  EXPECT_EQ(lc->GetFloat(6000), 3.5);
  Int32 entries6000 = 0;
  // Counts the entries with this id, because reading by id could not show a second one hiding
  // behind the first.
  for (Int32 i = 0; i < lc->GetCount(); ++i) entries6000 += lc->GetIndexId(i) == 6000;
  EXPECT_EQ(entries6000, 1);
  EXPECT_EQ(lc->GetLink(9010, loaded.doc), nullptr);
  BaseObject* box = loaded.doc->SearchObject(String("Box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetDataInstance()->GetVector(PRIM_CUBE_LEN), Vector(200.0));

  const std::vector<std::string> console = hosttest::ConsoleTexts();
  ASSERT_EQ(console.size(), 1u) << (console.empty() ? "" : console.back());
  // Seven values of two objects and a tag in one line. The links come last, after the values of
  // both objects, although one of them belongs to the first object.
  EXPECT_EQ(console[0],
            "Scene \"scene_values.bws\": replaced 7 stored values by defaults: \"P1\" Body width (out of range), \"P1\" "
            "Slide intensity (out of range), \"P1\" Rows (out of range), \"P1\" Colour (not a finite number), \"Box\" "
            "Size (of the wrong type), \"P1\" parameter 9010 (a link to a missing node), \"Box\" texture tag Camera (a "
            "link to a missing node)");

  // Saved again, the replaced values are what the file holds: loading says nothing.
  const std::string again = OutPath("scene_values_again.bws");
  ASSERT_TRUE(SaveDocument(loaded.doc, Filename(String(again)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  hosttest::ClearConsole();
  // Silence here means that the replacements were written as ordinary values, so the report does
  // not return each time the scene is opened.
  DocHolder reloaded(LoadDocument(Filename(String(again)), SCENEFILTER::NONE, nullptr, &error));
  ASSERT_NE(reloaded.doc, nullptr);
  EXPECT_TRUE(hosttest::ConsoleTexts().empty());
  // The resource folder was registered with the host for this test. Left in place, it would give
  // later tests its labels and ranges for the projector.
  hosttest::ClearResourceFolders();
  std::filesystem::remove_all(root);
}

// A stored value is named as the Attribute Manager names it, from the plug-in's own
// description resources.
TEST_F(SceneFile, StoredValuesAreNamedByTheirLabels) {
  GeResource resource;
  // Uses the descriptions in the source tree, so the label expected at the end has to follow any
  // change to them.
  ASSERT_TRUE(resource.Init(Filename(String(BW_SOURCE_DIR))));
  DocHolder original(BaseDocument::Alloc());
  BaseObject* projector = BaseObject::Alloc(kProjector);
  projector->SetName(String("Front Left"));
  original.doc->InsertObject(projector, nullptr, nullptr);
  projector->GetDataInstance()->SetFloat(5001, std::nan(""));  // its resolution's width
  const std::string path = OutPath("scene_labels.bws");
  ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  hosttest::ClearConsole();
  String error;
  DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::NONE, nullptr, &error));
  ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
  const std::vector<std::string> console = hosttest::ConsoleTexts();
  ASSERT_EQ(console.size(), 1u);
  // Without a description the same value would be told as "parameter 5001", as the first load test
  // shows for its own values.
  EXPECT_EQ(console[0], "Scene \"scene_labels.bws\": replaced 1 stored value by defaults: \"Front Left\" Resolution X (not "
                        "a finite number)");
  hosttest::ClearResourceFolders();
}

// A value that cannot be read inside containers is named by the entries it lies in: a
// few of them, as the load's lists name a few, and how many levels deeper it lies.
TEST_F(SceneFile, AValueDeepInContainersIsNamedByItsFirstEntries) {
  struct Case {
    // The Null's own data is the place where parameter 9000 lies and adds no level.
    int levels;  // containers around the value, the Null's own data not counted
    std::string named;
  };
  // The path lists the entries inside 9000, ending with the value 7, and names up to eight. One
  // level has just the 7; eight levels have 1 to 7 and the value, still eight; nine levels have
  // nine entries, so one is only counted; 199 levels leave 199 - 8 = 191.
  const Case cases[] = {
      {1, "parameter 9000, entry 7"},
      {8, "parameter 9000, entry 1 > 2 > 3 > 4 > 5 > 6 > 7 > 7"},
      {9, "parameter 9000, entry 1 > 2 > 3 > 4 > 5 > 6 > 7 > 8 and 1 more level"},
      {199, "parameter 9000, entry 1 > 2 > 3 > 4 > 5 > 6 > 7 > 8 and 191 more levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    // Inside out: the value 7, then the containers 9000 > 1 > 2 > ... around it.
    BaseContainer inner(1);
    inner.SetFloat(7, 0.5);
    // Runs down to 1, and 9000 is added when the result is put into the Null. With a single level
    // the loop does not run, and the container that holds the value becomes 9000 itself.
    for (int level = c.levels - 1; level >= 1; --level) {
      BaseContainer around(1);
      around.SetContainer(level, inner);
      inner = around;
    }
    DocHolder original(BaseDocument::Alloc());
    BaseObject* null = BaseObject::Alloc(Onull);
    null->SetName(String("n"));
    original.doc->InsertObject(null, nullptr, nullptr);
    null->GetDataInstance()->SetContainer(9000, inner);
    const std::string path = OutPath("scene_deep_value.bws");
    ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    std::string text;
    {
      std::ifstream in(path, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Has to match the saved text character by character, so it depends on the compact form and
    // the sorted keys. The check that it was found guards the replacement that follows.
    const std::string value = "{\"id\":7,\"type\":\"real\",\"value\":0.5}";
    const size_t at = text.find(value);
    ASSERT_NE(at, std::string::npos);
    // The container type cannot be asked to store a kind of value that does not exist, so the kind
    // is changed in the text.
    text.replace(at, value.size(), "{\"id\":7,\"type\":\"quaternion\",\"value\":0.5}");
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    hosttest::ClearConsole();
    String error;
    DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error));
    ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
    const std::vector<std::string> console = hosttest::ConsoleTexts();
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], "Scene \"scene_deep_value.bws\": replaced 1 stored value by defaults: \"n\" " + c.named +
                              " (unknown value type \"quaternion\")");
  }
}

} // namespace

namespace {

// The render settings' numbers are checked like a described node's: a size no picture
// can have or an aspect of 0 load as defaults, an anti-aliasing out of range as the
// nearest setting, and the console names them; a render of the loaded scene then has a
// picture to make.
TEST_F(SceneFile, RenderSettingsOutsideTheirRangeLoadAsDefaults) {
  struct Case {
    const char* what;
    std::function<void(BaseContainer&)> set;
    // What must be read after the load, whether as stored or as replaced.
    Int32 width, height;
    Int32 antialiasing;
    Float pixelAspect;
    // The part of the console's line after the count, or null where the load has to stay silent.
    const char* line;
  };
  // 30000 by 30000 is 900 million pixels, while the largest picture accepted, 16384 by 16384, has
  // about 268 million. Neither side is wrong by itself there, so both are named and both return to
  // the default of 1280 by 720.
  const Case cases[] = {
      {"a usable size", [](BaseContainer& bc) { bc.SetInt32(RDATA_XRES, 1920); bc.SetInt32(RDATA_YRES, 1080); },
       1920, 1080, 1, 1.0, nullptr},
      {"the largest picture", [](BaseContainer& bc) { bc.SetInt32(RDATA_XRES, 16384); bc.SetInt32(RDATA_YRES, 16384); },
       16384, 16384, 1, 1.0, nullptr},
      {"2^31-1 by -1", [](BaseContainer& bc) { bc.SetInt32(RDATA_XRES, 0x7fffffff); bc.SetInt32(RDATA_YRES, -1); },
       1280, 720, 1, 1.0, "\"Render\" Width (out of range), \"Render\" Height (out of range)"},
      {"a height of 0", [](BaseContainer& bc) { bc.SetInt32(RDATA_YRES, 0); }, 1280, 720, 1, 1.0,
       "\"Render\" Height (out of range)"},
      {"sides that fit, a picture that does not",
       [](BaseContainer& bc) { bc.SetInt32(RDATA_XRES, 30000); bc.SetInt32(RDATA_YRES, 30000); }, 1280, 720, 1, 1.0,
       "\"Render\" Width (more pixels than a picture holds), \"Render\" Height (more pixels than a picture holds)"},
      {"a pixel aspect of 0", [](BaseContainer& bc) { bc.SetFloat(RDATA_PIXELASPECT, 0.0); }, 1280, 720, 1, 1.0,
       "\"Render\" Pixel aspect (out of range)"},
      // Anti-aliasing out of range takes the nearest setting the renderer has.
      {"anti-aliasing past the best", [](BaseContainer& bc) { bc.SetInt32(RDATA_ANTIALIASING, 3); }, 1280, 720, 2, 1.0,
       "\"Render\" Anti-aliasing (out of range: the nearest setting)"},
      {"anti-aliasing below none", [](BaseContainer& bc) { bc.SetInt32(RDATA_ANTIALIASING, -1); }, 1280, 720, 0, 1.0,
       "\"Render\" Anti-aliasing (out of range: the nearest setting)"},
      {"the best anti-aliasing", [](BaseContainer& bc) { bc.SetInt32(RDATA_ANTIALIASING, 2); }, 1280, 720, 2, 1.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocHolder original(BaseDocument::Alloc());
    // A new document already has render settings that are active, so the case changes those and
    // adds none.
    RenderData* rd = original.doc->GetActiveRenderData();
    ASSERT_NE(rd, nullptr);
    rd->SetName(String("Render"));
    c.set(*rd->GetDataInstance());
    const std::string path = OutPath("scene_render_settings.bws");
    ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    hosttest::ClearConsole();
    String error;
    DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::NONE, nullptr, &error));
    ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
    const RenderData* read = loaded.doc->GetActiveRenderData();
    ASSERT_NE(read, nullptr);
    const BaseContainer* bc = read->GetDataInstance();
    EXPECT_EQ(bc->GetInt32(RDATA_XRES), c.width);
    EXPECT_EQ(bc->GetInt32(RDATA_YRES), c.height);
    EXPECT_EQ(bc->GetInt32(RDATA_ANTIALIASING), c.antialiasing);
    EXPECT_EQ(bc->GetFloat(RDATA_PIXELASPECT), c.pixelAspect);
    // Keeps the largest accepted size from being allocated. The product of 16384 by 16384 is
    // 268,435,456 and still fits a 32-bit integer.
    if (c.width * c.height <= 1920 * 1080) {
      BaseBitmap* bmp = BaseBitmap::Alloc();
      EXPECT_EQ(bmp->Init(bc->GetInt32(RDATA_XRES), bc->GetInt32(RDATA_YRES), 24), IMAGERESULT::OK);
      BaseBitmap::Free(bmp);
    }
    const std::vector<std::string> console = hosttest::ConsoleTexts();
    if (!c.line) {
      // The streamed text is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(console.empty()) << console.front();
      continue;
    }
    ASSERT_EQ(console.size(), 1u);
    // The count is worked out from the expected line: both sides named makes two values and one
    // plural, and the remaining cases replace a single value.
    const std::string count = std::string(c.line).find("Height") != std::string::npos &&
                                      std::string(c.line).find("Width") != std::string::npos
                                  ? "2 stored values"
                                  : "1 stored value";
    EXPECT_EQ(console[0], "Scene \"scene_render_settings.bws\": replaced " + count + " by defaults: " + c.line);
  }
}

// A video post with nothing but default values, which are what refused values fall back to.
struct Post : VideoPostData {
  static NodeData* Alloc() { return new Post(); }
  // Runs when a post is made, before stored values are put over these. The numbers reappear as the
  // expected results below, so both have to change together.
  Bool Init(GeListNode* node, Bool) override {
    BaseContainer* bc = static_cast<BaseList2D*>(node)->GetDataInstance();
    bc->SetFloat(2011, 0.0);
    bc->SetFloat(2012, 1000.0);
    bc->SetFloat(2022, 10.0);
    bc->SetInt32(2023, 2);
    return true;
  }
};

// A video post's stored values are checked against its description as an object's are:
// out of range, or a range's maximum below its minimum, they load as defaults and the
// console names them.
TEST_F(SceneFile, VideoPostValuesOutsideTheirDescriptionLoadAsDefaults) {
  constexpr Int32 kPost = 1999102;
  const std::filesystem::path root = std::filesystem::path(BW_TEST_OUTPUT_DIR) / ("scene_post_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "res/description");
  // The range of the maximum also depends on another value: "notBelow" names the id of the
  // minimum. The label given there is the one the console repeats as "below Range minimum".
  std::ofstream(root / "res/description/testpost.json") << R"({"name": "testpost", "parameters": [
      {"id": 2011, "type": "real", "label": "Range minimum", "min": 0, "max": 10000000},
      {"id": 2012, "type": "real", "label": "Range maximum", "min": 0, "max": 10000000, "notBelow": 2011},
      {"id": 2022, "type": "real", "label": "Cell size", "min": 0.2, "max": 100000},
      {"id": 2023, "type": "long", "label": "Refinement", "min": 0, "max": 4}]})";
  GeResource resource;
  ASSERT_TRUE(resource.Init(Filename(String(root.string()))));
  // Registered here and not in SetUp because no other test needs it. TearDown clears it with the
  // rest.
  ASSERT_TRUE(RegisterVideoPostPlugin(kPost, String("Test Post"), 0, Post::Alloc, String("testpost"), 0, 500));

  struct Case {
    const char* what;
    std::function<void(BaseContainer&)> set;
    // The expected readings, in the order of ids 2011, 2012 and 2022, with 2023 in the next field.
    Float min, max, cell;
    Int32 refinement;
    const char* line;
  };
  // A value out of range takes the default and not the nearest bound: a cell of 1e-300 reads 10,
  // not 0.2. A maximum of 20 under a minimum of 500 returns to its default of 1000. Under a
  // minimum of 5000 that default would again be too low, so the maximum becomes 5000 as well, and
  // the minimum is kept as stored in both.
  const Case cases[] = {
      {"values as described", [](BaseContainer& bc) { bc.SetFloat(2011, 5.0); bc.SetFloat(2012, 50.0); }, 5, 50, 10, 2, nullptr},
      {"a tiny cell", [](BaseContainer& bc) { bc.SetFloat(2022, 1e-300); }, 0, 1000, 10, 2, "\"Post\" Cell size (out of range)"},
      {"a negative refinement", [](BaseContainer& bc) { bc.SetInt32(2023, -5); }, 0, 1000, 10, 2, "\"Post\" Refinement (out of range)"},
      {"the largest refinement", [](BaseContainer& bc) { bc.SetInt32(2023, 0x7fffffff); }, 0, 1000, 10, 2, "\"Post\" Refinement (out of range)"},
      {"a maximum below the minimum", [](BaseContainer& bc) { bc.SetFloat(2011, 500.0); bc.SetFloat(2012, 20.0); }, 500, 1000, 10, 2,
       "\"Post\" Range maximum (below Range minimum)"},
      {"a maximum below a minimum above its default", [](BaseContainer& bc) { bc.SetFloat(2011, 5000.0); bc.SetFloat(2012, 20.0); },
       5000, 5000, 10, 2, "\"Post\" Range maximum (below Range minimum)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocHolder original(BaseDocument::Alloc());
    BaseVideoPost* post = BaseVideoPost::Alloc(kPost);
    ASSERT_NE(post, nullptr);
    post->SetName(String("Post"));
    original.doc->GetActiveRenderData()->InsertVideoPostLast(post);
    // Changes the container after Init has filled it, so the values a case does not mention keep
    // their defaults.
    c.set(*post->GetDataInstance());
    const std::string path = OutPath("scene_post.bws");
    ASSERT_TRUE(SaveDocument(original.doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    hosttest::ClearConsole();
    String error;
    DocHolder loaded(LoadDocument(Filename(String(path)), SCENEFILTER::NONE, nullptr, &error));
    ASSERT_NE(loaded.doc, nullptr) << error.GetUtf8();
    const BaseVideoPost* read = loaded.doc->GetActiveRenderData()->GetFirstVideoPost();
    ASSERT_NE(read, nullptr);
    const BaseContainer* bc = read->GetDataInstance();
    EXPECT_EQ(bc->GetFloat(2011), c.min);
    EXPECT_EQ(bc->GetFloat(2012), c.max);
    EXPECT_EQ(bc->GetFloat(2022), c.cell);
    EXPECT_EQ(bc->GetInt32(2023), c.refinement);
    const std::vector<std::string> console = hosttest::ConsoleTexts();
    if (!c.line) {
      EXPECT_TRUE(console.empty()) << console.front();
      continue;
    }
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], std::string("Scene \"scene_post.bws\": replaced 1 stored value by defaults: ") + c.line);
  }
  // Undone before the folder is deleted, so the host is not left with a registered folder that no
  // longer exists.
  hosttest::ClearResourceFolders();
  std::filesystem::remove_all(root);
}

} // namespace
