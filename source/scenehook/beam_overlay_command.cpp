// "Set Up Viewport And Render": per-projector shadows in the active view, the host's light
// ceilings raised to cover every projector, and the render's anti-aliasing at Best, so
// that beams do not bleed through each other's enclosures and test cards do not fray.
#include "scenehook/beam_overlay_command.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "scenehook/projector_scenehook.h"
#include "ground/command_icons.h"

#include <cinema/basedraw.h>

#include <algorithm>
#include <new>
#include <string>

namespace cinema {

namespace {

// Execute writes these values and the menu tick tests against the same ones, so a change here
// moves both together.
constexpr Int32 kShadowColoredLayered = 3;
constexpr Int32 kShadowMapSize = 2048;
constexpr Int32 kSupersampling = 2;
constexpr Int32 kAntialiasingBest = 2;
constexpr Int32 kMinimumLightCeiling = 30;

// A snapshot of the four view settings. The defaults fail ViewHolds, so an empty one counts as not
// set up.
struct ViewSettings {
  Int32 shadowMode = 0;
  Int32 mapSize = 0;
  bool highQuality = false;
  Int32 supersampling = 0;
};

// A parameter that cannot be read comes back as 0 or false, and so counts as a setting still to be
// made.
ViewSettings ReadView(BaseDraw* bd) {
  return {ViewportSetupDrawInt32(bd, VIEW_SHADOW_MODE), ViewportSetupDrawInt32(bd, VIEW_SHADOW_MAPSIZE),
          ViewportSetupDrawBool(bd, VIEW_SHADOW_QUALITY), ViewportSetupDrawInt32(bd, VIEW_SUPERSAMPLING)};
}

// Mode and quality must match, while the map size and supersampling are lower bounds: a 4096 map
// with supersampling 4 holds as well. Execute raises the two under the same conditions, so the
// tick and the command agree on what needs changing.
bool ViewHolds(const ViewSettings& v) {
  return v.shadowMode == kShadowColoredLayered && v.mapSize > kShadowMapSize - 1 && v.highQuality &&
         v.supersampling > 1;
}

// These ceilings belong to the application's preferences, not to a document, so raising them
// affects other scenes too.
Int32 WorldInt32(Int32 id) {
  const BaseContainer* world = GetWorldContainerInstance();
  return world ? world->GetInt32(id) : 0;
}

void SetDrawInt32(BaseDraw* bd, Int32 id, Int32 value) {
  (void)bd->SetParameter(DescID(id), GeData(value), DESCFLAGS_SET::NONE);
}

// One ceiling's part of the console line.
std::string CeilingPart(Int32 before, Int32 ceiling, bool saved) {
  // The same comparison decides in Execute whether the ceiling is written. With 8 before and a
  // ceiling of 30 the part reads "8 -> 30 (saved)".
  if (before >= ceiling) return "already " + std::to_string(before);
  return std::to_string(before) + " -> " + std::to_string(ceiling) +
         (saved ? " (saved)" : " (not saved: the preferences could not be written)");
}

class ProjectorViewportSetupCommand : public CommandData {
public:
  ~ProjectorViewportSetupCommand() override = default;

  // Reads the old values, writes what differs or is too low, then prints both. Without a document
  // or an active view it changes nothing and still returns true.
  Bool Execute(BaseDocument* doc, GeDialog* parent) override {
    (void)parent;
    BaseDraw* bd = doc ? doc->GetActiveBaseDraw() : nullptr;
    if (!bd) return true;

    // Taken before the first write, because the console line reports what the view held until now.
    const ViewSettings view = ReadView(bd);
    SetDrawInt32(bd, VIEW_SHADOW_MODE, kShadowColoredLayered);
    SetDrawInt32(bd, VIEW_SHADOW_QUALITY, 1);
    // A larger map or a higher supersampling already chosen is kept, not lowered.
    if (view.mapSize <= kShadowMapSize - 1) SetDrawInt32(bd, VIEW_SHADOW_MAPSIZE, kShadowMapSize);
    if (view.supersampling <= 1) SetDrawInt32(bd, VIEW_SUPERSAMPLING, kSupersampling);

    // The floor wins for small scenes: 3 projectors give 30, 42 give 42.
    const Int32 ceiling = ViewportSetupLightCeiling(doc);
    // Both ceilings are read before they are raised, since the console line needs the old numbers.
    const Int32 shadowLights = WorldInt32(WPREF_MAX_SHADOW_LIGHTS);
    const Int32 viewportLights = WorldInt32(WPREF_MAX_VIEWPORT_LIGHTS);
    bool saved = true;
    if (BaseContainer* world = GetWorldContainerInstance()) {
      bool raised = false;
      if (shadowLights < ceiling) {
        world->SetInt32(WPREF_MAX_SHADOW_LIGHTS, ceiling);
        raised = true;
      }
      if (viewportLights < ceiling) {
        world->SetInt32(WPREF_MAX_VIEWPORT_LIGHTS, ceiling);
        raised = true;
      }
      // One save covers both ceilings, and preferences that were high enough are not written at
      // all.
      if (raised) saved = SaveWorldPreferences();
    }

    const Int32 antialiasing = ViewportSetupRenderAntialiasing(doc);
    RenderData* rd = doc->GetActiveRenderData();
    if (antialiasing != kAntialiasingBest && rd && rd->GetDataInstance()) {
      doc->StartUndo();
      // The undo step has to be added before the value changes, as it records the state to return
      // to. It covers the render settings; the view and the preferences are changed outside it.
      doc->AddUndo(UNDOTYPE::CHANGE_SMALL, rd);
      rd->GetDataInstance()->SetInt32(RDATA_ANTIALIASING, kAntialiasingBest);
      doc->EndUndo();
    }

    std::string line = "[Projector] viewport set up for " + std::to_string(ViewportSetupProjectorCount(doc)) +
                       " projector(s): shadows ";
    line += view.shadowMode == kShadowColoredLayered ? "already Colored Layered" : "-> Colored Layered";
    line += ", high quality ";
    line += view.highQuality ? "already on" : "-> on";
    line += ", shadow map ";
    line += view.mapSize > kShadowMapSize - 1 ? "already " + std::to_string(view.mapSize)
                                              : std::to_string(view.mapSize) + " -> " + std::to_string(kShadowMapSize);
    line += ", supersampling ";
    line += view.supersampling > 1 ? "already " + std::to_string(view.supersampling) + "x"
                                   : std::to_string(view.supersampling) + " -> 2x2";
    line += ", shadow-casting lights " + CeilingPart(shadowLights, ceiling, saved);
    line += ", viewport lights " + CeilingPart(viewportLights, ceiling, saved);
    line += ", render anti-aliasing ";
    line += antialiasing == kAntialiasingBest ? "already Best" : "-> Best";
    line += ". Merged shadows cannot keep one projector's mask apart from another's, and a light past the ceiling "
            "gets no mask at all, so beams bleed through each other's enclosures. Geometry anti-aliasing gives a "
            "projected slide one sample per pixel, so the test card's thin strokes fray in the render.";
    maxon::ApplicationOutput("@", String(line.c_str()));
    // Tells Cinema 4D that something changed, so that the views and the interface update.
    EventAdd();
    return true;
  }

