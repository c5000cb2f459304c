/*
 * Draws shapes, text, pictures and laid-out pages into an off-screen clip map, in pixels. Begin
 * sizes the map, prepares the fonts once and opens drawing; drawing calls belong between it and
 * End, while TextWidth and RunningWidths open and close a pass themselves when none is open. Text
 * is fitted to reference widths: UseFace picks the host size that comes closest, and widthFactor
 * corrects what the host then measures. Measured widths, fitted sizes and scaled pictures are
 * cached across passes.
 */
#include "report/report_canvas.h"

#include "ground/hash_mix.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <maxon/string.h>

namespace cinema {

namespace {

// The width kSample should have at size 100, per face in the order of kFaceNames; InitFonts and
// UseFace fit the host's fonts to it.
constexpr double kCalibrationWidth[5] = {2548.83, 2611.13, 2723.49, 2562.7, 2723.1};
constexpr double kCssAscent[5] = {1.08, 1.08, 1.08, 0.91, 0.91};
constexpr double kCssDescent[5] = {0.25, 0.25, 0.25, 0.21, 0.21};
constexpr const char* kFaceNames[5] = {"Ui", "UiSemibold", "UiBold", "Paper", "PaperBold"};
constexpr const char* kSample = "The quick brown fox jumps over the lazy dog 0123456789";
constexpr std::size_t kMaxScaled = 49;
// The measured-width cache: texts longer than kMaxKeptText are measured each
// time; at most kMaxKeptWidths entries and kMaxWidthBytes bytes of keys.
constexpr std::size_t kMaxKeptText = 256;
constexpr std::size_t kMaxKeptWidths = 20000;
constexpr std::size_t kMaxWidthBytes = std::size_t(2) << 20;

// FindFace compares these with lowercased host names, so entries must be lower case; earlier
// families are preferred.
const std::vector<std::string> kRegular = {"regular", "normal", "book", "standard"};
const std::vector<std::string> kSemibold = {"semibold", "demibold", "medium"};
const std::vector<std::string> kBold = {"bold", "gras", "fett", "grassetto", "negrita", "negrito", "vet"};
const std::vector<std::string> kUiFamilies = {"segoe ui", "helvetica neue", "arial"};
const std::vector<std::string> kUiSemiFamilies = {"segoe ui", "helvetica neue"};
const std::vector<std::string> kPaperFamilies = {"arial", "helvetica"};

std::string Lower(String const& name) {
  std::string s = name.GetUtf8();
  // The cast matters: UTF-8 bytes may be negative as char, which std::tolower does not accept.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string NameOf(BaseContainer const& font, GE_CM_FONTNAME kind) {
  String name;
  return GeClipMap::GetFontName(&font, kind, &name) ? Lower(name) : std::string();
}

bool HoldsContainers(BaseContainer const& bc) {
  for (Int32 i = 0; i < bc.GetCount(); ++i) {
    const GeData* d = bc.GetIndexData(i);
    if (d && d->GetType() == DA_CONTAINER) return true;
  }
  return false;
}

// A sub-container naming a family and holding no sub-containers of its own is
// a font; any other sub-container is a group of fonts.
void CollectFonts(BaseContainer const& bc, int depth, std::vector<BaseContainer>& out) {
  for (Int32 i = 0; i < bc.GetCount(); ++i) {
    const GeData* d = bc.GetIndexData(i);
    if (!d || d->GetType() != DA_CONTAINER) continue;
    const BaseContainer* sub = d->GetContainer();
    if (!sub) continue;
    String family;
    if (!HoldsContainers(*sub) && GeClipMap::GetFontName(sub, GE_CM_FONTNAME::FAMILY, &family) &&
        family.IsPopulated()) {
      out.push_back(*sub);
    } else if (depth < 2) {
      // Fonts are found under up to two levels of groups; anything nested deeper is skipped.
      CollectFonts(*sub, depth + 1, out);
    }
  }
}

std::vector<BaseContainer> const& InstalledFonts() {
  // Enumerated once, on first use: fonts installed later do not appear until the program restarts.
  static const std::vector<BaseContainer> fonts = [] {
    std::vector<BaseContainer> list;
    BaseContainer all;
    GeClipMap::EnumerateFonts(&all, 0);
    CollectFonts(all, 0, list);
    return list;
  }();
  return fonts;
}

bool FindFace(std::vector<std::string> const& families, std::vector<std::string> const& styles,
              BaseContainer& out) {
  // The family loop is outermost, so any listed style of the first family beats the best style of
  // the next. Both names must match exactly, and out stays unchanged when nothing does.
  auto const& fonts = InstalledFonts();
  for (auto const& family : families)
    for (auto const& style : styles)
      for (auto const& font : fonts) {
        String f, s;
        if (!GeClipMap::GetFontName(&font, GE_CM_FONTNAME::FAMILY, &f) ||
            !GeClipMap::GetFontName(&font, GE_CM_FONTNAME::STYLE, &s))
          continue;
        if (Lower(f) == family && Lower(s) == style) {
          out = font;
          return true;
        }
      }
  return false;
}

// Rounds, then clamps to a byte: 0.5 gives 128, and 1.2 gives 255.
int Channel(double c) { return std::clamp(static_cast<int>(c * 255.0 + 0.5), 0, 255); }

// A cheap fingerprint of a picture's content, so that a new picture that
// happens to reuse a freed one's address is not shown as the old one.
std::uint64_t Fingerprint(const BaseBitmap* bmp) {
  std::uint64_t h = kFnvBasis;
  auto mix = [&h](std::uint64_t v) { h = FnvStep(h, v); };
  const int w = bmp->GetBw(), hh = bmp->GetBh();
  mix(static_cast<std::uint64_t>(w));
  mix(static_cast<std::uint64_t>(hh));
  mix(bmp->GetDirty());
  // Samples an 8 by 8 grid including the borders: at width 100 the columns are 0, 14, 28 and so on
  // up to 99. A change between the samples shows only through GetDirty.
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      UInt16 r, g, b;
      bmp->GetPixel((w - 1) * i / 7, (hh - 1) * j / 7, &r, &g, &b);
      mix((std::uint64_t(r) << 16) | (std::uint64_t(g) << 8) | b);
    }
  return h;
}

}  // namespace

