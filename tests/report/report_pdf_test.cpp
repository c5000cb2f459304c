/*
 * Builds PDFs from lists of drawing operations and compares the result with known bytes, with the
 * file's own cross-reference table and with what external PDF tools read back. The tests of the
 * in-memory builder go through Build, which passes a fixed creation date, while those of the file
 * writer check links, modes, refusals and leftovers in the output folder. The demo tests lay out a
 * full report, write it with generated two-colour pictures and keep the page list, so that the
 * tools' counts and rendered pixels can be held against the operations that went in. The checks
 * that need external tools run only where these are installed. Some tests change the umask, the
 * locale or folder rights, and must put them back before the next test runs.
 */
#include "report/report_pdf.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>

#include "report_fixture.h"

namespace cinema {
namespace {

namespace fs = std::filesystem;

// Passed in by Build instead of being read from the clock, so that the same pages give the same
// bytes on each run.
const std::string kDate = "D:20261212054400";

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns a string. After a failure the caller still gets whatever the builder left in pdf,
// and its own checks fail too.
std::string Build(std::vector<RbPage> const& pages, std::string const& title = "T",
                  RbPictureFn const& picture = nullptr) {
  std::string pdf, error;
  EXPECT_TRUE(RbBuildPdf(pages, title, picture, kDate, pdf, error)) << error;
  return pdf;
}

// The checks a reader makes before trusting a file: header, every
// cross-reference entry pointing at its object, startxref at "xref", the end.
void ExpectWellFormed(std::string const& pdf) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // does not scan the file.
  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  ASSERT_GE(pdf.size(), 7u);
  EXPECT_EQ(pdf.substr(pdf.size() - 7), "\n%%EOF\n");
  auto at = pdf.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  // "startxref\n" is 10 characters long; stoul reads the digits after it and stops at the line
  // end. The number is a byte offset from the start of the file.
  std::size_t xref = std::stoul(pdf.substr(at + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // Skips the 5 characters of "xref\n". Next comes the section's head, such as "0 8": the first
  // object number and the count of entries, which includes the free entry 0.
  std::istringstream in(pdf.substr(xref + 5));
  int first = 0, count = 0;
  in >> first >> count;
  // Reading count leaves its line end in the stream; without this the first getline would return
  // an empty line.
  in.ignore(1);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "0000000000 65535 f ");
  for (int n = 1; n < count; ++n) {
    std::getline(in, line);
    // An entry takes 20 bytes in the file: 10 digits of offset, a space, 5 digits of generation, a
    // space, the letter, a space and the line end. getline drops the last, which leaves 19.
    ASSERT_EQ(line.size(), 19u);
    std::size_t offset = std::stoul(line.substr(0, 10));
    std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
  }
}

// Returns the object numbers in the order in which their heads stand in the file, not in numeric
// order. The one-page file gives 3, 4, 5, 6, 7, 2, 1.
std::vector<int> ObjectOrder(std::string const& pdf) {
  std::vector<int> order;
  std::regex re("(^|\n)(\\d+) 0 obj\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), re); it != std::sregex_iterator();
       ++it)
    order.push_back(std::stoi((*it)[2]));
  return order;
}

// The search resumes one character after each hit, so overlapping occurrences would be counted
// too.
std::size_t Count(std::string const& text, std::string const& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Block and frame are the key with which the builder asks the picture function. The rectangle is
// in points with y measured down from the top of the page.
RbOp ImageAt(int block, int frame, double x, double y, double w, double h) {
  RbOp op;
  op.kind = ImageOp;
  op.imageBlock = block;
  op.imageFrame = frame;
  op.x = x;
  op.y = y;
  op.w = w;
  op.h = h;
  return op;
}

// Left half red, right half blue.
RbJpegPicture TwoColours(int width, int height) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      // Integer division sets the border: at a width of 64, columns 0 to 31 are red and 32 to 63
      // blue.
      bool left = x < width / 2;
      p[0] = left ? 220 : 20;
      p[1] = 20;
      p[2] = left ? 20 : 220;
    }
  }
  RbJpegPicture pic;
  pic.width = width;
  pic.height = height;
  std::string error;
  // The rows are packed without padding, so the stride is width times 3 bytes.
  EXPECT_TRUE(RbEncodeJpeg(rgb.data(), width, height, std::size_t(width) * 3, 90, pic.jpeg, &error))
      << error;
  return pic;
}