  // Worked out afresh at each call, so the tick goes when a setting is changed elsewhere or the
  // scene outgrows the ceiling, such as a 31st projector under a ceiling of 30.
  Int32 GetState(BaseDocument* doc, GeDialog* parent) override {
    (void)parent;
    return ViewportSetupHolds(doc) ? CMD_ENABLED | CMD_VALUE : CMD_ENABLED;
  }
};

} // namespace

Int32 ViewportSetupDrawInt32(BaseDraw* bd, Int32 id) {
  GeData data;
  if (!bd || !bd->GetParameter(DescID(id), data, DESCFLAGS_GET::NONE)) return 0;
  return data.GetInt32();
}

bool ViewportSetupDrawBool(BaseDraw* bd, Int32 id) {
  GeData data;
  if (!bd || !bd->GetParameter(DescID(id), data, DESCFLAGS_GET::NONE)) return false;
  return data.GetBool();
}

Int32 ViewportSetupRenderAntialiasing(BaseDocument* doc) {
  RenderData* rd = doc ? doc->GetActiveRenderData() : nullptr;
  const BaseContainer* bc = rd ? rd->GetDataInstance() : nullptr;
  const GeData* value = bc ? bc->GetDataPointer(RDATA_ANTIALIASING) : nullptr;
  // A value of another type counts as none. The -1 differs from the value for Best, so the tick
  // stays off and the command writes the setting.
  if (!value || value->GetType() != DA_LONG) return -1;
  return value->GetInt32();
}

Int32 ViewportSetupProjectorCount(BaseDocument* doc) {
  // Projectors deleted since they registered keep their entry but need no light.
  const auto registry = ProjectorRegistryGetMap(doc);
  // Without a registry the count is 0, which leaves the light ceiling at its floor.
  if (!registry) return 0;
  return Int32(std::count_if(registry->begin(), registry->end(), [](const auto& e) { return e.object != nullptr; }));
}

Int32 ViewportSetupLightCeiling(BaseDocument* doc) {
  return std::max(kMinimumLightCeiling, ViewportSetupProjectorCount(doc));
}

// True needs all three places to agree: the render settings, the active view and the application's
// preferences. Without an active view there is nothing to hold, so the answer is false.
bool ViewportSetupHolds(BaseDocument* doc) {
  BaseDraw* bd = doc ? doc->GetActiveBaseDraw() : nullptr;
  if (!bd) return false;
  const Int32 ceiling = ViewportSetupLightCeiling(doc);
  return ViewportSetupRenderAntialiasing(doc) == kAntialiasingBest && ViewHolds(ReadView(bd)) &&
         WorldInt32(WPREF_MAX_SHADOW_LIGHTS) >= ceiling && WorldInt32(WPREF_MAX_VIEWPORT_LIGHTS) >= ceiling;
}

// Returns false when the command cannot be allocated or Cinema 4D refuses it. The command goes to
// the host with the registration, while the icon stays owned here until the function returns.
Bool RegisterBeamSimulationCommand() {
  auto* command = new (std::nothrow) ProjectorViewportSetupCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::VIEWPORT_SETUP));
  return RegisterCommandPlugin(ID_VIEWPORT_RENDER_SETUP_COMMAND, String("Set Up Viewport And Render"), 0, icon.get(),
                               String("Set this viewport's shadows to Colored Layered at high quality with a 2048 map, and raise Cinema 4D's ceilings on viewport lights and on shadow-casting lights to cover every projector. Merged shadows cannot keep one projector's mask apart from another's, and a light past the ceiling gets no mask at all, so beams bleed through each other's enclosures. Also sets the render's anti-aliasing to Best: Geometry gives a projected slide one sample per pixel, and the test card's thin strokes fray."), command);
}

} // namespace cinema
