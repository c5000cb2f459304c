// Filename, BaseFile, HyperFile, Url and the RAM disk.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace cinema;

const std::string kOut = BW_TEST_OUTPUT_DIR;

TEST(Filenames, PartsSuffixesAndJoins) {
  struct Case {
    const char* path;
    const char* file;
    const char* dir;
    const char* suffix;
  };
  // A dot counts as the start of a suffix only inside the last part and not as its first
  // character: ".hidden" and "/a/b.c/file" both have none. A file directly under the root keeps
  // "/" as its directory.
  const Case cases[] = {
      {"/a/b/slide.png", "slide.png", "/a/b", "png"},
      {"slide", "slide", "", ""},
      {"/top.tif", "top.tif", "/", "tif"},
      {"/a/.hidden", ".hidden", "/a", ""},
      {"/a/b.c/file", "file", "/a/b.c", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Filename f(c.path);
    EXPECT_EQ(f.GetFile().GetString().GetUtf8(), c.file);
    EXPECT_EQ(f.GetDirectory().GetString().GetUtf8(), c.dir);
    EXPECT_EQ(f.GetSuffix().GetUtf8(), c.suffix);
  }
  Filename f("/docs/scene");
  // With no suffix present, SetSuffix adds the dot itself; the check after it ignores case.
  f.SetSuffix(String("c4d"));
  EXPECT_EQ(f.GetString().GetUtf8(), "/docs/scene.c4d");
  EXPECT_TRUE(f.CheckSuffix(String("C4D")));
  // Only the last part is replaced, the old suffix with it; the directory stays.
  f.SetFile(Filename("other.png"));
  EXPECT_EQ(f.GetString().GetUtf8(), "/docs/other.png");
  // A join leaves one slash between parts, whether the left side ends in one, the right side
  // starts with one, or neither does. A leading slash on the right does not restart the path at
  // the root.
  EXPECT_EQ((Filename("/docs/") + Filename("/tex") + Filename("a.png")).GetString().GetUtf8(), "/docs/tex/a.png");
  EXPECT_TRUE(Filename().IsEmpty());
  EXPECT_EQ((Filename() + Filename("x")).GetString().GetUtf8(), "x");
}

TEST(BaseFiles, WriteReadAppendSeekAndFailures) {
  const Filename name(String(kOut + "/host_basefile.bin"));
  BaseFile* f = BaseFile::Alloc();
  ASSERT_TRUE(f->Open(name, FILEOPEN::WRITE));
  ASSERT_TRUE(f->WriteBytes("hello", 5));
  ASSERT_TRUE(f->Close());
  ASSERT_TRUE(f->Open(name, FILEOPEN::APPEND));
  ASSERT_TRUE(f->WriteBytes(" world", 6));
  ASSERT_TRUE(f->Close());
  ASSERT_TRUE(f->Open(name, FILEOPEN::READ));
  // 5 bytes written plus 6 appended: a length of 11 shows that APPEND kept the earlier content.
  EXPECT_EQ(f->GetLength(), 11);
  char buf[16] = {};
  EXPECT_EQ(f->ReadBytes(buf, 5), 5);
  EXPECT_STREQ(buf, "hello");
  // Offset 6 skips "hello " and leaves 5 of the 11 bytes, so the request for 16 below comes back
  // with 5.
  EXPECT_TRUE(f->Seek(6));
  EXPECT_EQ(f->ReadBytes(buf, 16, true), 5);  // short read at the end
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_FALSE(f->Seek(12));
  EXPECT_FALSE(f->WriteBytes("x", 1));         // opened for reading
  EXPECT_TRUE(f->Close());
  EXPECT_FALSE(f->Open(Filename(String(kOut + "/no/such/file")), FILEOPEN::READ));
  // Open and WriteBytes both succeed although the folder is missing, so a caller who ignores the
  // result of Close never learns that the file was not written.
  ASSERT_TRUE(f->Open(Filename(String(kOut + "/no/such/dir/out.bin")), FILEOPEN::WRITE));
  EXPECT_TRUE(f->WriteBytes("x", 1));
  EXPECT_FALSE(f->Close());                    // the write out is what fails, and it says so
  // Free takes the pointer by reference and sets it to null.
  BaseFile::Free(f);
  EXPECT_EQ(f, nullptr);

  // Into memory.
  MemoryFileStruct* mfs = MemoryFileStruct::Alloc();
  Filename mem;
  // From here the name stands for the memory struct instead of a path. The bytes belong to the
  // struct, so they can be read after the BaseFile is closed and freed, up to the struct's own
  // Free.
  mem.SetMemoryWriteMode(mfs);
  BaseFile* m = BaseFile::Alloc();
  ASSERT_TRUE(m->Open(mem, FILEOPEN::WRITE));
  ASSERT_TRUE(m->WriteBytes("%PDF", 4));
  ASSERT_TRUE(m->Close());
  BaseFile::Free(m);
  void* data = nullptr;
  Int size = 0;
  mfs->GetData(data, size);
  ASSERT_EQ(size, 4);
  EXPECT_EQ(std::string(static_cast<char*>(data), 4), "%PDF");
  MemoryFileStruct::Free(mfs);
  // A file name that outlives its memory struct writes into a buffer nobody reads; no crash.
  BaseFile* late = BaseFile::Alloc();
  ASSERT_TRUE(late->Open(mem, FILEOPEN::WRITE));
  EXPECT_TRUE(late->WriteBytes("x", 1));
  // The result is left unchecked because the test settles only that closing does not crash, not
  // what it answers.
  late->Close();
  BaseFile::Free(late);
}

TEST(HyperFiles, TypedValuesRoundTripAndWrongReadsFail) {
  const Filename name(String(kOut + "/host_hyper.bin"));
  HyperFile out;
  // The first argument identifies the kind of file. A reader must pass the same number, or Open
  // itself fails, as the attempt with 1 further down shows.
  ASSERT_TRUE(out.Open(1067157, name, FILEOPEN::WRITE));
  BaseContainer bc(5);
  bc.SetString(1, String("\xE2\x80\x94"));
  bc.SetContainer(2, BaseContainer(-1));
  // Edits the nested container in place; the vector lands inside bc, so comparing the containers
  // after reading also covers nesting.
  bc.GetContainerInstance(2)->SetVector(3, Vector(1, 2, 3));
  // The && chain stops at the first failed write. The values carry their kinds, so the reads below
  // must come in exactly this order.
  EXPECT_TRUE(out.WriteInt32(-7) && out.WriteInt64(1LL << 40) && out.WriteFloat(0.1) && out.WriteBool(true) &&
              out.WriteVector(Vector(1, -2, 3)) && out.WriteMatrix(Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9), Vector(10, 11, 12))) &&
              out.WriteString(String("Custom Projector")) && out.WriteFilename(Filename("/x.png")) &&
              out.WriteContainer(bc) && out.WriteMemory("abc", 3));
  ASSERT_TRUE(out.Close());

  HyperFile in;
  ASSERT_TRUE(in.Open(1067157, name, FILEOPEN::READ));
  Int32 i = 0;
  Int64 l = 0;
  Float f = 0;
  Bool b = false;
  Vector v;
  Matrix m;
  String s;
  Filename fn;
  BaseContainer back;
  std::vector<char> mem;
  ASSERT_TRUE(in.ReadInt32(&i) && in.ReadInt64(&l) && in.ReadFloat(&f) && in.ReadBool(&b) && in.ReadVector(&v) &&
              in.ReadMatrix(&m) && in.ReadString(&s) && in.ReadFilename(&fn) && in.ReadContainer(&back) && in.ReadMemory(&mem));
  EXPECT_EQ(i, -7);
  EXPECT_EQ(l, 1LL << 40);
  EXPECT_DOUBLE_EQ(f, 0.1);
  EXPECT_TRUE(b);
  EXPECT_EQ(v, Vector(1, -2, 3));
  // The matrix constructor takes the offset first, then v1 to v3, so this checks the last three of
  // the twelve numbers and would expose any shift in the ones before.
  EXPECT_EQ(m.v3, Vector(10, 11, 12));
  EXPECT_EQ(s.GetUtf8(), "Custom Projector");
  EXPECT_EQ(fn.GetString().GetUtf8(), "/x.png");
  EXPECT_EQ(back, bc);
  EXPECT_EQ(std::string(mem.begin(), mem.end()), "abc");
  EXPECT_FALSE(in.ReadInt32(&i));  // past the end
  in.Close();

  // Another kind of file, a wrong kind of value, a truncated file: each fails and stays failed.
  HyperFile other;
  EXPECT_FALSE(other.Open(1, name, FILEOPEN::READ));
  HyperFile wrong;
  ASSERT_TRUE(wrong.Open(1067157, name, FILEOPEN::READ));
  // The first value in the file is an Int32, so asking for a Float fails. The ReadInt32 after it
  // has the matching kind and still fails, because the first error sticks.
  EXPECT_FALSE(wrong.ReadFloat(&f));
  EXPECT_FALSE(wrong.ReadInt32(&i));
  EXPECT_EQ(wrong.GetError(), FILEERROR::WRONG_VALUE);
  // The cut falls inside the vector: the four values before it still read whole and the vector
  // does not. It shortens the file on disk, so it has to come after every read that needs the full
  // content.
  std::filesystem::resize_file(name.GetString().GetUtf8(), 40);
  HyperFile cut;
  ASSERT_TRUE(cut.Open(1067157, name, FILEOPEN::READ));
  EXPECT_TRUE(cut.ReadInt32(&i) && cut.ReadInt64(&l) && cut.ReadFloat(&f) && cut.ReadBool(&b));
  EXPECT_FALSE(cut.ReadVector(&v));
}

