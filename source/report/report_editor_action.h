// The editor's vocabulary: what a click on a recorded hit asks for, the two views, what
// a drag moves, and the names by which the self-test and the tests find a hit.
#pragma once

#include <optional>
#include <string_view>

#include "report/report_model.h"

namespace cinema::report {

enum class EditorAction : int {
  None = 0,
  Demo,
  Reload,
  RenderAll,
  ExportPdf,
  SectionUp,
  SectionDown,
  SectionRemove,
  BlockRemove,
  AddText,
  AddRender,
  AddTable,
  AddAllVps,
  RenderBlock,
  Layout,
  Pattern,
  AllPattern,
  Quality,
  Ratio,
  Camera,
  VpColumns,
  Source,
  Solo,
  AllSolo,
  ModeEdit,
  ModePages,
  SectionBreak,
  BlockSelect,
  BlockUp,
  BlockDown,
  HeaderAdd,
  HeaderRemove,
  AddSection,  // the hit's option: 1 at the top, 2 on a new page
  ExpandStacks,
  FlagRange,
};

// The view the editor shows.
enum class EditorMode : int { Sheet = 0, Pages = 1 };

// What a held mouse button moves.
enum class EditorDrag : int { None = 0, TextSelection, SheetThumb, PagesThumb };

// One named target of the editor: an action (with an option, or -1 for any), or, where
// field is not 0, the text field of that number.
struct ActionTarget {
  std::string_view name;
  EditorAction action;
  int field;
  int option;
};

inline constexpr ActionTarget kNames[] = {
    {"demo", EditorAction::Demo, 0, -1},
    {"reload", EditorAction::Reload, 0, -1},
    {"render_all", EditorAction::RenderAll, 0, -1},
    {"export", EditorAction::ExportPdf, 0, -1},
    {"sec_up", EditorAction::SectionUp, 0, -1},
    {"sec_down", EditorAction::SectionDown, 0, -1},
    {"sec_remove", EditorAction::SectionRemove, 0, -1},
    {"blk_remove", EditorAction::BlockRemove, 0, -1},
    {"add_text", EditorAction::AddText, 0, -1},
    {"add_render", EditorAction::AddRender, 0, -1},
    {"add_table", EditorAction::AddTable, 0, -1},
    {"add_allvps", EditorAction::AddAllVps, 0, -1},
    {"render_block", EditorAction::RenderBlock, 0, -1},
    {"layout", EditorAction::Layout, 0, -1},
    {"pattern", EditorAction::Pattern, 0, -1},
    {"allpattern", EditorAction::AllPattern, 0, -1},
    {"quality", EditorAction::Quality, 0, -1},
    {"ratio", EditorAction::Ratio, 0, -1},
    {"camera", EditorAction::Camera, 0, -1},
    {"vpcols", EditorAction::VpColumns, 0, -1},
    {"source", EditorAction::Source, 0, -1},
    {"solo", EditorAction::Solo, 0, -1},
    {"allsolo", EditorAction::AllSolo, 0, -1},
    {"expandstacks", EditorAction::ExpandStacks, 0, -1},
    {"flagrange", EditorAction::FlagRange, 0, -1},
    {"mode_edit", EditorAction::ModeEdit, 0, -1},
    {"mode_pages", EditorAction::ModePages, 0, -1},
    {"add_section_top", EditorAction::AddSection, 0, 1},
    {"add_section_end", EditorAction::AddSection, 0, 0},
    {"add_page_top", EditorAction::AddSection, 0, 3},
    {"add_page_end", EditorAction::AddSection, 0, 2},
    {"sec_break", EditorAction::SectionBreak, 0, -1},
    {"blk_select", EditorAction::BlockSelect, 0, -1},
    {"blk_up", EditorAction::BlockUp, 0, -1},
    {"blk_down", EditorAction::BlockDown, 0, -1},
    {"header_add", EditorAction::HeaderAdd, 0, -1},
    {"header_remove", EditorAction::HeaderRemove, 0, -1},
    {"field_title", EditorAction::None, 1, -1},
    {"field_place", EditorAction::None, 2, -1},
    {"field_summary", EditorAction::None, 6, -1},
    {"field_section_title", EditorAction::None, 7, -1},
    {"field_block_text", EditorAction::None, 8, -1},
    {"field_block_caption", EditorAction::None, 9, -1},
};

// The row of a name, or null.
inline const ActionTarget* FindTarget(std::string_view name) {
  for (ActionTarget const& row : kNames)
    if (row.name == name) return &row;
  return nullptr;
}

// The type of block an insert button adds; none for any other action.
inline std::optional<RbBlockType> AddedBlockType(EditorAction action) {
  switch (action) {
    case EditorAction::AddText: return RbBlockType::Text;
    case EditorAction::AddRender: return RbBlockType::RenderFrames;
    case EditorAction::AddTable: return RbBlockType::Table;
    case EditorAction::AddAllVps: return RbBlockType::AllVps;
    default: return std::nullopt;
  }
}

}  // namespace cinema::report