// Pins the whole file, so a change of a single byte in the writer shows here and moves the offsets
// after it. The first object starts at 15: 9 bytes of version line plus 6 of the binary comment
// line. The page tree and the catalog have the numbers 2 and 1 but are written last, after the
// pages they refer to. Size 8 counts the objects 0 to 7.
TEST(RbBuildPdf, OneEmptyPageByteForByte) {
  const std::string expected =
      "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
      "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
      "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\nendobj\n"
      "5 0 obj\n<< /Title (T) /Producer (Beamwright for Cinema 4D) /CreationDate (D:20261212054400) >>\nendobj\n"
      "6 0 obj\n<<  /Length 0 >>\nstream\n\nendstream\nendobj\n"
      "7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << "
      "/F1 3 0 R /F2 4 0 R >> >> /Contents 6 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [7 0 R ] /Count 1 >>\nendobj\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "xref\n0 8\n0000000000 65535 f \n0000000566 00000 n \n0000000508 00000 n \n"
      "0000000015 00000 n \n0000000112 00000 n \n0000000214 00000 n \n0000000316 00000 n \n"
      "0000000366 00000 n \n"
      "trailer\n<< /Size 8 /Root 1 0 R /Info 5 0 R >>\nstartxref\n615\n%%EOF\n";
  std::string pdf = Build({RbPage{}});
  EXPECT_EQ(pdf, expected);
  ExpectWellFormed(pdf);
}

// The counter in the picture function shows how often the builder asks for a picture, which tells
// a reused picture from one fetched again.
TEST(RbBuildPdf, ObjectOrderAndSharedPictures) {
  int calls = 0;
  RbJpegPicture pic = TwoColours(32, 16);
  RbPictureFn picture = [&](int block, int frame) -> std::optional<RbJpegPicture> {
    ++calls;
    if (block == 7 && frame == 0) return pic;
    return std::nullopt;
  };
  std::vector<RbPage> two(2);
  two[0].ops = {ImageAt(7, 0, 10, 10, 100, 100)};
  std::string pdf = Build(two, "T", picture);
  ExpectWellFormed(pdf);
  // Fonts and document information take 3 to 5, the picture 6, then each page a content stream and
  // a page object: 7 and 8, 9 and 10. The Kids array below therefore names 8 and 10.
  EXPECT_EQ(ObjectOrder(pdf), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 2, 1}));
  EXPECT_NE(pdf.find("/Kids [8 0 R 10 0 R ] /Count 2"), std::string::npos);
  EXPECT_NE(pdf.find("/Width 32 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                     "/Filter /DCTDecode /Length " + std::to_string(pic.jpeg.size())),
            std::string::npos);

  // One picture on three pages, twice on the last: one object, listed once per page.
  std::vector<RbPage> three(3);
  for (auto& page : three) page.ops = {ImageAt(7, 0, 0, 0, 50, 50)};
  three[2].ops.push_back(ImageAt(7, 0, 60, 0, 50, 50));
  calls = 0;
  pdf = Build(three, "T", picture);
  ExpectWellFormed(pdf);
  // One call for four placements: a picture obtained once is kept for the rest of the document.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Count(pdf, "/Subtype /Image"), 1u);
  EXPECT_EQ(Count(pdf, "/XObject << /Im1 6 0 R >>"), 3u);
  // One placement on each of the first two pages and two on the third.
  EXPECT_EQ(Count(pdf, "/Im1 Do"), 4u);

  // A picture that fails is asked again at each op and takes no number.
  three[0].ops.push_back(ImageAt(9, 1, 0, 0, 10, 10));
  three[1].ops.push_back(ImageAt(9, 1, 0, 0, 10, 10));
  calls = 0;
  pdf = Build(three, "T", picture);
  // One call for the good picture and two for the failing one, which is asked for on two pages.
  EXPECT_EQ(calls, 3);
  // Five fixed objects, one picture, and a content stream and a page object for each of three
  // pages. The failed picture adds none.
  EXPECT_EQ(ObjectOrder(pdf).size(), 5u + 1u + 6u);

  // A picture without pixels is refused like a failed one.
  RbJpegPicture empty = pic;
  // The JPEG bytes stay intact, so the refusal has to come from the size alone.
  empty.width = 0;
  pdf = Build(three, "T", [&](int, int) -> std::optional<RbJpegPicture> { return empty; });
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);

  // Without a picture source no page has pictures.
  pdf = Build(three);
  EXPECT_EQ(pdf.find("/XObject"), std::string::npos);
  EXPECT_EQ(pdf.find(" Do\n"), std::string::npos);
}

