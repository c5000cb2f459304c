// The report window's drawing surface: rectangles, lines, gradients, text in
// five faces calibrated to fixed widths whatever fonts are installed, a clip
// stack, pictures scaled to cover a rectangle, and laid-out report pages.
// Coordinates are pixels of the surface; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include <cinema/basecontainer.h>
#include <cinema/bitmap.h>
#include <cinema/clipmap.h>

#include "widgets/bitmaps.h"
#include "report/report_layout.h"

namespace cinema {

enum class RbFace : int { Ui = 0, UiSemibold = 1, UiBold = 2, Paper = 3, PaperBold = 4 };

using RbPictureSource = std::function<BaseBitmap*(int block, int frame)>;

class RbCanvas {
public:
  // Inclusive pixel corners; crossed corners clip everything away.
  struct ClipRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  };

  RbCanvas() = default;
  RbCanvas(RbCanvas const&) = delete;
  RbCanvas& operator=(RbCanvas const&) = delete;
  ~RbCanvas();

  bool Begin(int w, int h);
  void End();
  BaseBitmap* Bitmap() const;
  int Width() const { return width; }
  int Height() const { return height; }

  // Drops every scaled copy of a picture; call when pictures may have been
  // freed or replaced.
  void ForgetImages();
  // Drops the scaled copies of one picture that is about to be freed.
  void ForgetImage(const BaseBitmap* picture);

  void PushClip(double x, double y, double w, double h);
  void PopClip();

  void Fill(double x, double y, double w, double h, maxon::Vec3 const& colour);
  void Outline(double x, double y, double w, double h, maxon::Vec3 const& colour, double width = 1.0);
  void Dashed(double x, double y, double w, double h, maxon::Vec3 const& colour, double dash);
  void Line(double xa, double ya, double xb, double yb, maxon::Vec3 const& colour, double width = 1.0);
  void VGradient(double x, double y, double w, double h, maxon::Vec3 const& top, maxon::Vec3 const& bottom);

  // Text with its baseline at y; returns where it ends.
  double Text(double x, double y, std::string const& text, RbFace face, double size,
              maxon::Vec3 const& colour);
  double TextWidth(std::string const& text, RbFace face, double size);
  // Running widths of the text: element i is the width of its first i bytes
  // (at a character start; inside a character, of the characters before it).
  // One measure per character, so caret placement and wrapping stay linear.
  std::vector<double> RunningWidths(std::string const& text, RbFace face, double size);
  // The baseline that centres the face's line box of the size in the band.
  static double Baseline(double top, double height, RbFace face, double size);

  // The picture scaled to cover the rectangle, cropped in the middle.
  void Image(BaseBitmap* picture, double x, double y, double w, double h);
  void Page(RbPage const& page, double x, double y, double zoom, RbPictureSource const& picture);

  // Which fonts were chosen and how they were calibrated.
  std::string fontReport;

  // Bytes held by scaled copies of pictures.
  std::size_t ScaledBytes() const;
  std::size_t ScaledCount() const { return scaled.size(); }
  // Bytes of text kept with measured widths, and bytes handed to the font to
  // measure since the canvas was made.
  std::size_t WidthCacheBytes() const { return widthBytes; }
  std::size_t MeasuredBytes() const { return measuredBytes; }

private:
  struct Scaled {
    const BaseBitmap* source = nullptr;  // a key only, never read through
    std::uint64_t print = 0;             // what the picture held when it was scaled
    int width = 0;
    int height = 0;
    widgets::ClipMapPtr map;
  };

  void InitFonts();
  void UseFace(RbFace face, double size);
  void SetFont(int face, double pixelSize);
  void ApplyClip();
  void SetColour(maxon::Vec3 const& colour);
  void FillPixels(int x0, int y0, int x1, int y1);  // x1, y1 exclusive

  widgets::ClipMapPtr map;
  int width = 0;
  int height = 0;
  bool drawing = false;
  std::vector<ClipRect> clips;
  bool fontsReady = false;
  BaseContainer faces[5];
  double scale[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  double inkAscent[5] = {0.9, 0.9, 0.9, 0.9, 0.9};
  int currentFace = 5;
  double currentSize = 0.0;
  std::map<int, double> sizeCache[5];
  std::map<int, double> factorCache[5];
  double widthFactor = 1.0;
  std::vector<Scaled> scaled;
  // Widths already measured, by face, size step and text: the editor measures
  // the same words at every paint. Only short texts are kept, and the whole is
  // bounded: a long text costs as much to look up as to measure.
  std::unordered_map<std::string, double> widths;
  std::size_t widthBytes = 0;
  // Advances of single characters, by face, size step and bytes.
  std::unordered_map<std::uint64_t, double> advances;
  std::size_t measuredBytes = 0;
  double MeasuredWidth(std::string const& text, RbFace face, double size);
  double HostWidth(std::string const& text);
};

// Pixel coordinate of a value: floor(v + 0.5).
int RbPixel(double v);

}  // namespace cinema