// Halves go up for negative values too: -1.5 gives -1, where std::round gives -2. Shapes scrolled
// past the origin therefore keep their rounding.
int RbPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

RbCanvas::~RbCanvas() = default;

bool RbCanvas::Begin(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (!map) {
    map.reset(GeClipMap::Alloc());
    if (!map) return false;
  }
  // The size is stored only once Init succeeds, so another Begin at the size that failed tries
  // Init again.
  if (w != width || h != height) {
    if (map->Init(w, h, 32) != IMAGERESULT::OK) return false;
    width = w;
    height = h;
  }
  if (!fontsReady) InitFonts();
  map->BeginDraw();
  drawing = true;
  // Faces run from 0 to 4, so 5 matches none and the first UseFace of a pass sets the font again.
  currentFace = 5;
  clips.clear();
  map->SetClipRect(0, 0, width - 1, height - 1);
  return true;
}

void RbCanvas::End() {
  if (!drawing) return;
  map->EndDraw();
  drawing = false;
}

BaseBitmap* RbCanvas::Bitmap() const { return map ? map->GetBitmap() : nullptr; }

void RbCanvas::ForgetImages() { scaled.clear(); }

void RbCanvas::ForgetImage(const BaseBitmap* picture) {
  // Compares the address only, so the picture need not exist any more.
  std::erase_if(scaled, [picture](Scaled const& s) { return s.source == picture; });
}

std::size_t RbCanvas::ScaledBytes() const {
  std::size_t bytes = 0;
  for (auto const& s : scaled) bytes += std::size_t(s.width) * std::size_t(s.height) * 4;
  return bytes;
}

// ---- fonts ----

void RbCanvas::SetFont(int face, double pixelSize) { map->SetFont(&faces[face], pixelSize); }

