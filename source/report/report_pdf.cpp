/*
 * Writes laid-out pages as a PDF 1.4 file, built whole in memory and then handed to the file
 * replacement. Assemble drives the work: it reserves object numbers, writes fonts and document
 * information, embeds each obtained picture once, turns every page's drawing operations into a
 * content stream, and closes with the page tree, catalog and cross-reference table. PdfFile
 * records the byte offset of each object as it is appended, and that table is made from those
 * offsets, so nothing may be inserted into the buffer afterwards. Layout coordinates run downward
 * from the top of the page and are flipped to PDF's upward axis as they are written.
 */
#include "report/report_pdf.h"

#include "ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <new>
#include <stdexcept>
#include <utility>

namespace cinema {

namespace {

// A4 height in points. Every vertical coordinate is subtracted from it, so it must agree with the
// MediaBox height written in Assemble.
constexpr double kPageHeight = 841.89;

// An embedded image: its object number, its pixel size for the aspect ratio, and the resource name
// page content draws it by.
struct Picture {
  int object = 0;
  int width = 0;
  int height = 0;
  std::string name;
};

std::string Int(std::uint64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Object numbers start at 1, so object n has its offset at offsets[n - 1]. Each number must come
// from Reserve, and each reserved one must be written once, or its table entry would keep offset
// 0.
class PdfFile {
 public:
  std::string buffer;
  std::vector<std::uint64_t> offsets;

  // Giving out a number before the object exists lets others refer to it early, as pages do to
  // their parent tree.
  int Reserve() {
    offsets.push_back(0);
    return static_cast<int>(offsets.size());
  }

  void Object(int number, std::string const& body) {
    // The offset is taken before anything is appended, because the table must point at the
    // object's number.
    offsets[static_cast<std::size_t>(number) - 1] = buffer.size();
    buffer += Int(static_cast<std::uint64_t>(number));
    buffer += " 0 obj\n";
    buffer += body;
    buffer += "\nendobj\n";
  }

  void Stream(int number, std::string const& dict, std::string const& data) {
    offsets[static_cast<std::size_t>(number) - 1] = buffer.size();
    buffer += Int(static_cast<std::uint64_t>(number));
    buffer += " 0 obj\n<< ";
    buffer += dict;
    buffer += " /Length ";
    // The length covers the data alone; the line break before "endstream" is not part of it.
    buffer += Int(data.size());
    buffer += " >>\nstream\n";
    buffer += data;
    buffer += "\nendstream\nendobj\n";
  }
};

// Makes a literal string in pure ASCII: delimiters and backslashes are escaped, and control or
// high bytes become octal, so 0xE9 turns into \351. Always writing three digits keeps a digit that
// follows from being read as part of the escape.
std::string PdfString(std::string const& bytes) {
  std::string out = "(";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  out += ')';
  return out;
}

// Unicode of the Windows-1252 bytes 0x80..0x9F (0 where the code page has none).
const std::uint16_t kHighWinAnsi[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The Info dictionary's strings are read as PDFDocEncoding, which differs from
// Windows-1252 at 0x80..0xA0 (an em dash would read as a caron letter, a
// no-break space as a euro sign). A title holding such a character is written
// as UTF-16BE instead; any other title keeps its single bytes.
std::string InfoString(std::string const& winAnsi) {
  bool plain = true;
  for (char c : winAnsi) {
    auto b = static_cast<unsigned char>(c);
    // 0xAD is the soft hyphen in Windows-1252 but undefined in PDFDocEncoding, so it also forces
    // UTF-16.
    plain = plain && (b < 0x80 || (b > 0xA0 && b != 0xAD));
  }
  if (plain) return PdfString(winAnsi);
  std::string utf16;
  // The byte order mark is what tells a reader that the string is UTF-16BE.
  utf16 += static_cast<char>(0xFE);
  utf16 += static_cast<char>(0xFF);
  for (char c : winAnsi) {
    auto b = static_cast<unsigned char>(c);
    // Outside 0x80 to 0x9F a Windows-1252 byte equals its Unicode value. An em dash, 0x97, takes
    // entry 23, 0x2014, and is written as bytes 0x20 and 0x14.
    std::uint16_t unit = b >= 0x80 && b <= 0x9F ? kHighWinAnsi[b - 0x80] : b;
    if (unit == 0) unit = '?';
    utf16 += static_cast<char>(unit >> 8);
    utf16 += static_cast<char>(unit & 0xFF);
  }
  return PdfString(utf16);
}

std::string N(double value) { return RbFixed(value, 2); }

// PDF places a rectangle by its lower left corner, so a box at y 0 with height 100 starts at
// 741.89.
std::string Rect(double x, double y, double w, double h) {
  return N(x) + " " + N(kPageHeight - y - h) + " " + N(w) + " " + N(h) + " re\n";
}

std::string Rgb(maxon::Vec3 const& color) {
  return RbFixed(color.x, 3) + " " + RbFixed(color.y, 3) + " " + RbFixed(color.z, 3);
}

// Scales the picture to cover the box, keeping its aspect ratio, and centres it so the overhang is
// cut equally on both sides. A 1600 by 900 picture in a 300 by 300 box is drawn 533.33 wide,
// starting 116.67 left of the box. The caller must have ruled out a zero pixel height.
void ImageContent(RbOp const& op, Picture const& p, std::string& content, std::string& xobjects) {
  std::string entry = "/" + p.name + " ";
  // The trailing space in the entry keeps "/Im1 " from matching inside "/Im10 ", so a picture used
  // twice on a page is listed once.
  if (xobjects.find(entry) == std::string::npos)
    xobjects += entry + Int(static_cast<std::uint64_t>(p.object)) + " 0 R ";
  double a = static_cast<double>(p.width) / static_cast<double>(p.height);
  double b = op.w / std::max(op.h, 0.000001);
  double dw, dh, dx, dy;
  if (a > b) {
    dh = op.h;
    dw = op.h * a;
    dx = op.x - (dw - op.w) / 2;
    dy = op.y;
  } else {
    dw = op.w;
    dh = op.w / a;
    dx = op.x;
    dy = op.y - (dh - op.h) / 2;
  }
  // The matrix stretches the unit square an image occupies to the computed size. The surrounding q
  // and Q confine both the clip and the matrix to this picture.
  content += "q\n" + Rect(op.x, op.y, op.w, op.h) + "W n\n" + N(dw) + " 0 0 " + N(dh) + " " +
             N(dx) + " " + N(kPageHeight - dy - dh) + " cm /" + p.name + " Do\nQ\n";
}

// Appends one operation to the page's content, so later operations paint over earlier ones. A clip
// opens a saved graphics state that the closing Q must match, since PDF can only lift a clip by
// restoring the state; the cases therefore break rather than return.
void OpContent(RbOp const& op, std::map<std::pair<int, int>, Picture> const& pictures,
               std::string& content, std::string& xobjects) {
  if (op.clip) {
    content += "q\n" + Rect(op.clipRect.x, op.clipRect.y, op.clipRect.w, op.clipRect.h) + "W n\n";
  }
  switch (op.kind) {
    case FillOp:
      content += Rgb(op.color) + " rg\n" + Rect(op.x, op.y, op.w, op.h) + "f\n";
      break;
    case OutlineOp: {
      double lw = op.lineWidth;
      content += Rgb(op.color) + " RG " + N(lw) + " w\n";
      if (op.dashed) content += "[" + N(3 * lw) + " " + N(3 * lw) + "] 0 d\n";
      // A stroke straddles its path, so the path is inset by half the line width to keep the ink
      // inside the box.
      content += Rect(op.x + lw / 2, op.y + lw / 2, op.w - lw, op.h - lw) + "S\n";
      // The dash pattern stays in the graphics state and would otherwise carry over to later
      // outlines.
      if (op.dashed) content += "[] 0 d\n";
      break;
    }
    case RuleOp:
      content += Rgb(op.color) + " rg\n" + Rect(op.x, op.y, op.w, op.lineWidth) + "f\n";
      break;
    case TextOp:
      // The text is converted to the encoding both font objects declare, and Td sets its baseline
      // start at op.y.
      content += std::string("BT ") + (op.bold ? "/F2" : "/F1") + " " + N(op.size) + " Tf " +
                 Rgb(op.color) + " rg " + N(op.x) + " " + N(kPageHeight - op.y) + " Td " +
                 PdfString(RbToWinAnsi(op.text)) + " Tj ET\n";
      break;
    case ImageOp: {
      auto it = pictures.find({op.imageBlock, op.imageFrame});
      if (it != pictures.end() && it->second.width > 0 && it->second.height > 0)
        ImageContent(op, it->second, content, xobjects);
      break;
    }
    default: break;
  }
  if (op.clip) content += "Q\n";
}

void Assemble(std::vector<RbPage> const& pages, std::string const& title,
              RbPictureFn const& picture, std::string const& creationDate, PdfFile& file) {
  // The comment line of high bytes marks the file as binary for tools that would otherwise treat
  // it as text.
  file.buffer = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  const int catalog = file.Reserve();
  const int tree = file.Reserve();
  const int f1 = file.Reserve();
  const int f2 = file.Reserve();
  const int info = file.Reserve();
  file.Object(f1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  file.Object(f2,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  file.Object(info, "<< /Title " + InfoString(RbToWinAnsi(title)) +
                        " /Producer (Beamwright for Cinema 4D) /CreationDate " +
                        PdfString(creationDate) + " >>");

  // Every distinct frame picture once, before any page refers to it.
  std::map<std::pair<int, int>, Picture> pictures;
  if (picture) {
    for (RbPage const& page : pages) {
      for (RbOp const& op : page.ops) {
        if (op.kind != ImageOp) continue;
        std::pair<int, int> key{op.imageBlock, op.imageFrame};
        // Only embedded pictures are in the map, so a frame that yielded none is asked for again
        // at its next use.
        if (pictures.count(key) != 0) continue;
        std::optional<RbJpegPicture> pic = picture(key.first, key.second);
        // A picture without pixels would make an invalid image object.
        if (!pic || pic->jpeg.empty() || pic->width <= 0 || pic->height <= 0) continue;
        Picture p;
        // The number is reserved only once the picture is accepted, so a skipped one leaves no
        // unwritten object.
        p.object = file.Reserve();
        p.width = pic->width;
        p.height = pic->height;
        p.name = "Im" + Int(pictures.size() + 1);
        file.Stream(p.object,
                    "/Type /XObject /Subtype /Image /Width " + std::to_string(p.width) +
                        " /Height " + std::to_string(p.height) +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                    pic->jpeg);
        pictures.emplace(key, std::move(p));
      }
    }
  }

  std::string kids;
  for (RbPage const& page : pages) {
    std::string content, xobjects;
    for (RbOp const& op : page.ops) OpContent(op, pictures, content, xobjects);
    const int c = file.Reserve();
    const int pageObject = file.Reserve();
    file.Stream(c, "", content);
    std::string resources = "/Font << /F1 " + Int(f1) + " 0 R /F2 " + Int(f2) + " 0 R >>";
    if (!xobjects.empty()) resources += " /XObject << " + xobjects + ">>";
    file.Object(pageObject, "<< /Type /Page /Parent " + Int(tree) + " 0 R /MediaBox [0 0 " +
                                RbFixed(595.276, 2) + " " + RbFixed(841.89, 2) +
                                "] /Resources << " + resources + " >> /Contents " + Int(c) +
                                " 0 R >>");
    kids += Int(pageObject) + " 0 R ";
  }
  // Written after the pages because its Kids list needs all their object numbers.
  file.Object(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + Int(pages.size()) + " >>");
  file.Object(catalog, "<< /Type /Catalog /Pages " + Int(tree) + " 0 R >>");

  const std::uint64_t xref = file.buffer.size();
  const std::size_t count = file.offsets.size();
  // The count is one higher than the objects because entry 0, the head of the free list, is also
  // part of the table.
  file.buffer += "xref\n0 " + Int(count + 1) + "\n0000000000 65535 f \n";
  for (std::uint64_t offset : file.offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes, as readers seek into the table by index; the space
    // before the line break makes up the length.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offset));
    file.buffer += entry;
  }
  file.buffer += "trailer\n<< /Size " + Int(count + 1) + " /Root " + Int(catalog) +
                 " 0 R /Info " + Int(info) + " 0 R >>\nstartxref\n" + Int(xref) + "\n%%EOF\n";
}

}  // namespace

// Gives local time without a zone suffix, such as "D:20300105093000" for half past nine on 5
// January 2030.
std::string RbPdfDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

// Sets pdf only on success and error only on failure. Running out of memory is reported as an
// error, while any other exception, such as one from the picture callback, passes through to the
// caller.
bool RbBuildPdf(std::vector<RbPage> const& pages, std::string const& title,
                RbPictureFn const& picture, std::string const& creationDate, std::string& pdf,
                std::string& error) {
  if (pages.empty()) {
    error = "The report has no page.";
    return false;
  }
  try {
    PdfFile file;
    Assemble(pages, title, picture, creationDate, file);
    pdf = std::move(file.buffer);
    return true;
  } catch (std::bad_alloc const&) {
  } catch (std::length_error const&) {
  }
  error = "Out of memory.";
  return false;
}

// The bytes are complete before the target file is touched, so a failed build never reaches the
// replacement step.
bool RbWritePdf(std::filesystem::path const& filename, std::vector<RbPage> const& pages,
                std::string const& title, RbPictureFn const& picture, std::string& error) {
  std::string pdf;
  if (!RbBuildPdf(pages, title, picture, RbPdfDate(std::time(nullptr)), pdf, error)) return false;
  // An empty string from Replace means success; otherwise it is the reason put into the message.
  if (const std::string why = filereplace::Replace(filename.native(), pdf); !why.empty()) {
    error = "The file could not be written: " + why + ".";
    return false;
  }
  return true;
}

}  // namespace cinema