// A custom value is read back at the disk level its type was registered with.
TEST(HyperFiles, CustomValuesAreReadAtTheirTypesDiskLevel) {
  struct Tally : CustomDataType {
    Int32 value = 0;
  };
  // Static because a local class cannot use the function's automatic variables. It starts at a
  // value that is not the registered level, so a ReadData that never ran would show.
  static Int32 levelSeen = -99;
  struct TallyClass : CustomDataTypeClass {
    Int32 GetId() override { return 1999001; }
    CustomDataType* AllocData() override { return new Tally(); }
    // Cast back to the type AllocData created, so that delete destroys a Tally and not just its
    // base.
    void FreeData(CustomDataType* d) override { delete static_cast<Tally*>(d); }
    Bool CopyData(const CustomDataType* s, CustomDataType* d, AliasTrans*) override {
      *static_cast<Tally*>(d) = *static_cast<const Tally*>(s);
      return true;
    }
    // Answers only equal (0) or different (1); it gives no ordering.
    Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
      return static_cast<const Tally*>(a)->value == static_cast<const Tally*>(b)->value ? 0 : 1;
    }
    Bool WriteData(const CustomDataType* d, HyperFile* hf) override {
      return hf->WriteInt32(static_cast<const Tally*>(d)->value);
    }
    Bool ReadData(CustomDataType* d, HyperFile* hf, Int32 level) override {
      levelSeen = level;
      return hf->ReadInt32(&static_cast<Tally*>(d)->value);
    }
  };
  // The registration outlasts the test, so a repeated run in the same process finds the type
  // already there and must not register it again. The final 3 is the disk level that ReadData is
  // expected to receive.
  if (!FindCustomDataTypePlugin(1999001)) {
    ASSERT_TRUE(RegisterCustomDataTypePlugin(String("Tally"), 0, new TallyClass(), 3));
  }
  Tally t;
  t.value = 42;
  BaseContainer bc;
  bc.SetData(5, GeData(1999001, t));
  HyperFile out;
  out.OpenMemoryWrite();
  ASSERT_TRUE(out.WriteContainer(bc));
  HyperFile in;
  in.OpenMemoryRead(out.GetMemory());
  BaseContainer back;
  ASSERT_TRUE(in.ReadContainer(&back));
  EXPECT_EQ(levelSeen, 3);
  EXPECT_EQ(static_cast<const Tally*>(back.GetCustomDataType(5, 1999001))->value, 42);
}