void RbCanvas::InitFonts() {
  BaseContainer fallback;
  GeClipMap::GetDefaultFont(GE_FONT_DEFAULT_SYSTEM, &fallback);
  auto choose = [&](int face, std::vector<std::string> const& families,
                    std::vector<std::string> const& styles) {
    return FindFace(families, styles, faces[face]);
  };
  // The order matters, as a missing face copies one chosen before it: without a bold, UiBold takes
  // whatever UiSemibold got, which may itself be the regular face.
  if (!choose(0, kUiFamilies, kRegular)) faces[0] = fallback;
  if (!choose(1, kUiSemiFamilies, kSemibold) && !choose(1, kUiFamilies, kBold)) faces[1] = faces[0];
  if (!choose(2, kUiFamilies, kBold)) faces[2] = faces[1];
  if (!choose(3, kPaperFamilies, kRegular)) faces[3] = fallback;
  if (!choose(4, kPaperFamilies, kBold)) faces[4] = faces[3];

  if (const widgets::ClipMapPtr probe{GeClipMap::Alloc()}) {
    if (probe->Init(3000, 260, 32) == IMAGERESULT::OK) {
      for (int i = 0; i < 5; ++i) {
        probe->SetFont(&faces[i], 100.0);
        const double wi = probe->GetTextWidthF(String(kSample));
        // A face 0 sample measuring 2000 gives 2548.83 / 2000 = 1.274. The clamp bounds the
        // correction for an unusual font, and a sample without width leaves the size unscaled.
        scale[i] = wi < 1.0 ? 1.0 : std::clamp(kCalibrationWidth[i] / wi, 0.4, 2.5);
        probe->SetFont(&faces[i], 100.0 * scale[i]);
        probe->ResetClipRect();
        probe->SetColor(0, 0, 0);
        probe->FillRect(0, 0, 299, 259);
        probe->SetColor(255, 255, 255);
        probe->TextAt(20, 20, String("H"));
        // Finds the baseline from the foot of a white H drawn with its top at row 20. If the
        // lowest bright row is 111, the baseline lies 111 - 19 = 92 pixels below the top, an ink
        // ascent of 0.92 per unit of requested size. If nothing bright is found, the former value
        // stays.
        int bottom = -1;
        for (int y = 259; y >= 0 && bottom < 0; --y)
          for (int x = 0; x < 300; ++x) {
            Int32 r = 0;
            probe->GetPixelRGBA(x, y, &r, nullptr, nullptr, nullptr);
            if (r >= 129) {
              bottom = y;
              break;
            }
          }
        if (bottom > 20) inkAscent[i] = (bottom - 19) / 100.0;
      }
    }
  }

  fontReport.clear();
  for (int i = 0; i < 5; ++i) {
    fontReport += std::string("font ") + kFaceNames[i] + ": family '" +
                  NameOf(faces[i], GE_CM_FONTNAME::FAMILY) + "' style '" +
                  NameOf(faces[i], GE_CM_FONTNAME::STYLE) + "' display '" +
                  NameOf(faces[i], GE_CM_FONTNAME::DISPLAY) + "' scale " + RbFixed(scale[i], 3) +
                  " ink ascent " + RbFixed(inkAscent[i], 3) + "\n";
  }
  auto const& fonts = InstalledFonts();
  for (auto const& font : fonts) {
    const std::string family = NameOf(font, GE_CM_FONTNAME::FAMILY);
    if (family.find("segoe ui") != std::string::npos || family == "arial")
      fontReport += "  listed: '" + family + "' / '" + NameOf(font, GE_CM_FONTNAME::STYLE) + "'\n";
  }
  fontReport += "  font list entries: " + std::to_string(fonts.size()) + "\n";
  fontsReady = true;
}

