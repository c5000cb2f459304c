// The gradient data type (1000481): knots of colour and brightness along 0..1, sampled
// after InitRender.
//
// Sampling: a knot gives its colour times its brightness. Before the first knot and after
// the last the end knot's value holds. Between knots a and b (sorted by position) the
// fraction t = (pos - a.pos) / (b.pos - a.pos) is bent by a's bias (t' = t^(ln bias / ln 0.5),
// so that t = 0.5 lands on the bias) and then shaped by a's interpolation: NONE holds a,
// LINEAR blends by t', SMOOTH (and any other value) by the smooth step 3t'^2 - 2t'^3,
// EASE_IN by t'^2 and EASE_OUT by 1 - (1 - t')^2.
#pragma once

#include <cinema/gedata.h>

#include <vector>

namespace cinema {

class BaseDocument;

enum : Int32 { CUSTOMDATATYPE_GRADIENT = 1000481 };
// The gradient's mode parameter.
enum : Int32 { GRADIENT_MODE = 1002 };
// Interpolation of a knot towards the next.
enum : Int32 {
  GRADIENT_INTERPOLATION_NONE = 0,
  GRADIENT_INTERPOLATION_LINEAR = 1,
  GRADIENT_INTERPOLATION_SMOOTH = 3,
  GRADIENT_INTERPOLATION_EASE_IN = 4,
  GRADIENT_INTERPOLATION_EASE_OUT = 5,
};

struct BWHOST_API GradientKnot {
  Vector col{1, 1, 1};
  Float brightness = 1.0;
  Float pos = 0.0;
  Float bias = 0.5;
  Int32 index = 0;
  Int32 interpolation = GRADIENT_INTERPOLATION_SMOOTH;
};

// What a render initialisation hands to shaders and gradients.
class BWHOST_API InitRenderStruct {
public:
  InitRenderStruct() = default;
  explicit InitRenderStruct(BaseDocument* document) : doc(document) {}
  BaseDocument* doc = nullptr;
  Bool linear_workflow = false;  // colours are linear; pictures are linearised before use
};

class BWHOST_API Gradient : public CustomDataType {
public:
  Int32 GetKnotCount() const { return static_cast<Int32>(_knots.size()); }
  // A knot by its place in the gradient's own order; a default knot out of range.
  GradientKnot GetKnot(Int32 index) const;
  // Appends a knot; answers its place.
  Int32 InsertKnot(const GradientKnot& knot);
  Bool RemoveKnot(Int32 index);
  void FlushKnots() { _knots.clear(); }
  Bool SetData(Int32 id, const GeData& data);
  GeData GetData(Int32 id) const;

  // Prepares sampling of the current knots; false without knots.
  Bool InitRender(const InitRenderStruct& irs);
  // The colour at pos (0..1); black before InitRender.
  Vector CalcGradientPixel(Float pos) const;
  void FreeRender();

  Bool operator==(const Gradient& other) const;

private:
  std::vector<GradientKnot> _knots;
  Int32 _mode = 0;
  std::vector<GradientKnot> _render;  // sorted by position while rendering
  Bool _ready = false;
};

} // namespace cinema
