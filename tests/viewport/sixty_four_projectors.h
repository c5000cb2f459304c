// The view benchmark's scene, shared with the test that pins its pixels: 64 Custom
// Projectors on an 8 x 8 grid with every preview switched on, the last of them a catalogue
// projector (model 1, lens 1, so that its gauge shows lenses), selected; the view is
// 1280 x 720 and looks down on the grid from its front.
#pragma once

#include "host_testing_view.h"
#include "ground/plugin_ids.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"

#include <cinema/basedraw.h>
#include <cinema/cinema.h>

namespace viewscene {

// Inserts the projectors into doc, selects the last and answers it (null when one could not
// be made). The document still has to be evaluated.
inline cinema::BaseObject* AddSixtyFourProjectors(cinema::BaseDocument* doc) {
  using namespace cinema;
  BaseObject* last = nullptr;
  for (Int32 k = 0; k < 64; ++k) {
    BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
    if (!op) return nullptr;
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 1);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
    bc->SetFloat(PROJ_THROW_RATIO, 1.5 + 0.02 * k);
    for (Int32 id : {PROJ_SHOW_BEAM, PROJ_SHOW_IMAGE_PLANE, PROJ_SHOW_BANKING_RING, PROJ_SHOW_THROW_RANGE,
                     PROJ_SHOW_HANDLE_ICONS, PROJ_DRAW_UNSELECTED, PROJ_IMAGE_CIRCLE, PROJ_OVERLAY_DECORATION})
      bc->SetBool(id, true);
    if (k == 63) {
      bc->SetInt32(PROJ_SOURCE_MODE, 0);
      bc->SetInt32(PROJ_MODEL_ID, 1);
      bc->SetInt32(PROJ_LENS_ID, 1);
      bc->SetBool(PROJ_LENS_FIXED, false);
    }
    op->SetRelPos(Vector(-1200 + 320 * (k % 8), 200, -1200 + 320 * (k / 8)));
    doc->InsertObject(op, nullptr, last);
    last = op;
  }
  doc->SetActiveObject(last);
  return last;
}

inline void FrameSixtyFourProjectors(cinema::BaseDraw* bd) {
  hosttest::SetViewSize(bd, 1280, 720);
  hosttest::LookAt(bd, cinema::Vector(0, 2500, 3000), cinema::Vector(0, 0, -1000));
}

} // namespace viewscene
