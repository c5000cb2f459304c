// The installation report's document model, its scene snapshot types, frame
// layouts and tables; its numbers are written by report_numbers.h. Plain values;
// called on the main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <maxon/apibase.h>

#include "report/report_numbers.h"

namespace cinema {

class BaseObject;

enum class RbBlockType : std::int32_t { Text = 0, RenderFrames = 1, Table = 2, AllVps = 3 };
enum class RbRatio : std::int32_t { FromProjector = 0, Ratio16x9 = 1, Ratio4x3 = 2, Panoramic = 3 };
enum class RbQuality : std::int32_t { Viewport = 0, Realistic = 1 };
enum class RbTableSource : std::int32_t {
  Inventory = 0, Placement = 1, Surfaces = 2, PowerBudget = 3, Rigs = 4
};
enum class RbLayout : std::int32_t {
  Single = 0, SideBySide = 1, LargeTwoSmall = 2, TwoSmallLarge = 3
};
// What the layout asks of the frame renderer for each frame.
enum class RbFrameState : std::int32_t { NoPicture = 0, Queued = 1, Ready = 2 };

struct RbMeta {
  std::string title;
  std::string place;
  std::string client;
  std::string dates;
  std::string version;
  std::string summary;

  bool operator==(RbMeta const&) const = default;
};

struct RbBlock {
  std::int32_t id = 0;
  RbBlockType type = RbBlockType::Text;
  std::string text;
  std::string caption;
  RbQuality quality = RbQuality::Viewport;
  RbRatio ratio = RbRatio::FromProjector;
  RbLayout layout = RbLayout::Single;
  std::vector<std::string> cameras;
  std::vector<bool> pattern;
  std::vector<bool> solo;
  std::int32_t vpColumns = 2;
  bool allPattern = true;
  bool allSolo = false;
  RbTableSource source = RbTableSource::Inventory;
  bool expandStacks = true;
  bool flagRange = true;

  bool operator==(RbBlock const&) const = default;
};

struct RbSection {
  std::int32_t id = 0;
  std::string title;
  std::vector<RbBlock> blocks;
  bool reserved = false;  // stored and copied; nothing reads it
  bool newPage = false;

  bool operator==(RbSection const&) const = default;
};

struct RbReport {
  RbMeta meta;
  std::vector<RbSection> sections;
  std::int32_t nextId = 1;  // shared by sections and blocks, never reused
  bool showHeader = true;

