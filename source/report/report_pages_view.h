// The pages view: the laid-out pages one under the other, each drawn once at twice its
// size into a picture of its own and kept while it is in or near the view, within a
// memory limit. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "report/report_canvas.h"
#include "report/report_editor_ui.h"
#include "report/report_layout.h"
#include "widgets/bitmaps.h"

namespace cinema::report {

class PagesView {
public:
  explicit PagesView(EditorUi& ui) : ui_(ui) {}
  PagesView(PagesView const&) = delete;
  PagesView& operator=(PagesView const&) = delete;

  // Paints the pages into the rectangle, `scroll` down (first kept inside the content),
  // and its scrollbar; `content` takes the height of the pages.
  void Paint(const std::vector<RbPage>* pages, RbPictureSource const& pictures, double x, double y, double w, double h,
             double& scroll, double& content);
  // Drops every page picture: the pages were laid out again. The window's canvas forgets
  // its scaled copies of them at the next paint (TakeForgotten).
  void DropPages();
  // True once after DropPages.
  bool TakeForgotten();

  // Bytes held by the page pictures and their scaled copies.
  std::size_t Bytes() const;
  std::size_t CacheLimit() const { return cacheLimit_; }
  std::size_t PageCount() const { return pictures_.size(); }
  // The picture of a page, or null when it is not kept.
  const BaseBitmap* PagePicture(std::size_t index) const;
  // The surface the pages are drawn on, null before the first.
  const RbCanvas* PageCanvas() const { return pageCanvas_.get(); }

private:
  double S(double n) const { return ui_.S(n); }
  void Drop(std::size_t index);
  void Trim(int first, int last);

  EditorUi& ui_;
  std::unique_ptr<RbCanvas> pageCanvas_;
  std::vector<widgets::BitmapPtr> pictures_;
  bool dirty_ = false;
  // Page pictures are dropped, farthest from the view first, once they hold more than
  // this; the pages in view are always kept.
  std::size_t cacheLimit_ = std::size_t(192) << 20;
};

}  // namespace cinema::report