void RbCanvas::UseFace(RbFace f, double size) {
  const int face = static_cast<int>(f);
  if (face == currentFace && std::abs(size - currentSize) < 0.01) return;
  const int key = static_cast<int>(std::floor(100.0 * size + 0.5));
  double pixel = 0.0;
  auto hit = sizeCache[face].find(key);
  if (hit != sizeCache[face].end()) {
    pixel = hit->second;
    widthFactor = factorCache[face][key];
  } else {
    // Size 12 in face 0 should make the sample 2548.83 * 12 / 100 = 305.86 wide. The loop tries 13
    // host sizes, up to 1.5 either side of the scaled size in steps of 0.25, leaving out those
    // below 1.
    const double target = kCalibrationWidth[face] * size / 100.0;
    const double base = scale[face] * size;
    // The nearest of the candidates; among equals the smallest size wins.
    double best = base, bestWidth = 0.0, bestDistance = -1.0;
    const String sample(kSample);
    for (int i = -6; i <= 6; ++i) {
      const double p = base + 0.25 * i;
      if (p < 1.0) continue;
      SetFont(face, p);
      const double w = map->GetTextWidthF(sample);
      const double distance = std::abs(w - target);
      if (bestDistance < 0.0 || distance < bestDistance) {
        best = p;
        bestWidth = w;
        bestDistance = distance;
      }
    }
    pixel = best;
    // Corrects the remaining error: if the best candidate measures 300 against a target of 305.86,
    // measured widths are multiplied by 1.0195. Both caches are filled together, since a hit in
    // one reads the other unchecked.
    widthFactor = bestWidth > 0 ? target / bestWidth : 1.0;
    sizeCache[face][key] = pixel;
    factorCache[face][key] = widthFactor;
  }
  // The search leaves the map on its last candidate, so the chosen size has to be set again.
  SetFont(face, pixel);
  currentFace = face;
  currentSize = size;
}

// ---- drawing ----

void RbCanvas::SetColour(maxon::Vec3 const& c) {
  map->SetColor(Channel(c.x), Channel(c.y), Channel(c.z), 255);
}

void RbCanvas::FillPixels(int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return;
  // The callers' right and bottom edges are exclusive, the host's inclusive.
  map->FillRect(x0, y0, x1 - 1, y1 - 1);
}

void RbCanvas::ApplyClip() {
  if (clips.empty()) {
    map->SetClipRect(0, 0, width - 1, height - 1);
  } else {
    ClipRect const& c = clips.back();
    // An empty intersection lets nothing through.
    if (c.x1 > c.x2 || c.y1 > c.y2)
      map->SetClipRect(1, 1, 0, 0);
    else
      map->SetClipRect(c.x1, c.y1, c.x2, c.y2);
  }
}

void RbCanvas::PushClip(double x, double y, double w, double h) {
  // Stored with inclusive ends: x 10 and w 5 cover columns 10 to 14.
  ClipRect c{RbPixel(x), RbPixel(y), RbPixel(x + w) - 1, RbPixel(y + h) - 1};
  if (!clips.empty()) {
    ClipRect const& top = clips.back();
    // Each entry is cut to the one below and to the map, so the top alone is the effective clip
    // and PopClip need only drop it. Empty results are pushed too, which keeps pushes and pops
    // paired.
    c.x1 = std::max(c.x1, top.x1);
    c.y1 = std::max(c.y1, top.y1);
    c.x2 = std::min(c.x2, top.x2);
    c.y2 = std::min(c.y2, top.y2);
  }
  c.x1 = std::max(c.x1, 0);
  c.y1 = std::max(c.y1, 0);
  c.x2 = std::min(c.x2, width - 1);
  c.y2 = std::min(c.y2, height - 1);
  clips.push_back(c);
  ApplyClip();
}

void RbCanvas::PopClip() {
  if (!clips.empty()) clips.pop_back();
  ApplyClip();
}

void RbCanvas::Fill(double x, double y, double w, double h, maxon::Vec3 const& colour) {
  // Rounds both edges instead of the width, so neighbours meet without gap or overlap: one ending
  // at 1.6 and one starting there both use 2. A sliver can vanish: y 0.6 with h 0.4 rounds to no
  // rows.
  const int x0 = RbPixel(x), x1 = RbPixel(x + w), y0 = RbPixel(y), y1 = RbPixel(y + h);
  if (x0 >= x1 || y0 >= y1) return;
  SetColour(colour);
  FillPixels(x0, y0, x1, y1);
}

