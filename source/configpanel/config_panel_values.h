// What the Projector Configuration panel edits: the two snapshots (what it shows and what
// the projector held when last read or written), the field tables that tie each widget to
// a projector parameter, the eye tables of the visibility mask, and the rules that read a
// projector into a snapshot and write a snapshot back. Main thread only.
#pragma once

#include "settings/projector_params.h"

#include <cinema/cinema.h>

#include <array>
#include <map>

namespace cinema {

// One field of the panel: kind 1 integer, 2 float, 3 boolean.
struct PanelWidgetRow {
  Int32 kind;
  Int32 widget;
  Int32 param;
  double floatDefault;
  Int32 intDefault;
  bool boolDefault;
};
enum : Int32 { PANEL_KIND_INT = 1, PANEL_KIND_FLOAT = 2, PANEL_KIND_BOOL = 3 };

// Gadget ids (and snapshot keys) of the panel.
enum : Int32 {
  CFG_TYPE = 1000,
  CFG_CUSTOM_SCROLL = 1002,
  CFG_CUSTOM_GROUP = 1003,
  CFG_HEADER = 1004,
  CFG_SPEC_CARD = 1005,
  CFG_MODEL_LIST = 1006,
  CFG_GLOBAL_EYE = 1007,
  CFG_DB_GROUP = 1008,
  CFG_SERIES_LIST = 1009,
  CFG_BRAND = 1010,
  CFG_MODEL = 1011,  // snapshot key only: the model is picked in a list
  CFG_LISTS_GROUP = 1012,
  CFG_BRAND_LABEL = 1013,
  CFG_TYPE_ROWS = 1014,
  CFG_CONTENT = 1015,
  CFG_OPTICS_TYPE = 1131,
  CFG_FRAME_ON = 1151,
  CFG_APPLY = 1200,
  CFG_CLOSE = 1201,
  CFG_FIRST_EYE_GADGET = 6000,
};

// Eye ids: a row of kPanelEyeRows, a group master, or the global master.
enum : Int32 {
  EYE_GROUP_BODY = 2001,
  EYE_GROUP_MATRIX = 2002,
  EYE_GROUP_OPTICS = 2003,
  EYE_GROUP_FRAME = 2004,
  EYE_GLOBAL = 2020,
};

inline constexpr std::array<PanelWidgetRow, 25> kCustomWidgets{{
    {2, 1112, PROJ_BODY_WIDTH, 30, 0, false},
    {2, 1113, PROJ_BODY_HEIGHT, 20, 0, false},
    {2, 1114, PROJ_BODY_DEPTH, 50, 0, false},
    {1, 1121, PROJ_RES_X, 0, 1920, false},
    {1, 1122, PROJ_RES_Y, 0, 1080, false},
    {2, 1123, PROJ_LUMENS, 5000, 0, false},
    {1, 1131, PROJ_LENS_TYPE, 0, 0, false},
    {2, 1132, PROJ_LENS_DIAMETER, 16, 0, false},
    {2, 1133, PROJ_LENS_L1, 15, 0, false},
    {2, 1143, PROJ_LENS_L2, 10, 0, false},
    {2, 1144, PROJ_LENS_L3, 10, 0, false},
    {2, 1145, PROJ_LENS_ROTATION, 0, 0, false},
    {2, 1134, PROJ_LENS_OFFSET_X, 0, 0, false},
    {2, 1135, PROJ_LENS_OFFSET_Y, 0, 0, false},
    {2, 1136, PROJ_SHIFT_UP_MAX, 1, 0, false},
    {2, 1137, PROJ_SHIFT_DOWN_MAX, 1, 0, false},
    {2, 1138, PROJ_SHIFT_LEFT_MAX, 0.5, 0, false},
    {2, 1139, PROJ_SHIFT_RIGHT_MAX, 0.5, 0, false},
    {2, 1140, PROJ_TR_MIN, 0.8, 0, false},
    {2, 1141, PROJ_TR_MAX, 1.5, 0, false},
    {3, 1151, PROJ_CUSTOM_FRAME, 0, 0, false},
    {2, 1152, PROJ_FRAME_WIDTH, 36, 0, false},
    {2, 1153, PROJ_FRAME_HEIGHT, 24, 0, false},
    {2, 1154, PROJ_FRAME_DEPTH, 6, 0, false},
    {2, 1155, PROJ_FRAME_BAR, 3, 0, false},
}};

inline constexpr std::array<PanelWidgetRow, 2> kDbWidgets{{
    {1, CFG_BRAND, PROJ_BRAND_ID, 0, 0, false},
    {1, CFG_MODEL, PROJ_MODEL_ID, 0, 0, false},
}};

// One eye: its bit in the custom-field mask (PROJ_CUSTOM_FIELD_MASK), or the switch it is
// stored in (bit 0).
struct PanelEyeRow {
  Int32 eye;
  Int32 bit;
  Int32 switchParam;
  bool custom;  // belongs to the custom set; else to the database set
};

inline constexpr std::array<PanelEyeRow, 29> kEyeRows{{
    {1020, 1, 0, false},        {1021, 2, 0, false},        {1022, 4, 0, false},
    {1023, 0, PROJ_SHOW_SPEC_TAB, false},     {1301, 16, 0, true},        {1302, 32, 0, true},
    {1303, 64, 0, true},        {1304, 128, 0, true},       {1305, 256, 0, true},
    {1306, 512, 0, true},       {1307, 1024, 0, true},      {1308, 2048, 0, true},
    {1309, 4096, 0, true},      {1310, 8192, 0, true},      {1311, 16384, 0, true},
    {1312, 32768, 0, true},     {1313, 65536, 0, true},     {1314, 131072, 0, true},
    {1315, 262144, 0, true},    {1316, 524288, 0, true},    {1317, 1048576, 0, true},
    {1318, 2097152, 0, true},   {1319, 4194304, 0, true},   {1320, 8388608, 0, true},
    {1321, 16777216, 0, true},  {1322, 33554432, 0, true},  {1328, 0, PROJ_SHOW_LENS_L2, true},
    {1329, 0, PROJ_SHOW_LENS_L3, true},      {1330, 0, PROJ_SHOW_LENS_ROTATION, true},
}};

inline constexpr std::array<Int32, 3> kGrpChassisEyes{1301, 1302, 1303};
inline constexpr std::array<Int32, 3> kGrpMatriceEyes{1304, 1305, 1306};
inline constexpr std::array<Int32, 14> kGrpOptiqueEyes{1307, 1308, 1309, 1310, 1311, 1312, 1313,
                                                       1314, 1315, 1316, 1317, 1328, 1329, 1330};
inline constexpr std::array<Int32, 5> kGrpFrameEyes{1318, 1319, 1320, 1321, 1322};

// The eyes a group master covers (empty for another id).
struct EyeSpan {
  const Int32* first = nullptr;
  size_t count = 0;
  const Int32* begin() const { return first; }
  const Int32* end() const { return first + count; }
};
EyeSpan GroupEyes(Int32 groupId);

// Everything the panel edits, keyed by widget or eye id.
struct PanelSnapshot {
  std::map<Int32, double> floats;
  std::map<Int32, Int32> ints;
  std::map<Int32, bool> flags;

