// Ids of the Custom Projector's parameter container. They are the saved format of the
// object inside the user's documents: never renumber them. The names say what each id holds;
// where two readings of an id existed, the one its drawing or its writer gives holds.
//
// Placement vocabulary, used by every file that handles a projector:
//   aim point   - the world point at the picture's centre that the projector aims at;
//   lens pin    - the world point where the beam origin (the lens) is pinned while the aim
//                 point moves;
//   pivot offset - the object-space offset (0, 0, d) from the object's origin to that pin.
// "Anchor" and "target point" are not used for either of them.
#pragma once

#include "settings/projector_types.h"

#include <cinema/types.h>

namespace cinema {

enum : Int32 {
  // Identity and naming
  PROJ_SOURCE_MODE = 5000,     // 0 database projector, 1 custom projector
  PROJ_BRAND_ID = 1001,
  PROJ_MODEL_ID = 1002,
  PROJ_LENS_ID = 1003,         // 0 none
  PROJ_LENS_COVERAGE = 1004,   // text: lenses covering the throw ratio ("1"/"0" for a fixed lens)
  PROJ_AUTO_NAME = 1005,       // the name automatic naming last gave
  PROJ_AUTO_NAME_KEY = 1006,   // (model id << 32) + lens id of that naming
  PROJ_PLACEMENT_MARKER = 1010,
  PROJ_MATRIX_TEXT = 1101,          // read-out: "1920 x 1080"
  PROJ_LUMENS_TEXT = 1102,          // read-out: lumens on screen
  PROJ_TR_RANGE_TEXT = 1103,        // read-out: throw-ratio range for the image width
  PROJ_LENS_TR_RANGE_TEXT = 1108,   // read-out: the same range, "N/A (Custom)" for a custom projector

  // Placement and optics
  PROJ_DRIVING_INPUT = 2001,  // 1 width, 2 distance, 3 pixel size, 4 illuminance
  PROJ_IMAGE_WIDTH = 2002,    // cm
  PROJ_THROW_DISTANCE = 2003, // cm
  PROJ_PIXEL_SIZE = 2004,     // mm per pixel
  PROJ_ILLUMINANCE = 2005,    // lux
  PROJ_DISTANCE_MIN = 2006,   // cm: shortest throw for the image width
  PROJ_DISTANCE_MAX = 2007,   // cm: longest throw for the image width
  PROJ_THROW_RATIO = 2008,
  PROJ_SHIFT_X = 2009,        // image widths, stored convention
  PROJ_SHIFT_Y = 2010,
  PROJ_USE_THROW_FORMULAS = 2012,
  PROJ_BANKING = 2013,        // radians
  PROJ_FREE_TARGET = 2014,    // the projector aims by its own rotation, not at the aim point
  PROJ_CALC_BLOCK = 2015,     // calculation-block gadget data
  PROJ_TR_SCALE = 2017,       // throw-ratio scale gadget data
  PROJ_TR_SCALE_GROUP = 2018, // description group added around the scale
  PROJ_PIXEL_SHIFT = 2019,
  PROJ_WIDTH_TEXT = 2102,         // read-out: "%.2f m"
  PROJ_DISTANCE_TEXT = 2103,      // read-out: "%.2f m"
  PROJ_PIXEL_SIZE_TEXT = 2104,    // read-out: "%.2f mm"
  PROJ_ILLUMINANCE_TEXT = 2105,   // read-out: "%.0f lux"
  PROJ_WIDTH_COPY = 3001,
  PROJ_IMAGE_HEIGHT = 3002,       // cm: aspect times the image width (written by the optics)
  PROJ_FEASIBILITY_TEXT = 3003,   // "Feasible", "Out of range", "Unknown"

  // Display switches, as the viewport drawing reads them
  PROJ_DISPLAY_GROUP = 4000,  // description group: the "Display" tab
  PROJ_SHOW_BEAM = 4001,
  PROJ_SHOW_HANDLE_ICONS = 4002,      // aim-point and screen-width handle icons
  PROJ_IMAGE_CIRCLE = 4003,           // image-circle overlay
  PROJ_OVERLAY_DECORATION = 4004,     // overlay frame, name band and icon row
  PROJ_SHOW_THROW_RANGE = 4005,       // throw-range preview and throw-ratio gauge
  PROJ_SHOW_IMAGE_PLANE = 4006,
  PROJ_LENS_FIXED = 4007,             // lens fixed by the user: no automatic lens choice
  PROJ_DRAW_UNSELECTED = 4008,
  PROJ_SHOW_BANKING_RING = 4009,      // drawn only while the aim point is followed (2014 off)
  PROJ_COLOUR = 4010,
  PROJ_SHOW_SLIDE = 4011,             // slide image shown; the beam faces take its colour
  PROJ_SLIDE_FILE = 4012,
  PROJ_DISPLAY_SUMMARY = 4020,        // description text "n of 16 drawn"
  PROJ_DISPLAY_SHOW_ALL = 4021,       // button "Show all" / "Hide all"
  PROJ_DISPLAY_RESET = 4022,          // button

