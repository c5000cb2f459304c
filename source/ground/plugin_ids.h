// The plug-in's registered ids, with the names they are registered under: apart from the
// registrations so that a unit needing an id does not rebuild when a registration changes.
#pragma once

#include <cinema/types.h>

namespace cinema {

// The two shaders' ids stand in their own headers (ID_TESTPATTERN_SHADER,
// ID_PROJECTORTEXTURE_SHADER), that of "Force Database Update" (ID_FORCE_DATABASE_UPDATE)
// beside its command, and those of the three gadgets' data types beside their records
// (optics/gadget_data.h).
constexpr Int32 ID_PROJECTOR_GENERATOR = 1067157;          // "Custom Projector"
constexpr Int32 ID_LENS_GENERATOR = 1068748;               // "Lens Generator"
constexpr Int32 ID_OPENBOX = 1067570;                      // "OpenBox"
constexpr Int32 ID_FRAME = 1067521;                        // "Frame"
constexpr Int32 ID_SONDE = 1069767;                        // "Sonde"
constexpr Int32 ID_PROJECTOR_BUILDER = 1070176;            // "Projector Builder"
constexpr Int32 ID_PROJECTOR_SCENEHOOK = 1069639;          // "Projector Interaction"
constexpr Int32 ID_LUX_METER_TOOL = 1069640;               // "Lux Meter"
constexpr Int32 ID_LUMA_MAP_VIDEOPOST = 1069770;           // "Luma Map"
constexpr Int32 ID_VIEWPORT_RENDER_SETUP_COMMAND = 1070098;  // "Set Up Viewport And Render"
constexpr Int32 ID_CATALOG_COMMAND = 1068745;              // "Projector Catalog"
constexpr Int32 ID_PROJECTOR_SEARCH_COMMAND = 1069548;     // "Projector Search"
constexpr Int32 ID_PROJECTOR_CONFIG_COMMAND = 1069549;     // "Projector Configuration"
constexpr Int32 ID_PROJECTOR_MANAGER_COMMAND = 1069967;    // "Projector Manager"
constexpr Int32 ID_REPORT_BUILDER_COMMAND = 1070268;       // "Installation Report"
constexpr Int32 ID_PROJECTOR_PREFS = 1070099;              // the "Tarsel Engine" preferences page
// The custom GUIs of the attribute gadgets.
constexpr Int32 ID_INFO_SHEET_GUI = 1070180;               // "Projector Info Sheet"
constexpr Int32 ID_CALCULATION_BLOCK_GUI = 1070178;        // "Projector Calculation Block"
constexpr Int32 ID_THROW_RATIO_SCALE_GUI = 1070175;        // "Projector Throw Ratio Scale"

} // namespace cinema