  bool operator==(RbReport const&) const = default;
};

// ---- scene snapshot (filled by the host side; built in code by tests) ----

struct RbStackUnit {
  std::int32_t index = 0;
  std::int32_t row = 0;
  std::int32_t column = 0;
  double offsetX = 0.0;  // cm from the rig centre
  double offsetY = 0.0;
  maxon::Vec3 position;  // scene centimetres
  double shiftX = 0.0;  // display percent
  double shiftY = 0.0;
  bool fallsShort = false;
  double shortfallCm = 0.0;
  maxon::Vec3 hpb;  // degrees
  bool shortX = false;
  bool shortY = false;
};

struct RbProjectorInfo {
  // The projector read, as its identity only: a snapshot never reads the scene again.
  const BaseObject* object = nullptr;
  std::string label;
  std::string name;
  std::string key;
  bool custom = false;
  std::string brand;
  std::string model;
  std::string lens;
  double lumens = -1.0;  // one machine; -1 when unknown
  std::int32_t rows = 1;
  std::int32_t columns = 1;
  std::int32_t resX = 0;
  std::int32_t resY = 0;
  double throwMin = 0.0;
  double throwMax = 0.0;
  double powerW = -1.0;  // one machine; -1 when unknown
  maxon::Vec3 position;  // scene centimetres
  bool hasTilt = false;
  double tiltDeg = 0.0;
  maxon::Vec3 hpb;  // degrees
  double throwCm = 0.0;
  double widthCm = 0.0;
  double heightCm = 0.0;
  double lux = 0.0;
  std::string group;
  // Where its picture lands, when a planning run surveyed it: the object most of it lands
  // on, empty for none.
  bool surveyed = false;
  std::string landsOn;
  // The planned figures the setup checks contradict: the throw (the picture lands nearer
  // or farther, or on nothing, or objects before its surface catch most of it), the
  // picture on its surface (off its throw, aslant, run off, split or shadowed, or no lens
  // of it makes it) and the lux on it (off its throw, aslant, mostly caught before its
  // surface, or no lens of it makes the picture). Where it lands
  // off its throw, the nearest and farthest it lands along the lens's axis (cm).
  bool throwContradicted = false;
  bool pictureContradicted = false;
  bool luxContradicted = false;
  double landsNearCm = 0.0;
  double landsFarCm = 0.0;
  // Objects before the surface that take most of the picture between them ("Panel A,
  // Panel B"), and that share of it (0 to 1); empty where the surface takes most.
  std::string caughtBy;
  double caughtShare = 0.0;
  bool active = true;
  bool emits = true;
  bool generator = true;
  std::string dark;  // "lamp off: gives no light"; empty while it gives light
  double rigShiftX = 0.0;
  double rigShiftY = 0.0;
  std::vector<RbStackUnit> units;
  bool rigConverges = true;
  bool rigCircleValid = false;
};

// The section a planning run adds for the setups that do not hold; the tables' notes send
// a reader there.
inline constexpr const char* kRbChecksTitle = "Setup checks";

struct RbCameraChoice {
  std::string key;
  std::string menu;
  std::string shortLabel;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct RbSceneData {
  std::string documentName;
  std::string databaseVersion;
  std::vector<RbProjectorInfo> projectors;
  std::vector<RbCameraChoice> cameras;

  const RbCameraChoice* FindCamera(std::string const& key) const;
};

// ---- model operations ----

RbBlock RbMakeBlock(RbReport& report, RbBlockType type, RbSceneData const& scene);
// A new section at the end of the report, and a new block at the end of a section; the
// references hold until the next section or block is added.
RbSection& RbAppendSection(RbReport& report, const char* title);
RbBlock& RbAppendBlock(RbReport& report, RbSection& section, RbBlockType type, RbSceneData const& scene);
const char* RbBlockTypeLabel(RbBlockType type);
const char* RbRatioLabel(RbRatio ratio);
const char* RbQualityLabel(RbQuality quality);
const char* RbTableSourceLabel(RbTableSource source);

// Gives every section and block a distinct positive id and raises nextId above
// them all; a report read from a document passes through it before use.
void RbRepairIds(RbReport& report);

RbReport RbDefaultReport(RbSceneData const& scene);
RbReport RbDemoReport(RbSceneData const& scene);
// The same with the day the version line names.
RbReport RbDemoReport(RbSceneData const& scene, std::tm const& today);

// ---- frame layouts ----

struct RbGridArea {
  std::int32_t rowStart = 1;
  std::int32_t colStart = 1;
  std::int32_t rowEnd = 3;
  std::int32_t colEnd = 7;
};

struct RbIconCell {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

struct RbLayoutDef {
  std::int32_t id = 0;
  const char* label = "";
  std::vector<RbGridArea> areas;
  std::vector<RbIconCell> icon;
};

std::vector<RbLayoutDef> const& RbLayouts();
const RbLayoutDef* RbLayoutOf(RbLayout id);
// Whether the block's frames are rendered (Render frames and All VPs view blocks).
bool RbIsFrameBlock(RbBlock const& block);
int RbBlockFrameCount(RbBlock const& block, RbSceneData const& scene);
std::string RbFrameCamera(RbBlock const& block, RbSceneData const& scene, int frame);
bool RbFramePattern(RbBlock const& block, RbSceneData const& scene, int frame);
bool RbFrameSolo(RbBlock const& block, RbSceneData const& scene, int frame);
double RbBlockAspect(RbBlock const& block, RbSceneData const& scene, std::string* note);

// ---- tables ----

enum class RbRowKind : std::int32_t { Cells = 0, Note = 1, Machine = 2 };

struct RbCell {
  std::string text;
  bool flagged = false;
};

struct RbTableRow {
  RbRowKind kind = RbRowKind::Cells;
  std::vector<RbCell> cells;
};

struct RbTable {
  std::vector<std::string> header;
  std::vector<double> widths;
  std::vector<RbTableRow> rows;
  std::string emptyText;

  void Add(std::vector<RbCell> cells);
  void AddNote(std::string text);
};

RbTable RbBuildTable(RbTableSource source, RbSceneData const& scene);

}  // namespace cinema
