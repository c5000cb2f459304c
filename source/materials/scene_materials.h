// Scene materials made from the catalogue's PBR records: classic materials shared by
// name, one private lens-on copy per projector, and the luminosity preferences.
#pragma once

#include <cinema/cinema.h>

#include "ground/plugin_ids.h"

#include <string>

namespace kestrune {
struct PbrMaterialRecord;
}

namespace cinema {

// Marker kinds under ID_MATERIAL_KIND in a material's own container; like every key we
// store in a container that is not our own, it is one of our plug-in ids.
constexpr Int32 ID_MATERIAL_KIND = ID_PROJECTOR_PREFS;
constexpr Int32 ID_MATERIAL_OWNER = ID_PROJECTOR_GENERATOR;  // lens-on copy -> its projector
constexpr Int32 MATERIAL_KIND_BODY = 1;
constexpr Int32 MATERIAL_KIND_CLASSIC = 2;
constexpr Int32 MATERIAL_KIND_LENS_ON = 3;
// Node bit on every material the plug-in creates or clones.
constexpr Int32 NBIT_PLUGIN_MATERIAL = 63;

// Inserts a material the plug-in made first in the document's list, and counts it: a
// caller compares PluginMaterialInsertions() before and after its work to know whether
// it added one, without counting the document's materials (there may be thousands).
void InsertPluginMaterial(BaseDocument* doc, BaseMaterial* mat);
UInt64 PluginMaterialInsertions();
// Walks over a document's whole material list made to find a shared material by name.
UInt64 MaterialListWalks();

maxon::String TintedMaterialName(const std::string& label, const Vector& tint);
bool ParseHexColor(const std::string& text, Vector& out);
// A new Projector DB Texture shader, not inserted anywhere; nullptr when it cannot be made.
BaseShader* BuildProjectorTextureShader(const kestrune::PbrMaterialRecord& record, const Vector& tint);
int PickBodyPreviewSize(int textureId);
// The shared classic material of a PBR record; created on the main thread only.
BaseMaterial* EnsureClassicPbrMaterial(BaseDocument* doc, int pbrMaterialId, bool body, const Vector& tint);
void EnsureProjectorLensOnMaterial(BaseObject* projector, BaseDocument* doc, int lensOnMaterialId);
BaseMaterial* FindProjectorLensOnMaterial(BaseObject* projector, BaseDocument* doc);
void ProjectorApplyLuminosityToMaterials(BaseDocument* doc);
// A UVW texture tag on obj with material, after pred (or first), limited to the
// selection named restriction when one is given.
BaseTag* AddUvwTextureTag(BaseObject* obj, BaseMaterial* material, const String& restriction, BaseTag* pred);

namespace scene_materials_detail {
// Preview size code (6..13) for a texture whose larger side is s pixels.
int PreviewCodeForSide(int s);
} // namespace scene_materials_detail

} // namespace cinema