void RbCanvas::Outline(double x, double y, double w, double h, maxon::Vec3 const& colour, double lw) {
  const double t = std::max(1.0, std::round(lw));
  // The border lies inside the rectangle, and the sides leave out the corners that the top and
  // bottom already cover.
  Fill(x, y, w, t, colour);
  Fill(x, y + h - t, w, t, colour);
  Fill(x, y + t, t, h - 2 * t, colour);
  Fill(x + w - t, y + t, t, h - 2 * t, colour);
}

void RbCanvas::Dashed(double x, double y, double w, double h, maxon::Vec3 const& colour, double dash) {
  const int x0 = RbPixel(x), x1 = RbPixel(x + w), xr = x1 - 1;
  const int y0 = RbPixel(y), y1 = RbPixel(y + h), yb = y1 - 1;
  if (!(x0 < xr && y0 < yb)) return;
  const int d = std::max(RbPixel(dash), 1);
  SetColour(colour);
  // Dash and gap are equally long: with d = 3 from 0, pixels 0 to 2 and 6 to 8 are painted. The
  // last dash is cut at the edge.
  for (int X = x0; X < x1; X += 2 * d) {
    const int e = std::min(X + d - 1, xr);
    map->FillRect(X, y0, e, y0);
    map->FillRect(X, yb, e, yb);
  }
  for (int Y = y0; Y < y1; Y += 2 * d) {
    const int e = std::min(Y + d - 1, yb);
    map->FillRect(x0, Y, x0, e);
    map->FillRect(xr, Y, xr, e);
  }
}

void RbCanvas::Line(double xa, double ya, double xb, double yb, maxon::Vec3 const& colour, double lw) {
  const int w = RbPixel(lw);
  SetColour(colour);
  if (w <= 1) {
    map->Line(RbPixel(xa), RbPixel(ya), RbPixel(xb), RbPixel(yb));
    return;
  }
  // Thick lines are squares stamped about a pixel apart along the longer axis, so they have no
  // gaps: (0,0) to (10,4) takes 11 stamps. At least one step avoids dividing by zero for a line
  // without length.
  const int n = std::max(RbPixel(std::max(std::abs(xb - xa), std::abs(yb - ya))), 1);
  for (int k = 0; k <= n; ++k) {
    const int px = RbPixel(xa + (xb - xa) * k / n - w / 2.0);
    const int py = RbPixel(ya + (yb - ya) * k / n - w / 2.0);
    map->FillRect(px, py, px + w - 1, py + w - 1);
  }
}

void RbCanvas::VGradient(double x, double y, double w, double h, maxon::Vec3 const& top,
                         maxon::Vec3 const& bottom) {
  const int x0 = RbPixel(x), x1 = RbPixel(x + w);
  if (x0 >= x1) return;
  const int hh = RbPixel(h);
  const int rows = hh >= 2 ? hh : 1;
  for (int k = 0; k < rows; ++k) {
    const int ra = RbPixel(y + k), rb = RbPixel(y + k + 1);
    if (ra >= rb) continue;
    // The last row gets exactly the bottom colour: four rows use 0, 1/3, 2/3 and 1. A single row
    // takes the top colour, which also avoids dividing by zero.
    const double t = hh < 2 ? 0.0 : double(k) / (rows - 1);
    SetColour(top * (1.0 - t) + bottom * t);
    FillPixels(x0, ra, x1, rb);
  }
}

double RbCanvas::Text(double x, double y, std::string const& text, RbFace face, double size,
                      maxon::Vec3 const& colour) {
  if (text.empty()) return x;
  const double end = x + MeasuredWidth(text, face, size);
  // Text wholly outside the clip is measured, not drawn: long sheets are
  // painted whole and shown a screen at a time.
  int top = 0, bottom = height - 1, left = 0, right = width - 1;
  if (!clips.empty()) {
    top = clips.back().y1;
    bottom = clips.back().y2;
    left = clips.back().x1;
    right = clips.back().x2;
  }
  // y is the baseline; the margins, in proportion to the size, keep letters that reach partly into
  // the clip.
  if (y + 0.6 * size < top || y - 1.5 * size > bottom + 1 || x > right + 1 || end + size < left) return end;
  // MeasuredWidth may answer from its cache without selecting a font, so it is selected here.
  UseFace(face, size);
  SetColour(colour);
  // TextAt takes the top of the text: baseline 100 at size 10 with ink ascent 0.92 gives 90.8, so
  // row 91.
  map->TextAt(RbPixel(x), RbPixel(y - size * inkAscent[static_cast<int>(face)]), String(text));
  return end;
}