// Compares a complete content stream, one operation after another. PDF measures y up from the
// bottom, so a rectangle 20 from the top and 50 high on a page of 841.89 lands at 841.89 - 20 - 50
// = 771.89. Text has no height to subtract and lands at 821.89.
TEST(RbBuildPdf, ContentOperators) {
  RbPage page;
  RbOp fill;
  fill.kind = FillOp;
  fill.x = 10;
  fill.y = 20;
  fill.w = 100;
  fill.h = 50;
  fill.color = {0.702, 0.149, 0.118};
  RbOp text;
  text.kind = TextOp;
  text.x = 5;
  text.y = 20;
  text.size = 9;
  text.bold = true;
  // Covers the string rules: the tab becomes a space, parentheses and backslash are escaped, and
  // characters beyond ASCII become octal codes of the fonts' WinAnsi encoding, such as 351 for the
  // accented e and 200 for the euro.
  text.text = "a\tb (caf\u00e9) \\ \u2013\u20ac";
  RbOp outline;
  outline.kind = OutlineOp;
  outline.x = 10;
  outline.y = 10;
  outline.w = 20;
  outline.h = 20;
  // The stroke stays inside the rectangle, so its path is inset by half the line width: x is
  // 10.50, the sides are 19, and y is 841.89 - 10 - 20 + 0.5 = 812.39.
  outline.lineWidth = 1;
  outline.dashed = true;
  // Follows the dashed outline on purpose: the dash pattern is part of the graphics state, and
  // without the reset "[] 0 d" after the dashed one this outline would be dashed as well.
  RbOp solid = outline;
  solid.dashed = false;
  RbOp rule;
  // A rule is expected as a filled rectangle as high as its line width, not as a stroke: 841.89 -
  // 100 - 1 = 740.89.
  rule.kind = RuleOp;
  rule.y = 100;
  rule.w = 50;
  rule.lineWidth = 1;
  RbOp clipped = fill;
  clipped.clip = true;
  clipped.clipRect = {0, 0, 30, 30};
  // Components outside 0 to 1 are expected in the stream as they are, without clamping.
  clipped.color = {1.5, -0.2, 0.5};
  RbOp unknown;
  // A kind that draws nothing must still close what its clip opened: the expected stream ends with
  // a q matched by a Q, around the default rectangle of size zero.
  unknown.kind = 9;
  unknown.clip = true;
  page.ops = {fill, text, outline, solid, rule, clipped, unknown};
  std::string pdf = Build({page}, "A (b) \\ c\u00e9");
  // All characters of this title exist in the single-byte encoding, so it is written as a plain
  // string with escapes.
  EXPECT_NE(pdf.find("/Title (A \\(b\\) \\\\ c\\351)"), std::string::npos);
  const std::string content =
      "0.702 0.149 0.118 rg\n10.00 771.89 100.00 50.00 re\nf\n"
      "BT /F2 9.00 Tf 0.000 0.000 0.000 rg 5.00 821.89 Td (a b \\(caf\\351\\) \\\\ \\226\\200) Tj ET\n"
      "0.000 0.000 0.000 RG 1.00 w\n[3.00 3.00] 0 d\n10.50 812.39 19.00 19.00 re\nS\n[] 0 d\n"
      "0.000 0.000 0.000 RG 1.00 w\n10.50 812.39 19.00 19.00 re\nS\n"
      "0.000 0.000 0.000 rg\n0.00 740.89 50.00 1.00 re\nf\n"
      "q\n0.00 811.89 30.00 30.00 re\nW n\n1.500 -0.200 0.500 rg\n10.00 771.89 100.00 50.00 re\nf\nQ\n"
      "q\n0.00 841.89 0.00 0.00 re\nW n\nQ\n";
  // Ties the Length entry to the exact bytes of the stream; the line end before "endstream" is not
  // counted.
  EXPECT_NE(pdf.find("<<  /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                     "\nendstream"),
            std::string::npos)
      << pdf;

  // Dashes and the no-break space mean other things in the Info dictionary's
  // encoding: such a title is written as UTF-16BE.
  pdf = Build({page}, "A\u2014\u00e9\u00a0\u2713");
  // The octal pair 376 377 is the byte order mark. The em dash, U+2014, becomes the bytes 20 and
  // 14 in hexadecimal, seen here as a space and 024. The check mark is replaced by a question
  // mark.
  EXPECT_NE(pdf.find("/Title (\\376\\377\\000A \\024\\000\\351\\000\\240\\000?)"),
            std::string::npos);
}

TEST(RbBuildPdf, PicturesCoverTheirRectangle) {
  RbJpegPicture wide = TwoColours(64, 32);
  RbJpegPicture square = TwoColours(32, 32);
  RbPictureFn picture = [&](int block, int) -> std::optional<RbJpegPicture> {
    // The resource names follow the order of first use, so the wide picture is Im1 and the square
    // one Im2.
    return block == 1 ? wide : square;
  };
  RbPage page;
  page.ops = {ImageAt(1, 0, 100, 100, 50, 50), ImageAt(2, 0, 200, 100, 50, 50)};
  std::string pdf = Build({page}, "T", picture);
  // Twice as wide: drawn 100 wide, shifted left by half the rectangle.
  EXPECT_NE(pdf.find("q\n100.00 691.89 50.00 50.00 re\nW n\n100.00 0 0 50.00 75.00 691.89 cm /Im1 "
                     "Do\nQ\n"),
            std::string::npos);
  // Same proportions: the second branch, exactly the rectangle.
  EXPECT_NE(pdf.find("q\n200.00 691.89 50.00 50.00 re\nW n\n50.00 0 0 50.00 200.00 691.89 cm /Im2 "
                     "Do\nQ\n"),
            std::string::npos);
}

TEST(RbWritePdf, FailuresAndTheOlderFile) {
  fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_pdf_failures";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A marker text, which shows below that a successful write leaves the error string alone.
  std::string error = "untouched";

  EXPECT_FALSE(RbWritePdf(dir / "none.pdf", {}, "T", nullptr, error));
  EXPECT_EQ(error, "The report has no page.");
  EXPECT_FALSE(fs::exists(dir / "none.pdf"));

  error = "untouched";
  fs::path target = dir / "report.pdf";
  ASSERT_TRUE(RbWritePdf(target, {RbPage{}}, "First", nullptr, error));
  EXPECT_EQ(error, "untouched");
  auto firstSize = fs::file_size(target);
  ASSERT_TRUE(RbWritePdf(target, std::vector<RbPage>(3), "Second", nullptr, error));
  // Three pages take more bytes than one, so the size is enough to show that the older file was
  // replaced.
  EXPECT_GT(fs::file_size(target), firstSize);

  // A target that cannot be replaced: the write fails and leaves nothing behind.
  fs::create_directories(dir / "folder.pdf");
  EXPECT_FALSE(RbWritePdf(dir / "folder.pdf", {RbPage{}}, "T", nullptr, error));
  // The part after the colon is the system's own wording for the error.
  EXPECT_EQ(error, "The file could not be written: Is a directory.");
  // The writer does not create missing folders. Had it done so, the count of entries below would
  // be 3.
  EXPECT_FALSE(RbWritePdf(dir / "missing" / "x.pdf", {RbPage{}}, "T", nullptr, error));
  std::size_t entries = 0;
  for (auto const& entry : fs::directory_iterator(dir)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // report.pdf and folder.pdf only: no temporary file left
}

// Opens in binary mode to get the bytes unchanged. A file that cannot be opened gives an empty
// string, which IsPdf then reports as no PDF.
std::string Slurp(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsPdf(fs::path const& file) { return Slurp(file).rfind("%PDF-1.4\n", 0) == 0; }

TEST(RbWritePdf, FollowsLinksAndKeepsModes) {
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_pdf_links";
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  std::string error;

  // A link, relative or through a second link, is kept; the file it names gets the report.
  std::ofstream(dir / "real" / "report.pdf") << "older";
  // A relative link is resolved from the folder that holds the link, not from the working
  // directory of the process.
  fs::create_symlink("real/report.pdf", dir / "link.pdf");
  fs::create_symlink(dir / "link.pdf", dir / "link2.pdf");
  for (const char* name : {"link.pdf", "link2.pdf"}) {
    SCOPED_TRACE(name);
    // Resets the file for each link; otherwise the PDF from the first pass would let the second
    // one succeed without writing.
    std::ofstream(dir / "real" / "report.pdf") << "older";
    ASSERT_TRUE(RbWritePdf(dir / name, {RbPage{}}, "T", nullptr, error)) << error;
    // symlink_status looks at the link itself, where status would follow it and report the file
    // behind it.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / name)));
    EXPECT_TRUE(IsPdf(dir / "real" / "report.pdf"));
  }
  // A dangling link creates the file it names; a loop of links is refused.
  fs::create_symlink("real/new.pdf", dir / "dangling.pdf");
  ASSERT_TRUE(RbWritePdf(dir / "dangling.pdf", {RbPage{}}, "T", nullptr, error)) << error;
  EXPECT_TRUE(IsPdf(dir / "real" / "new.pdf"));
  fs::create_symlink("loop-b.pdf", dir / "loop-a.pdf");
  fs::create_symlink("loop-a.pdf", dir / "loop-b.pdf");
  EXPECT_FALSE(RbWritePdf(dir / "loop-a.pdf", {RbPage{}}, "T", nullptr, error));

  // A new file takes the umask; a replaced file keeps its own mode.
  struct Case {
    mode_t mask;
    bool existing;
    // The mode before the write is used only where a file already exists. The mode after it is the
    // expected result: a new file under umask 022 gets 0666 without those bits, which is 0644.
    fs::perms before, after;
  };
  using P = fs::perms;
  const Case cases[] = {
      {022, false, P::none, P::owner_read | P::owner_write | P::group_read | P::others_read},
      {027, false, P::none, P::owner_read | P::owner_write | P::group_read},
      {077, false, P::none, P::owner_read | P::owner_write},
      {077, true, P::owner_read | P::owner_write | P::group_read | P::group_write,
       P::owner_read | P::owner_write | P::group_read | P::group_write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.mask << (c.existing ? " replacing" : " new"));
    const fs::path target = dir / "mode.pdf";
    // Removes the file of the previous case, which would otherwise turn a new file into a replaced
    // one.
    fs::remove(target);
    if (c.existing) {
      std::ofstream(target) << "older";
      // Set explicitly, because the mode that the stream gives a new file depends on the umask of
      // the test process.
      fs::permissions(target, c.before);
    }
    // The umask belongs to the whole process. It is restored before the ASSERT below, which may
    // leave the test early.
    const mode_t saved = ::umask(c.mask);
    const bool ok = RbWritePdf(target, {RbPage{}}, "T", nullptr, error);
    ::umask(saved);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(fs::status(target).permissions() & P::all, c.after);
    EXPECT_TRUE(IsPdf(target));
  }
  fs::remove_all(dir);
}

// The export runs in a child without the rights of an administrator, who could write
// into any folder: its exit code says whether it wrote the file. A folder that takes no
// new file refuses the export, even where the file itself could be written: rewritten in
// place, the older report would be lost to an export that fails half-way.
TEST(RbWritePdf, AFolderThatTakesNoNewFileKeepsTheOlderFile) {
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_pdf_locked";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path target = dir / "report.pdf";
  const std::string older = "an older and longer file than nothing at all";
  std::ofstream(target) << older;
  const uid_t nobody = 65534;
  // When the test runs as root, the folder and the file are given to the user the child will
  // become, so that the owner bits set below apply to it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
  }
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  // Without the write bit the folder takes no new entry and lets none be renamed or removed, while
  // the file in it can still be reached and is itself writable.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once setuid has given up root, the process may no longer change its
    // group. Exit code 3 means that the rights could not be dropped.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
    std::string error;
    // The exit codes tell the outcomes apart: 0 for a written file, 1 for the expected refusal, 2
    // for another error. _exit ends the child without running the exit handlers or flushing the
    // buffers it inherited from the test process.
    const bool written = RbWritePdf(target, std::vector<RbPage>(2), "T", nullptr, error);
    ::_exit(written ? 0 : error == "The file could not be written: Permission denied." ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The folder gets its rights back before any check that could end the test, so that it can be
  // cleared here or by the next run.
  fs::permissions(dir, fs::perms::owner_all);
  // The exit code has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Slurp(target), older);
  std::size_t entries = 0;
  for (auto const& entry : fs::directory_iterator(dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
  fs::remove_all(dir);
}

TEST(RbEncodeJpeg, RefusesEmptyInput) {
  std::string jpeg, error;
  EXPECT_FALSE(RbEncodeJpeg(nullptr, 4, 4, 12, 90, jpeg, &error));
  std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_FALSE(RbEncodeJpeg(pixel, 0, 1, 3, 90, jpeg, &error));
  EXPECT_TRUE(RbEncodeJpeg(pixel, 1, 1, 3, 90, jpeg, &error));
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
}

// ---------------- checks by tools that are not ours ----------------

struct ToolRun {
  // Stays -1 if the command could not be started, and is also -1 if it did not end normally.
  int status = -1;
  std::string out;
};

// Runs the command through the shell, which is why callers put paths in single quotes. The output
// is read to its end before pclose waits for the process; a command with more output than the pipe
// holds would otherwise block.
ToolRun Tool(std::string const& command) {
  ToolRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The chain stops at the first missing command and then returns a status other than 0.
bool HaveTools() {
  return Tool("command -v qpdf && command -v pdftotext && command -v pdffonts && "
              "command -v pdfimages && command -v pdftoppm")
             .status == 0;
}

struct Ppm {
  int width = 0, height = 0;
  std::string pixels;
  // The cast is needed where char is signed: a stored 220 would otherwise read as -36. There is no
  // range check, so the caller first makes sure that the image was read.
  std::array<int, 3> At(int x, int y) const {
    std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
  }
};

Ppm ReadPpm(fs::path const& file) {
  Ppm ppm;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> ppm.width >> ppm.height >> max;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to look like whitespace.
  in.ignore(1);
  ppm.pixels.assign(std::istreambuf_iterator<char>(in), {});
  // A missing, truncated or foreign file is reported as size 0 by 0, which the callers test
  // through the width.
  if (magic != "P6" || ppm.pixels.size() != std::size_t(ppm.width) * std::size_t(ppm.height) * 3)
    ppm.width = ppm.height = 0;
  return ppm;
}

// The demo report over the rich scene with every frame rendered, written and
// read back by the independent tools.
class DemoPdf : public ::testing::Test {
 protected:
  static void WriteDemo(fs::path const& file, std::vector<RbPage>& pages) {
    RbSceneData scene = testing::RichScene();
    RbReport report = RbDemoReport(scene);
    // The check mark has no place in the fonts' encoding and comes out as a question mark; the
    // text check in the next test looks for exactly that.
    report.meta.summary += " Budget in \u20ac, caf\u00e9 \u2013 na\u00efve \u2014 \u2713.";
    RbBlock all;
    all.type = RbBlockType::AllVps;
    // Taking the ids from the report's own counter keeps them distinct; layout and pictures both
    // identify a block by its id.
    all.id = report.nextId++;
    all.caption = "View from each projector";
    report.sections[0].blocks.push_back(all);
    RbBlock rigs;
    rigs.type = RbBlockType::Table;
    rigs.source = RbTableSource::Rigs;
    rigs.id = report.nextId++;
    report.sections[2].blocks.push_back(rigs);
    // Every frame rendered but those of the All VPs view, which show placeholders.
    pages = RbLayoutReport(report, scene, [id = all.id](int block, int) {
      return block == id ? RbFrameState::NoPicture : RbFrameState::Ready;
    });
    std::map<std::pair<int, int>, RbJpegPicture> cache;
    RbPictureFn picture = [&](int block, int frame) -> std::optional<RbJpegPicture> {
      // try_emplace encodes a picture only at the first request for its block and frame. The width
      // grows with the frame number, 160 for frame 0 and 192 for frame 2, while the height stays
      // 90, which the image listing checks.
      auto [it, added] = cache.try_emplace({block, frame});
      if (added) it->second = TwoColours(160 + 16 * frame, 90);
      return it->second;
    };
    std::string error;
    ASSERT_TRUE(RbWritePdf(file, pages, report.meta.title, picture, error)) << error;
  }
};

TEST_F(DemoPdf, PassesIndependentChecks) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf or poppler-utils not installed";
  fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_pdf_demo";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path file = dir / "demo.pdf";
  std::vector<RbPage> pages;
  WriteDemo(file, pages);
  std::string f = "'" + file.string() + "'";

  ToolRun check = Tool("qpdf --check " + f);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos);
  EXPECT_EQ(Tool("qpdf --show-npages " + f).out, std::to_string(pages.size()) + "\n");

  ToolRun info = Tool("pdfinfo " + f);
  EXPECT_NE(info.out.find("Lights on the Hall \u2014 Sound & Light Show 2026"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Beamwright for Cinema 4D"), std::string::npos);
  EXPECT_NE(info.out.find("595.28 x 841.89 pts (A4)"), std::string::npos);

  ToolRun fonts = Tool("pdffonts " + f);
  EXPECT_EQ(fonts.status, 0);
  // The "no" is the column for embedding: the file relies on the reader's own Helvetica.
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex("\nHelvetica +Type 1 +WinAnsi +no")))
      << fonts.out;
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex("\nHelvetica-Bold +Type 1 +WinAnsi +no")));

  // One line per placed picture, one object per distinct frame, all RGB JPEGs.
  ToolRun images = Tool("pdfimages -list " + f);
  std::size_t placed = 0;
  for (RbPage const& page : pages)
    for (RbOp const& op : page.ops) placed += op.kind == ImageOp;
  // Captures width, height and object number. Starting at a line end and requiring the word
  // "image" keeps the two heading lines of the listing out.
  std::regex row(R"(\n\s*\d+\s+\d+\s+image\s+(\d+)\s+(\d+)\s+rgb\s+3\s+8\s+jpeg\s+no\s+(\d+))");
  std::set<std::string> objects;
  std::size_t lines = 0;
  for (auto it = std::sregex_iterator(images.out.begin(), images.out.end(), row);
       it != std::sregex_iterator(); ++it) {
    ++lines;
    objects.insert((*it)[3]);
    EXPECT_EQ((*it)[2], "90");
  }
  EXPECT_EQ(lines, placed) << images.out;
  EXPECT_EQ(objects.size(), placed);  // every frame of the demo is distinct
  EXPECT_GE(placed, 4u);

  ToolRun text = Tool("pdftotext -enc UTF-8 " + f + " -");
  EXPECT_EQ(text.status, 0);
  for (std::string want :
       {"VIDEO INSTALLATION REPORT", "Lights on the Hall \u2014 Sound & Light Show 2026",
        "12 \u2013 21 December 2026", "Budget in \u20ac, caf\u00e9 \u2013 na\u00efve \u2014 ?.",
        "Projection surfaces", "Power budget", "BRIGHTNESS", "Caf\u00e9", "S\u00e9rie",
        "3840\u00d72400", "0,75\u20130,95:1", "4 200 W", "~ 4,20 kWh", "+12,5 %", "-3,26 %",
        "In red: the lens ran out", "shift runs out \u2014 this one lands 2,5 cm",
        "From P1 \u00b7 3840 \u00d7 2400 \u00b7 test pattern"}) {
    // No-break spaces become plain ones first, then runs of whitespace collapse to one space, so
    // that a phrase is found wherever the layout breaks its line.
    std::string flat = std::regex_replace(text.out, std::regex("\u00a0"), " ");
    flat = std::regex_replace(flat, std::regex("\\s+"), " ");
    EXPECT_NE(flat.find(want), std::string::npos) << want;
  }

  // At 72 dots per inch one pixel is one point, so the coordinates of the operations can be used
  // as pixel positions below.
  ToolRun render = Tool("pdftoppm -r 72 " + f + " '" + (dir / "page").string() + "'");
  EXPECT_EQ(render.status, 0) << render.out;
  EXPECT_EQ(render.out, "");
  std::size_t rendered = 0;
  for (std::size_t p = 1; p <= pages.size(); ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%zu.ppm", p);
    // pdftoppm pads the page number to the digits of the last page, so from ten pages on the first
    // one is page-01.
    if (pages.size() >= 10) std::snprintf(name, sizeof name, "page-%02zu.ppm", p);
    Ppm ppm = ReadPpm(dir / name);
    EXPECT_NEAR(ppm.width, 595, 1) << name;
    EXPECT_NEAR(ppm.height, 842, 1) << name;
    rendered += ppm.width > 0;
    if (p == 1 && ppm.width > 0) {
      // The paper colour in a corner, the accent bar of the header.
      auto paper = ppm.At(5, 5);
      EXPECT_NEAR(paper[0], 243, 2);
      // The conversion truncates, which samples the pixel at column 58 and row 53.
      auto bar = ppm.At(int(55 * 1.063), int(50.2 * 1.063));
      EXPECT_NEAR(bar[0], 47, 6);
      EXPECT_NEAR(bar[2], 216, 6);
    }
  }
  EXPECT_EQ(rendered, pages.size());

  // The first picture of page 1: red on its left, blue on its right, clipped.
  for (RbOp const& op : pages[0].ops) {
    if (op.kind != ImageOp) continue;
    Ppm ppm = ReadPpm(dir / (pages.size() >= 10 ? "page-01.ppm" : "page-1.ppm"));
    ASSERT_GT(ppm.width, 0);
    // Sampling at 20 and 80 per cent of the width stays clear of the colour border, which lies in
    // the middle because the picture is centred. The limits are loose since JPEG compression and
    // scaling shift the colours.
    auto left = ppm.At(int(op.x + op.w * 0.2), int(op.y + op.h / 2));
    auto right = ppm.At(int(op.x + op.w * 0.8), int(op.y + op.h / 2));
    EXPECT_GT(left[0], 150);
    EXPECT_LT(left[2], 90);
    EXPECT_GT(right[2], 150);
    EXPECT_LT(right[0], 90);
    break;
  }
  // Leaves a PNG of the first page in the output folder; its result is not checked.
  Tool("pdftoppm -r 72 -png -f 1 -l 1 " + f + " '" + (dir / "page").string() + "'");
}

// A numeric punctuation that writes a comma for the decimal point.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with the value 3, not the digit, asks for groups of three. A number streamed
  // under this locale, such as 1000, would read "1.000" and spoil offsets and lengths as well as
  // decimals.
  std::string do_grouping() const override { return "\3"; }
};

// Writes the same report before and after switching the process to decimal commas. Both the C and
// the C++ locale are changed, since printf follows the first and streams the second.
TEST_F(DemoPdf, DecimalCommaLocaleChangesNothing) {
  std::vector<RbPage> pages;
  fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_pdf_locale";
  fs::create_directories(dir);
  WriteDemo(dir / "classic.pdf", pages);

  // Copied into a string, because later calls of setlocale may overwrite the text it returns.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  bool system = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_ALL, name)) {
      system = true;
      break;
    }
  if (!system && fs::exists("/usr/share/i18n/locales/de_DE")) {
    // No decimal-comma locale installed: compile one of our own.
    fs::path locales = fs::path(BW_TEST_OUTPUT_DIR) / "locales";
    fs::create_directories(locales);
    // The compiled locale stays in the output folder, so later runs skip this step.
    if (!fs::exists(locales / "de_DE.UTF-8"))
      Tool("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "'");
    // Must be set before setlocale, which looks for the compiled locale in this folder.
    setenv("LOCPATH", locales.c_str(), 1);
    system = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  if (!system) std::printf("no decimal-comma C locale: only the C++ locale is changed\n");
  // A locale with a facet of its own has no name, so making it global leaves the C locale chosen
  // above in place. The locale owns the facet and deletes it.
  std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Constructed after the switch, because a stream takes the global locale at its construction.
  std::ostringstream stream;
  stream << 1.5;
  EXPECT_EQ(stream.str(), "1,5");  // the process now writes commas
  if (system) {
    EXPECT_STREQ(probe, "1,5");  // and so does the C library
  }
  WriteDemo(dir / "comma.pdf", pages);
  // The C++ locale goes back first: if it has a name, this call also sets the C locale, so the
  // saved C locale has to follow.
  std::locale::global(before);
  std::setlocale(LC_ALL, previous.c_str());
  unsetenv("LOCPATH");

  auto read = [](fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string classic = read(dir / "classic.pdf");
  std::string comma = read(dir / "comma.pdf");
  // Only the creation date may differ.
  std::regex date("\\(D:\\d{14}\\)");
  // The two dates have the same length, so a different time of writing does not move the offsets
  // and the rest can be compared byte for byte.
  EXPECT_EQ(std::regex_replace(classic, date, "()"), std::regex_replace(comma, date, "()"));
  EXPECT_NE(comma.find("[0 0 595.28 841.89]"), std::string::npos);
  if (HaveTools()) {
    ToolRun check = Tool("qpdf --check '" + (dir / "comma.pdf").string() + "'");
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

}  // namespace
}  // namespace cinema