TEST(HyperFiles, InjectedFailuresAndHostileCounts) {
  HyperFile hf;
  hf.OpenMemoryWrite();
  // Two operations are let through: writes 1 and 2 succeed, 3 fails, and 4 shows that the failure
  // lasts.
  hosttest::FailHyperFileAfter(&hf, 2);
  EXPECT_TRUE(hf.WriteInt32(1));
  EXPECT_TRUE(hf.WriteInt32(2));
  EXPECT_FALSE(hf.WriteInt32(3));
  EXPECT_FALSE(hf.WriteInt32(4));

  // A container claiming more entries, or a string longer, than the file holds.
  HyperFile w;
  w.OpenMemoryWrite();
  ASSERT_TRUE(w.WriteString(String("abcd")));
  std::vector<char> bytes = w.GetMemory();
  // The four bytes after the first hold the length. The file has only the four characters of
  // "abcd" to offer, so the read must fail instead of running past the end or returning a
  // shortened string.
  bytes[1] = char(0xFF);
  bytes[2] = char(0xFF);
  bytes[3] = char(0xFF);
  bytes[4] = char(0x7F);
  HyperFile r;
  r.OpenMemoryRead(bytes);
  String s;
  EXPECT_FALSE(r.ReadString(&s));
  HyperFile wc;
  wc.OpenMemoryWrite();
  BaseContainer bc;
  bc.SetInt32(1, 1);
  ASSERT_TRUE(wc.WriteContainer(bc));
  bytes = wc.GetMemory();
  // tag, [tag id], [tag count]: make the count huge.
  bytes[bytes.size() - 5 - 5 - 5 - 4] = char(0x7F);
  HyperFile rc;
  rc.OpenMemoryRead(bytes);
  BaseContainer back;
  EXPECT_FALSE(rc.ReadContainer(&back));
}