// UseFace must have run for the wanted face and size, because both the map's font and widthFactor
// come from it.
double RbCanvas::HostWidth(std::string const& text) {
  measuredBytes += text.size();
  return map->GetTextWidthF(String(text)) * widthFactor;
}

double RbCanvas::MeasuredWidth(std::string const& text, RbFace face, double size) {
  if (text.size() > kMaxKeptText) {
    UseFace(face, size);
    return HostWidth(text);
  }
  const int key = static_cast<int>(std::floor(100.0 * size + 0.5));
  std::string id;
  id.reserve(text.size() + 12);
  // The size in hundredths and the face form a prefix of fixed length, so the text after it cannot
  // be confused with them.
  id.append(reinterpret_cast<const char*>(&key), sizeof key);
  id.push_back(static_cast<char>(face));
  id.append(text);
  auto hit = widths.find(id);
  if (hit != widths.end()) return hit->second;
  UseFace(face, size);
  const double w = HostWidth(text);
  // Checked before adding, so neither limit is passed; the whole cache is dropped rather than
  // single entries.
  if (widths.size() >= kMaxKeptWidths || widthBytes + id.size() > kMaxWidthBytes) {
    widths.clear();
    widthBytes = 0;
  }
  widthBytes += id.size();
  widths.emplace(std::move(id), w);
  return w;
}

double RbCanvas::TextWidth(std::string const& text, RbFace face, double size) {
  if (text.empty()) return 0.0;
  // Inside a pass, another Begin would discard the clips and the closing End would stop the
  // caller's drawing, so a pass is opened only when none is.
  const bool own = !drawing;
  if (own && !Begin(width, height)) return 0.0;
  const double w = MeasuredWidth(text, face, size);
  if (own) End();
  return w;
}

std::vector<double> RbCanvas::RunningWidths(std::string const& text, RbFace face, double size) {
  // Entry k is the width of the first k bytes; if no pass can be opened, the entries stay zero.
  std::vector<double> out(text.size() + 1, 0.0);
  if (text.empty()) return out;
  const bool own = !drawing;
  if (own && !Begin(width, height)) return out;
  const std::uint64_t sizeKey = static_cast<std::uint32_t>(static_cast<int>(std::floor(100.0 * size + 0.5)));
  // The host's advances add up: a text is as wide as its characters.
  double sum = 0.0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    double w = 0.0;
    if (next - i <= 4) {
      std::uint64_t bytes = 0;
      for (std::size_t k = i; k < next; ++k) bytes = (bytes << 8) | static_cast<unsigned char>(text[k]);
      // Packs the face into the top three bits, the size in hundredths from bit 32 and up to four
      // character bytes below. Longer runs of continuation bytes, found only in malformed UTF-8,
      // do not fit and are measured uncached.
      const std::uint64_t key = (std::uint64_t(static_cast<int>(face)) << 61) | (sizeKey << 32) | bytes;
      auto hit = advances.find(key);
      if (hit != advances.end()) {
        w = hit->second;
      } else {
        UseFace(face, size);
        w = HostWidth(text.substr(i, next - i));
        if (advances.size() >= kMaxKeptWidths) advances.clear();
        advances.emplace(key, w);
      }
    } else {
      UseFace(face, size);
      w = HostWidth(text.substr(i, next - i));
    }
    // Offsets inside a character get its left edge: a one-byte character 6 wide, then a two-byte
    // one 7 wide, give 0, 6, 6, 13.
    for (std::size_t k = i + 1; k < next; ++k) out[k] = sum;
    sum += w;
    out[next] = sum;
    i = next;
  }
  if (own) End();
  return out;
}