  // Absent entries give the row's default.
  double FloatOf(const PanelWidgetRow& row) const;
  Int32 IntOf(const PanelWidgetRow& row) const;
  bool FlagOf(const PanelWidgetRow& row) const;
  Int32 IntOf(Int32 key) const;  // 0 when absent
  bool EyeOf(Int32 eyeId) const;  // visible when absent
  bool operator==(const PanelSnapshot&) const = default;
};

// A maximum-shift value as the panel holds it: a fraction of the image half-size; a
// value above 10 was typed as a percentage, and a negative one means no shift.
double ConvertShiftLimit(double value);
bool IsShiftLimitWidget(Int32 widget);

// Whether a custom row is part of the content built for an optics type.
bool CustomRowShown(Int32 widget, Int32 opticsTypeOnShow);

// The custom-field mask the eyes give: the bits of every visible eye that has one.
Int32 EyeMask(const PanelSnapshot& s);

// Fills snapshot from a projector's container. Seeding from a projector writes keys and
// never removes any; with nothing bound (null) the snapshot starts afresh.
void SeedSnapshot(PanelSnapshot& s, const BaseContainer* bc);

// Writes the snapshot into a projector's container: custom values or brand and model,
// the eyes' mask and switches. Answers the source mode the container held before.
Int32 WriteSnapshot(const PanelSnapshot& s, bool custom, BaseContainer& bc);

} // namespace cinema
