// What the rest of the host calls of the views.
#pragma once

#include <cinema/general.h>
#include <cinema/types.h>

#include "detail/testing_api.h"

#include <vector>

namespace cinema { class BaseDocument; class BaseDraw; class BaseObject; }

namespace hostdraw {
// Forgets the views of a document that is going away.
void ForgetDocument(const cinema::BaseDocument* doc);
// Draws the views of the active document (DrawViews after its checks and the evaluation).
void DrawViewsNow(cinema::DRAWFLAGS flags);
// Draws one view of its document (no evaluation); false when drawing is not possible now.
BWHOST_TESTING_API bool DrawOne(cinema::BaseDraw* bd);
// Whether a draw may start: this thread runs no evaluation and no draw is under way.
BWHOST_TESTING_API bool MayDraw();
// The object the host shows highlighted in a document (null: none) and its handle.
void SetHighlight(const cinema::BaseDocument* doc, cinema::BaseObject* op, cinema::Int32 handle);
BWHOST_TESTING_API const cinema::BaseObject* HighlightedObject(const cinema::BaseDocument* doc);
// How far each draw moves the host's clock (0: not at all).
BWHOST_TESTING_API void SetDrawMilliseconds(cinema::Int64 ms);
// The pointer and keyboard device (host/src/gui/input.cpp).
struct PointerSample {
  cinema::Float x = 0, y = 0;
  cinema::Int32 buttons = 0, qualifiers = 0, key = 0;
  bool escape = false, doubleClick = false, valid = false;
};
PointerSample CurrentInput();
// The next sample of the script (moving the clock to it); valid false when it ended.
PointerSample NextInput();
// The world-space corners of the boxes of the objects a view shows (the objects, caches
// and visibility the scene draw walks), for framing the scene.
BWHOST_TESTING_API void CollectDrawnCorners(cinema::BaseObject* op, const cinema::Matrix& parentMg, int depth,
                                            std::vector<cinema::Vector>& out);
} // namespace hostdraw
