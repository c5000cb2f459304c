// "Frame": the cage of a rigging frame, twelve square bars with bevelled edges joined at
// the eight corners by identical corner joints, centred on the object's origin.
#pragma once

#include <cinema/cinema.h>

#include <array>

namespace cinema {

// A corner template point: its insets from the box's outer faces along x, y and z, in
// bar thicknesses. 3.5 marks the inner end of an arm.
struct CornerInset {
  Float x, y, z;
};

struct CornerLoop {
  Int32 axis;
  std::array<Int32, 8> points;
};

// A triangle repeats its third index.
using CornerFace = std::array<Int32, 4>;

inline constexpr Float kArmEnd = 3.5;

inline constexpr std::array<CornerInset, 42> kCornerU = {{
    {3.5, 0.892, 0},     {3.5, 1, 0.108},     {3.5, 0, 0.108},     {3.5, 0.108, 0},     {3.5, 0.108, 1},
    {3.5, 0, 0.892},     {3.5, 1, 0.892},     {3.5, 0.892, 1},     {0.108, 1, 3.5},     {0, 0.892, 3.5},
    {0, 0.108, 3.5},     {0.108, 0, 3.5},     {1, 0.892, 3.5},     {0.892, 1, 3.5},     {0.892, 0, 3.5},
    {1, 0.108, 3.5},     {0, 0.108, 0.108},   {0.108, 0.108, 0},   {0.108, 0, 0.108},   {0, 0.892, 0.108},
    {0.892, 1, 1},       {1, 1, 0.892},       {1, 0.892, 1},       {0, 3.5, 0.108},     {0.108, 3.5, 0},
    {0, 0.108, 0.892},   {0.108, 0, 0.892},   {0.892, 3.5, 0},     {1, 3.5, 0.108},     {0.108, 1, 1},
    {0.892, 0.108, 0},   {0, 0.892, 0.892},   {0.108, 0.892, 0},   {1, 3.5, 0.892},     {0.892, 3.5, 1},
    {0.892, 0, 0.108},   {0.892, 0, 0.892},   {0.892, 0.892, 0},   {1, 0.108, 1},       {0.108, 3.5, 1},
    {0, 3.5, 0.892},     {1, 1, 0.108},
}};

inline constexpr std::array<CornerFace, 32> kCornerFaces = {{
    {32, 37, 27, 24}, {41, 21, 33, 28}, {20, 29, 39, 34}, {31, 19, 23, 40}, {37, 32, 17, 30}, {26, 36, 35, 18},
    {35, 36, 5, 2},   {22, 12, 13, 20}, {21, 41, 1, 6},   {22, 38, 15, 12}, {19, 31, 25, 16}, {25, 31, 9, 10},
    {29, 20, 13, 8},  {11, 14, 36, 26}, {37, 30, 3, 0},   {15, 38, 36, 14}, {38, 22, 7, 4},   {21, 6, 7, 22},
    {20, 21, 22, 22}, {9, 31, 29, 8},   {16, 25, 26, 18}, {25, 10, 11, 26}, {18, 17, 16, 16}, {27, 37, 41, 28},
    {32, 24, 23, 19}, {33, 21, 20, 34}, {39, 29, 31, 40}, {30, 17, 18, 35}, {5, 36, 38, 4},   {35, 2, 3, 30},
    {17, 32, 19, 16}, {1, 41, 37, 0},
}};

inline constexpr std::array<CornerLoop, 3> kCornerLoops = {{
    {0, {5, 2, 3, 0, 1, 6, 7, 4}},
    {1, {27, 24, 23, 40, 39, 34, 33, 28}},
    {2, {12, 13, 8, 9, 10, 11, 14, 15}},
}};

// Holds no state: everything lives in the object's container.
class Frame : public ObjectData {
public:
  enum : Int32 { FRAME_WIDTH = 2000, FRAME_HEIGHT = 2001, FRAME_DEPTH = 2002, FRAME_THICKNESS = 2003 };

  static NodeData* Alloc();

  Bool Init(GeListNode* node, Bool isCloneInit) override;
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override;
};

Bool RegisterFrame();

} // namespace cinema
