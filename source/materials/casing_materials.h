// Painted casing materials of custom projectors: the casing a projector wants (from its
// parameters) and the one it wears (whose material exists), their material by name, and
// the custom frame that follows the body's size.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"
#include "records/procedural_casing.h"

#include <filesystem>

namespace cinema {

struct CustomCasingSkin {
  Float width = 80.0;
  Float height = 40.0;
  Float depth = 110.0;
  Float lensOffsetX = 0.0;
  Float lensOffsetY = 0.0;
  Float lensDiameter = 10.0;
  Bool branded = true;
};

struct CustomCasingWear {
  CustomCasingSkin skin;
  Vector tint{1.0, 1.0, 1.0};
};

maxon::String CustomCasingMaterialName(const CustomCasingSkin& skin, const Vector& tint);
BaseShader* BuildCustomCasingShader(const CustomCasingSkin& skin, const Vector& tint);
// Found by name from any thread; made only on the main thread.
BaseMaterial* EnsureCustomCasingMaterial(BaseDocument* doc, const CustomCasingSkin& skin, const Vector& tint);
// The same for a procedural casing: its sizes, the frame's clamped lens centre, no brand, white.
maxon::String ProceduralCasingMaterialName(const ProceduralCasing& casing, const ProceduralCasingFrame& frame);
BaseMaterial* EnsureProceduralCasingMaterial(BaseDocument* doc, const ProceduralCasing& casing,
                                             const ProceduralCasingFrame& frame);
void PaintCasingBlank(BaseObject* object, const Vector& colour);
// Puts the procedural casing's material on the object, or a plain white when there is none.
void DressProceduralCasing(BaseObject* object, BaseDocument* doc, const ProceduralCasing& casing,
                           const ProceduralCasingFrame& frame);
// The casing's painted texture without the brand label, grey levels as RGB, as a PNG file.
bool SaveProceduralCasingTexture(const Filename& file, const ProceduralCasing& casing,
                                 const ProceduralCasingFrame& frame);
// A new bitmap; null for an empty path, a missing file or a failed load.
HostPtr<BaseBitmap> LoadIconPng(const std::filesystem::path& file);

CustomCasingWear WantedCasingOf(const BaseContainer* bc);
Bool ReadWornCasing(const BaseContainer* bc, CustomCasingWear& out);
void WriteWornCasing(BaseContainer* bc, const CustomCasingWear& wear);
Bool SameCasing(const CustomCasingWear& a, const CustomCasingWear& b);
// True when it resized the custom frame to follow the body.
Bool SyncCustomFrameToBody(BaseContainer* bc);

} // namespace cinema