TEST(RamDisk, FilesLiveAsLongAsTheDiskAndANewDiskGetsANewRoot) {
  auto disk = maxon::RamDiskInterface::Create(String("net.quendry.beamwright.textures"));
  ASSERT_TRUE(disk);
  auto again = maxon::RamDiskInterface::Create(String("net.quendry.beamwright.textures"));
  ASSERT_TRUE(again);
  EXPECT_EQ(disk.GetValue(), again.GetValue());  // the living disk of that identifier
  // Drops the second reference, so that resetting disk further down really releases the last one.
  again = maxon::Result<maxon::RamDiskRef>(maxon::RamDiskRef());
  auto root = disk.GetValue()->GetRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.GetValue().IoDetect(), maxon::IODETECT::DIRECTORY);
  auto url = root.GetValue().Append(String("gobo_1.png"));
  ASSERT_TRUE(url);
  // A name must be one plain part: the parent, a nested path and an empty name are refused, which
  // keeps each url directly below its root.
  EXPECT_FALSE(root.GetValue().Append(String("..")));
  EXPECT_FALSE(root.GetValue().Append(String("a/b")));
  EXPECT_FALSE(root.GetValue().Append(String()));
  // Append only forms the name; nothing exists there until something is saved.
  EXPECT_EQ(url.GetValue().IoDetect(), maxon::IODETECT::NONEXISTENT);

  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(4, 4), IMAGERESULT::OK);
  bmp->SetPixel(1, 1, 255, 0, 0);
  const Filename target = MaxonConvert(url.GetValue());
  ASSERT_EQ(bmp->Save(target, FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
  EXPECT_EQ(url.GetValue().IoDetect(), maxon::IODETECT::FILE);
  // The url's text form works as an ordinary file name too, both for the existence test and for
  // loading.
  EXPECT_TRUE(GeFExist(Filename(url.GetValue().ToString())));
  BaseBitmap* loaded = BaseBitmap::Alloc();
  ASSERT_EQ(loaded->Init(Filename(url.GetValue().ToString())), IMAGERESULT::OK);
  UInt16 r, g, b;
  loaded->GetPixel(1, 1, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_TRUE(url.GetValue().IoDelete(false, false));
  EXPECT_EQ(url.GetValue().IoDetect(), maxon::IODETECT::NONEXISTENT);
  // Puts a file back after the delete, so the check after the disk is gone tests its removal and
  // not the IoDelete above.
  ASSERT_EQ(bmp->Save(target, FILTER_TIF, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);

  const std::string oldRoot = root.GetValue().ToString().GetUtf8();
  disk = maxon::Result<maxon::RamDiskRef>(maxon::RamDiskRef());  // the last reference goes, and the files with it
  // The root and url objects are still alive here, which shows that they do not keep the disk
  // alive; only disk references do.
  EXPECT_NE(url.GetValue().IoDetect(), maxon::IODETECT::FILE);
  EXPECT_EQ(bmp->Save(target, FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::FILEERROR);
  auto fresh = maxon::RamDiskInterface::Create(String("net.quendry.beamwright.textures"));
  ASSERT_TRUE(fresh);
  // Because the root differs, a url left over from the old disk cannot reach files on the new one,
  // even under the same identifier.
  EXPECT_NE(fresh.GetValue()->GetRoot().GetValue().ToString().GetUtf8(), oldRoot);

  // The next two creations fail, one with an identifier and one without, and the third works
  // again.
  hosttest::FailRamDiskCreation(2);
  EXPECT_FALSE(maxon::RamDiskInterface::Create(String("other")));
  EXPECT_FALSE(maxon::RamDiskInterface::Create());
  EXPECT_TRUE(maxon::RamDiskInterface::Create());
  BaseBitmap::Free(bmp);
  BaseBitmap::Free(loaded);
}

// A client's disk handle that lives to the end of the process, as a plug-in's does: made
// before the host's first RAM disk, so it is destroyed after the host's own statics.
maxon::RamDiskRef g_heldUntilExit;

// Leaves the only reference to a disk holding a file in g_heldUntilExit; 0 when it does.
int HoldADiskUntilExit() {
  auto disk = maxon::RamDiskInterface::Create(String("held.until.exit"));
  // 3 means the disk could not be made and 4 that the file could not be saved, so the child's exit
  // code tells the two apart.
  if (!disk) return 3;
  // Copies the reference; the local one goes when the function returns, which leaves the global as
  // the sole owner.
  g_heldUntilExit = disk.GetValue();
  auto url = g_heldUntilExit->GetRoot().GetValue().Append(String("slide.png"));
  BaseBitmap* bmp = BaseBitmap::Alloc();
  // The order matters: url and bmp are tested before anything uses them.
  const bool saved = url && bmp && bmp->Init(2, 2) == IMAGERESULT::OK &&
                     bmp->Save(MaxonConvert(url.GetValue()), FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK;
  BaseBitmap::Free(bmp);
  return saved ? 0 : 4;
}

TEST(RamDiskDeathTest, AHandleHeldUntilExitLetsGoOfItsDiskCleanly) {
  // Runs in a child process. std::exit destroys static objects, so the handle's destructor really
  // runs there, and a crash in it would replace the exit code 0. GoogleTest runs suites named
  // DeathTest ahead of the others, so no earlier test has made a RAM disk by then.
  EXPECT_EXIT(std::exit(HoldADiskUntilExit()), ::testing::ExitedWithCode(0), "");
}

TEST(Folders, BrowseCreateAndKill) {
  const Filename dir(String(kOut + "/host_browse"));
  // Leftovers of an earlier run would show up in the listing below.
  std::filesystem::remove_all(dir.GetString().GetUtf8());
  // The parent folder was just removed, so this also relies on GeFCreateDir making missing
  // parents.
  ASSERT_TRUE(GeFCreateDir(dir + Filename("tarsel_gobo")));
  // Created in the opposite order to the one expected below, so a listing in creation order would
  // fail.
  for (const char* name : {"gobo_2.png", "gobo_1.tif"}) {
    BaseFile* f = BaseFile::Alloc();
    ASSERT_TRUE(f->Open(dir + Filename(name), FILEOPEN::WRITE));
    // Nothing was written, yet closing still leaves an empty file for the listing to find.
    ASSERT_TRUE(f->Close());
    BaseFile::Free(f);
  }
  BrowseFiles* bf = BrowseFiles::Alloc();
  bf->Init(dir);
  std::vector<std::string> seen;
  while (bf->GetNext()) seen.push_back(bf->GetFilename().GetString().GetUtf8() + (bf->IsDir() ? "/" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"gobo_1.tif", "gobo_2.png", "tarsel_gobo/"}));
  EXPECT_FALSE(bf->GetNext());
  // Init can be called again on the same object to start over. A missing folder looks like an
  // empty one: GetNext is false at once.
  bf->Init(dir + Filename("missing"));
  EXPECT_FALSE(bf->GetNext());
  BrowseFiles::Free(bf);
  EXPECT_TRUE(GeFKill(dir + Filename("gobo_1.tif")));
  EXPECT_FALSE(GeFExist(dir + Filename("gobo_1.tif")));
  EXPECT_FALSE(GeFKill(dir + Filename("gobo_1.tif")));
  Int32 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  EXPECT_TRUE(GeGetFileTime(dir + Filename("gobo_2.png"), year, month, day, hour, minute, second));
  EXPECT_GE(year, 2024);
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_FALSE(GeGetFileTime(dir + Filename("gobo_1.tif"), year, month, day, hour, minute, second));
}

TEST(Urls, FilesOnDiskAndTheirTextForm) {
  const maxon::Url dir{String(kOut)};
  EXPECT_EQ(dir.IoDetect(), maxon::IODETECT::DIRECTORY);
  EXPECT_EQ(dir.ToString().GetUtf8(), kOut);
  // An empty url answers with an error state, not NONEXISTENT, and nothing can be appended to it.
  EXPECT_EQ(maxon::Url().IoDetect(), maxon::IODETECT::ERRORSTATE);
  EXPECT_FALSE(maxon::Url().Append(String("x")));
  // GetPath drops the file scheme and keeps the leading slash of the absolute path.
  EXPECT_EQ(maxon::Url(String("file:///tmp/a.png")).GetPath().GetUtf8(), "/tmp/a.png");
  EXPECT_EQ(maxon::Url(String("/tmp/a.png")).GetName().GetUtf8(), "a.png");
  EXPECT_TRUE(GeFExist(GeGetTempPath(), true));
}

} // namespace