double RbCanvas::Baseline(double top, double height, RbFace face, double size) {
  const int f = static_cast<int>(face);
  // Centres the ascent and descent in the height: face 0 at size 10 in a height of 20 leaves 3.35
  // above, so the baseline is 14.15 below top.
  return top + (height - (kCssAscent[f] + kCssDescent[f]) * size) / 2.0 + kCssAscent[f] * size;
}

void RbCanvas::Image(BaseBitmap* picture, double x, double y, double w, double h) {
  if (!picture || w < 1 || h < 1) return;
  const int bw = picture->GetBw(), bh = picture->GetBh();
  if (bw < 1 || bh < 1) return;
  // The larger factor fills the box and the excess is cropped evenly: 400 by 200 in a 100 by 100
  // box scales to 200 by 100, of which columns 50 to 149 are shown.
  const double s = std::max(w / bw, h / bh);
  const int sw = std::max(RbPixel(bw * s), 1), sh = std::max(RbPixel(bh * s), 1);
  const std::uint64_t print = Fingerprint(picture);
  GeClipMap* source = nullptr;
  for (auto const& e : scaled)
    if (e.source == picture && e.print == print && e.width == sw && e.height == sh) source = e.map.get();
  if (!source) {
    const widgets::BitmapPtr tmp = widgets::NewBitmap(sw, sh);
    widgets::ClipMapPtr cm(GeClipMap::Alloc());
    bool ok = tmp && cm;
    if (ok) {
      picture->ScaleIt(tmp.get(), 256, true, false);
      ok = cm->Init(tmp.get()) == IMAGERESULT::OK;
    }
    if (!ok) return;
    // Copies of what this address held before are stale.
    std::erase_if(scaled, [&](Scaled const& e) { return e.source == picture && e.print != print; });
    if (scaled.size() >= kMaxScaled) ForgetImages();
    // Taken before cm is moved into the list, which leaves cm empty.
    source = cm.get();
    scaled.push_back({picture, print, sw, sh, std::move(cm)});
  }
  const int cw = RbPixel(w), ch = RbPixel(h);
  const int ox = std::max((sw - cw) / 2, 0), oy = std::max((sh - ch) / 2, 0);
  map->Blit(RbPixel(x), RbPixel(y), *source, ox, oy, std::min(cw + ox, sw) - 1, std::min(ch + oy, sh) - 1,
            GE_CM_BLIT::COPY);
}

void RbCanvas::Page(RbPage const& page, double x, double y, double zoom, RbPictureSource const& picture) {
  for (RbOp const& op : page.ops) {
    // A clip holds for its own operation only and is popped below. The extra pixel allows for
    // rounding at the right and bottom edges.
    if (op.clip)
      PushClip(op.clipRect.x * zoom + x, op.clipRect.y * zoom + y, op.clipRect.w * zoom + 1,
               op.clipRect.h * zoom + 1);
    const double X = op.x * zoom + x, Y = op.y * zoom + y, W = op.w * zoom, H = op.h * zoom;
    switch (op.kind) {
      case FillOp: Fill(X, Y, W, H, op.color); break;
      case OutlineOp:
        if (op.dashed) {
          Dashed(X, Y, W, H, op.color, 3.0 * zoom / 0.9407400936708351);
        } else {
          // Solid outlines stay one pixel thick at any zoom, whereas dashes grow with it.
          Fill(X, Y, W, 1, op.color);
          Fill(X, Y + H - 1, W, 1, op.color);
          Fill(X, Y + 1, 1, H - 2, op.color);
          Fill(X + W - 1, Y + 1, 1, H - 2, op.color);
        }
        break;
      case RuleOp: Fill(X, Y, W, std::max(op.lineWidth * zoom, 1.0), op.color); break;
      case TextOp:
        Text(X, Y, op.text, op.bold ? RbFace::PaperBold : RbFace::Paper, op.size * zoom, op.color);
        break;
      case ImageOp:
        // A frame without a picture yields null, which Image skips, so what was painted before
        // stays visible.
        if (picture) Image(picture(op.imageBlock, op.imageFrame), X, Y, W, H);
        break;
      default: break;
    }
    if (op.clip) PopClip();
  }
}

}  // namespace cinema