  // Custom projector
  PROJ_RES_X = 5001,
  PROJ_RES_Y = 5002,
  PROJ_LUMENS = 5003,
  PROJ_TR_MIN = 5004,
  PROJ_TR_MAX = 5005,
  PROJ_OPEN_CONFIG = 5010,       // button
  PROJ_CUSTOM_FIELD_MASK = 5011,
  PROJ_SLIDE_INTENSITY = 5013,
  PROJ_BODY_WIDTH = 5102,  // cm
  PROJ_BODY_HEIGHT = 5103,
  PROJ_BODY_DEPTH = 5104,
  PROJ_CUSTOM_GROUP = 5200,  // description group of the custom lens fields
  PROJ_LENS_TYPE = 5201,   // 0 straight, 1 bent 90 degrees, 2 bent 180 degrees
  PROJ_LENS_DIAMETER = 5202,
  PROJ_LENS_L1 = 5203,     // protrusion of a straight lens
  PROJ_LENS_OFFSET_X = 5204,
  PROJ_LENS_OFFSET_Y = 5205,
  PROJ_SHIFT_UP_MAX = 5206,
  PROJ_SHIFT_DOWN_MAX = 5207,
  PROJ_SHIFT_LEFT_MAX = 5208,
  PROJ_SHIFT_RIGHT_MAX = 5209,
  PROJ_LENS_L2 = 5211,
  PROJ_LENS_L3 = 5212,
  PROJ_LENS_ROTATION = 5213,  // degrees
  // Stored: markers of the old custom shift convention, removed by its migration.
  // Shown: the "Shift H" / "Shift V" percentage fields of a custom projector, never stored.
  PROJ_SHIFT_H_PERCENT = 5214,
  PROJ_SHIFT_V_PERCENT = 5215,
  PROJ_CUSTOM_FRAME = 5301,
  PROJ_FRAME_WIDTH = 5302,
  PROJ_FRAME_HEIGHT = 5303,   // also the custom frame's stack height
  PROJ_FRAME_DEPTH = 5304,
  PROJ_FRAME_BAR = 5305,
  PROJ_PRESET_SAVE = 5500,    // button
  PROJ_PRESET_LOAD = 5501,    // button

  // Database information texts (6010-6053) and the information-sheet data
  PROJ_INFO_GROUP = 6000,  // description group: the information tab
  PROJ_INFO_SHEET = 6100,

  // Stacking
  PROJ_STACK_ROWS = 7001,
  PROJ_STACK_PICTURE_ROW = 7002,  // older documents only
  PROJ_STACK_SPACING = 7004,
  PROJ_STACK_ON = 7007,
  PROJ_STACK_DRAWING = 7008,
  PROJ_STACK_COLUMNS = 7009,
  PROJ_STACK_TEXT_ARRANGEMENT = 7010,  // the stacking tab's read-out sentences
  PROJ_STACK_TEXT_LIGHT = 7011,
  PROJ_STACK_TEXT_WEIGHT = 7012,
  PROJ_STACK_GAP = 7013,
  PROJ_STACK_MACHINE_TEXT_FIRST = 7020,  // 7020-7027: one line per machine
  PROJ_STACK_MACHINE_TEXT_LAST = 7027,
  PROJ_FRAME_CHOICE = 7030,  // FRAME_CHOICE_*
  PROJ_STACK_TEXT_FRAME = 7031,

  // Panel, manager and scene hook
  PROJ_SHOW_LENS_L2 = 9001,        // visibility switches set by the configuration panel
  PROJ_SHOW_LENS_L3 = 9002,
  PROJ_SHOW_LENS_ROTATION = 9003,
  PROJ_SHOW_SPEC_TAB = 9004,
  PROJ_SLIDE_MATERIAL = 9010,
  PROJ_LENS_ON_MATERIAL = 9011,
  PROJ_LIGHT_ORDER = 9020,
  PROJ_HOLDS_LIGHT = 9021,
  PROJ_CASING_WORN = 9040,
  PROJ_CASING_WORN_SIZE = 9041,    // (width, height, depth)
  PROJ_CASING_WORN_LENS = 9042,    // (lens offset x, lens offset y, lens diameter)
  PROJ_CASING_WORN_TINT = 9043,
  PROJ_FRAME_FITTED = 9044,        // body size the custom frame was last fitted to

