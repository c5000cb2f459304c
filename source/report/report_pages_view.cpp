// The pages view's painting and its cache of page pictures.
#include "report/report_pages_view.h"

#include <algorithm>
#include <cmath>

#include <cinema/bitmap.h>

#include "report/report_sheet_view.h"

namespace cinema::report {

namespace {

// A page picture kept without the alpha the drawing surface carries.
widgets::BitmapPtr OpaqueCopy(const BaseBitmap* src) {
  if (!src) return nullptr;
  widgets::BitmapPtr copy = widgets::NewBitmap(src->GetBw(), src->GetBh());
  if (!copy) return nullptr;
  std::vector<UChar> row(std::size_t(src->GetBw()) * 3);
  for (Int32 y = 0; y < src->GetBh(); ++y) {
    src->GetPixelCnt(0, y, src->GetBw(), row.data());
    copy->SetPixelCnt(0, y, src->GetBw(), row.data());
  }
  return copy;
}

}  // namespace

void PagesView::DropPages() {
  // The canvases forget their scaled copies at the next paint.
  pictures_.clear();
  dirty_ = true;
}

bool PagesView::TakeForgotten() {
  const bool was = dirty_;
  dirty_ = false;
  return was;
}

std::size_t PagesView::Bytes() const {
  std::size_t bytes = 0;
  // Three bytes a pixel for the picture, and its copy scaled to half each way
  // on the window's canvas at four bytes a pixel.
  for (widgets::BitmapPtr const& b : pictures_)
    if (b) bytes += std::size_t(b->GetBw()) * std::size_t(b->GetBh()) * 4;
  return bytes;
}

const BaseBitmap* PagesView::PagePicture(std::size_t index) const {
  return index < pictures_.size() ? pictures_[index].get() : nullptr;
}

void PagesView::Drop(std::size_t index) {
  widgets::BitmapPtr& picture = pictures_[index];
  if (!picture) return;
  if (ui_.canvas) ui_.canvas->ForgetImage(picture.get());
  picture.reset();
}

void PagesView::Trim(int first, int last) {
  // Keep the pages in view and two on either side; beyond that, and over the
  // limit, drop the pages farthest from the view first.
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    const int n = static_cast<int>(i);
    if (n < first - 2 || n > last + 2) Drop(i);
  }
  auto distance = [&](std::size_t i) {
    const int n = static_cast<int>(i);
    return n < first ? first - n : (n > last ? n - last : 0);
  };
  while (Bytes() > cacheLimit_) {
    std::size_t worst = pictures_.size();
    for (std::size_t i = 0; i < pictures_.size(); ++i)
      if (pictures_[i] && distance(i) > 0 && (worst == pictures_.size() || distance(i) > distance(worst))) worst = i;
    if (worst == pictures_.size()) break;
    Drop(worst);
  }
}

void PagesView::Paint(const std::vector<RbPage>* pages, RbPictureSource const& pictures, double x, double y, double w,
                      double h, double& scroll, double& content) {
  if (w <= 1) return;
  RbCanvas* canvas = ui_.canvas;
  const std::size_t n = pages ? pages->size() : 0;
  scroll = std::clamp(scroll, 0.0, std::max(content - h, 0.0));
  canvas->PushClip(x, y, w, h);
  ui_.hitClip = Clip{x, y, x + w, y + h};
  canvas->Fill(x, y, w, h, ui_.palette.well);
  if (TakeForgotten()) canvas->ForgetImages();
  if (!pageCanvas_) pageCanvas_ = std::make_unique<RbCanvas>();
  for (std::size_t i = n; i < pictures_.size(); ++i) Drop(i);
  pictures_.resize(n);
  const double pw = S(560), ph = S(792);
  const double z = pw / kPointsPerPage;
  const int bw = static_cast<int>(Round(2 * pw)), bh = static_cast<int>(Round(2 * ph));
  const double top0 = y + S(24) - scroll;
  const double left = x + std::max((w - pw) / 2, S(24));

  int first = static_cast<int>(n), last = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const double py = top0 + i * (ph + S(16));
    if (py + ph <= y || py >= y + h) continue;
    first = std::min(first, static_cast<int>(i));
    last = std::max(last, static_cast<int>(i));
  }

  bool rendered = false;
  for (int i = first; i <= last; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double py = top0 + i * (ph + S(16));
    if (pictures_[k] && (pictures_[k]->GetBw() != bw || pictures_[k]->GetBh() != bh)) Drop(k);
    if (!pictures_[k] && pageCanvas_->Begin(bw, bh)) {
      pageCanvas_->Page((*pages)[k], 0, 0, 2 * z, pictures);
      pageCanvas_->End();
      pictures_[k] = OpaqueCopy(pageCanvas_->Bitmap());
      rendered = true;
    }
    if (BaseBitmap* cached = pictures_[k].get()) {
      canvas->Image(cached, left, py, pw, ph);
    } else {
      canvas->PushClip(left, py, pw, ph);
      canvas->Page((*pages)[k], left, py, z, pictures);
      canvas->PopClip();
    }
    canvas->Outline(left, py, pw, ph, ui_.palette.border, 1.0);
  }
  if (last >= 0) Trim(first, last);
  // The private surface is as large as a page at twice the size, and its
  // scaled frame pictures are in the cached pages now: let both go until the
  // next page has to be drawn.
  if (rendered) {
    pageCanvas_->ForgetImages();
    if (pageCanvas_->Begin(1, 1)) pageCanvas_->End();
  }
  const double bottom = n ? top0 + n * ph + (n - 1) * S(16) : top0;
  content = bottom + S(24) + scroll - y;
  canvas->PopClip();
  ui_.hitClip = Clip{};
  ui_.PaintScrollbar(x + w, y, h, content, scroll, HitKind::PagesScroll);
}

}  // namespace cinema::report