  // Computed state
  PROJ_OUT_RES_X = 60010,
  PROJ_OUT_RES_Y = 60011,
  PROJ_DB_OFFSET_X = 60012,
  PROJ_DB_OFFSET_Y = 60013,
  PROJ_MEASURED_DISTANCE = 60014,  // lens to aim point
  PROJ_REMEMBERED_WIDTH = 60015,
  PROJ_BEAM_ORIGIN = 60016,
  PROJ_AIM_POINT_AT_BUILD = 60017,
  PROJ_AIM_POINT_AT_BUILD_VALID = 60018,
  PROJ_RIG_HOLDS_PICTURE = 60019,
  PROJ_AIM_UP_SIDE = 60022,
  PROJ_AIM_UP_FLIPPED = 60023,
  PROJ_AIM_UP_ANGLE = 60024,
  PROJ_STACK_ORIGIN = 60025,
  PROJ_GAP_CLAMPED = 60026,
  PROJ_SHADOW_CLEARANCE = 60027,

  // Elements of the projector's page that hold no value of their own: the groups and
  // texts its description shows and hides.
  PROJ_LENS_CHOICE_TEXT = 1007,        // "Lens choice"
  PROJ_ALWAYS_HIDDEN = 1008,           // hidden on every page; the resource has no element under it
  PROJ_FIXED_LENS_TEXT = 1009,         // "Fixed lens covers the throw"
  PROJ_CATALOGUE_GROUP = 1100,         // "Catalogue projector"
  PROJ_CATALOGUE_LENS_GROUP = 2000,    // "Catalogue lens"
  PROJ_LENS_SHIFT_GROUP = 2011,        // "Lens shift"
  PROJ_TR_SCALE_PARENT = 2016,         // "Throw ratio scale": a catalogue projector's scale group goes under it
  PROJ_PIXEL_SHIFT_TEXT = 2020,        // "Pixel shift"
  PROJ_PIXEL_SHIFT_OUTPUT_TEXT = 2021, // "Pixel shift output"
  PROJ_THROW_GROUP = 3000,             // "Throw"
  PROJ_CUSTOM_PROJECTOR_GROUP = 5006,  // "Custom projector"
  PROJ_BODY_GROUP = 5100,              // "Body": body width, height and depth
  PROJ_MATRIX_LIGHT_GROUP = 5110,      // "Matrix and light": resolution and lumens
  PROJ_LENS_LENGTHS_GROUP = 5210,      // "Lens lengths"
  PROJ_PRESET_TEXT = 5800,             // "Preset"
  PROJ_PRESET_FILE_TEXT = 5801,        // "Preset file"
  PROJ_STACK_FRAME_GROUP = 7032,       // "Custom frame" of the stacking tab

  // The test-card section: parameter n of the slide's Test Pattern shader shows on the
  // projector's page as PROJ_TEST_CARD_OFFSET + n, from PROJ_TEST_CARD_FIRST to
  // PROJ_TEST_CARD_LAST. Nothing of it is stored in the projector.
  PROJ_TEST_CARD_OFFSET = 41000,
  PROJ_TEST_CARD_FIRST = 41900,
  PROJ_TEST_CARD_LAST = 42300,

  // Saved positions: a sub-container and its entries.
  PROJ_SAVED_POSITIONS = 1068537,
  SAVED_OBJECT_POSITION = 1000,  // where the object goes back: the lens pin when set, else its position
  SAVED_AIM_POINT = 1001,
  SAVED_LAST_HANDLE = 1002,
  SAVED_LENS_PIN = 1003,         // removed when there is none

  // Written on what the generator creates.
  STACK_UNIT_ROW = 60020,
  STACK_UNIT_COLUMN = 60021,
  STACK_MAP_CAMERA_KEY = 9030,
};

// The projector's id of a test-card parameter of its slide's shader.
constexpr Int32 TestCardParameter(Int32 shaderParameter) { return PROJ_TEST_CARD_OFFSET + shaderParameter; }

// Messages the projector answers around a handle drag.
enum : Int32 {
  MSG_PROJECTOR_HANDLE_PREPARE = 1021543,  // before a handle interaction
  MSG_PROJECTOR_HANDLE_DRAG_END = 32,      // a drag ended (the host's message)
};

} // namespace cinema
