// A scene snapshot built in code that exercises every table: database and
// custom projectors, missing figures, two rigs, groups that differ in case,
// inactive and lamp-off projectors, accents in names.
#pragma once

#include <string>

#include "report/report_model.h"

namespace cinema::testing {

// Copies the key, label and resolution out of p, so call it only once those are set. A later
// change to the projector does not reach the choice, which must then be built again.
inline RbCameraChoice ProjectorChoice(RbProjectorInfo const& p) {
  return {p.key, "Camera: from " + p.label + " \u00b7 " + p.name, "From " + p.label, p.resX,
          p.resY};
}

// Sets neither the angles nor the range flags. They keep their defaults until the caller assigns
// them.
inline RbStackUnit Unit(int index, int row, int column, double offX, double offY,
                        maxon::Vec3 pos, double shiftX, double shiftY) {
  RbStackUnit u;
  u.index = index;
  u.row = row;
  u.column = column;
  u.offsetX = offX;
  u.offsetY = offY;
  u.position = pos;
  u.shiftX = shiftX;
  u.shiftY = shiftY;
  return u;
}

inline std::string Key(int n) {
  // Fifteen zeros plus at least one digit give 16 characters or more, so the substr below cannot
  // start before the string. The digits are decimal: 7 gives fifteen zeros and "7", 12 gives
  // fourteen zeros and "12".
  std::string hex = "000000000000000" + std::to_string(n);
  return "proj:" + hex.substr(hex.size() - 16);
}

// Fields left unassigned keep their defaults, which is how missing figures enter the tables. Tests
// pick projectors by position, so add new ones at the end.
inline RbSceneData RichScene() {
  RbSceneData scene;
  scene.documentName = "hall.c4d";
  scene.databaseVersion = "2.4.1";

  RbProjectorInfo p1;
  p1.name = "Facade left";
  p1.brand = "Lumetra";
  p1.model = "HX-20K";
  p1.lens = "Zoom Lens";
  p1.lumens = 20000;
  p1.powerW = 1500;
  p1.resX = 3840;
  p1.resY = 2400;
  p1.throwMin = 0.75;
  p1.throwMax = 0.95;
  p1.group = "Facade";
  p1.position = {1250, 300, -75};
  p1.hpb = {90, -12.34, 0};
  p1.throwCm = 800;
  p1.widthCm = 400;
  p1.heightCm = 225;
  // Rounds to 812, while the 812.6 of p4 rounds to 813.
  p1.lux = 812.3;
  p1.rigShiftX = 12.5;
  p1.rigShiftY = -3.256;

  RbProjectorInfo p2;
  p2.name = "Tower";
  p2.brand = "Lumetra";
  p2.model = "Caf\u00e9 S\u00e9rie";
  p2.lumens = 7000;
  p2.powerW = 0;
  p2.resX = 1920;
  p2.resY = 1200;
  p2.throwMin = 2.0;
  // Differs from throwMin by 0.003, so both ends agree once rounded to two decimals.
  p2.throwMax = 2.003;
  p2.group = "Tower";
  p2.hpb = {180, 0, 0};
  p2.widthCm = 300;
  p2.heightCm = 169;
  p2.lux = 500;

  RbProjectorInfo p3;
  p3.name = "Floor";
  p3.custom = true;
  p3.model = "Custom projector";
  p3.lumens = 5000;
  p3.resX = 1920;
  p3.resY = 1080;
  p3.position = {-50, 1234.56, 0};
  p3.throwCm = 1500;
  p3.emits = false;

  RbProjectorInfo p4;
  p4.name = "Facade right";
  p4.brand = "Lumetra";
  p4.model = "HX-12K";
  p4.lens = "Std Lens";
  p4.lumens = 12000;
  p4.powerW = 450;
  p4.rows = 2;
  p4.columns = 2;
  p4.resX = 3840;
  p4.resY = 2160;
  p4.throwMin = 1.2;
  p4.throwMax = 1.8;
  p4.group = "Facade";
  p4.position = {-800, 450, 1000};
  p4.hpb = {-90, 0, 0};
  p4.throwCm = 1200;
  p4.widthCm = 600;
  p4.heightCm = 340;
  p4.lux = 812.6;
  p4.rigShiftY = 25;
  p4.rigCircleValid = true;
  // Index runs row by row: row * columns + column, so row 1, column 0 is 1 * 2 + 0 = 2.
  p4.units = {Unit(0, 0, 0, -160, 25, {-960, 470, 1000}, 10, 5),
              Unit(1, 0, 1, 160, 25, {-640, 470, 1000}, -10, 5),
              Unit(2, 1, 0, -160, -25, {-960, 425, 1000}, 10, -5),
              Unit(3, 1, 1, 160, -25, {-640, 425, 1000}, -10, -7.5)};
  // Unit() leaves hpb alone, so this must follow both the list above and the assignment of p4.hpb.
  for (RbStackUnit& u : p4.units) u.hpb = p4.hpb;
  // The only unit in the scene with these flags set.
  p4.units[3].shortY = true;
  p4.units[3].fallsShort = true;
  p4.units[3].shortfallCm = 2.5;

  RbProjectorInfo p5;
  p5.name = "Spare";
  p5.brand = "Lumetra";
  p5.resY = 1080;
  p5.active = false;
  p5.emits = false;

  RbProjectorInfo p6;
  p6.name = "Clock";
  p6.lumens = 0;
  p6.powerW = 300;
  p6.rows = 1;
  p6.columns = 3;
  p6.resX = 1920;
  p6.resY = 1200;
  p6.lens = "Wide";
  // Differs from the group of p1 and p4 only in case.
  p6.group = "facade";
  p6.widthCm = 500;
  // 500 * 9 / 16, a 16:9 picture although the resolution is 16:10.
  p6.heightCm = 281.25;
  p6.lux = 501;
  p6.rigConverges = false;
  p6.units = {Unit(0, 0, 0, -300, 0, {-300, 0, 0}, 20, 0), Unit(1, 0, 1, 0, 0, {0, 0, 0}, 0, 0),
              Unit(2, 0, 2, 300, 0, {300, 0, 0}, -20, 0)};

  scene.projectors = {p1, p2, p3, p4, p5, p6};
  // The vector holds copies, so labels and keys go to its elements and not to p1 to p6. The first
  // gets "P1" and Key(1).
  for (std::size_t i = 0; i < scene.projectors.size(); ++i) {
    scene.projectors[i].label = "P" + std::to_string(i + 1);
    scene.projectors[i].key = Key(static_cast<int>(i + 1));
  }
  scene.cameras = {{"top", "Camera: top view", "Top view", 0, 0},
                   {"view", "Camera: current viewport", "Viewport", 0, 0},
                   {"cam:00000000000000a1", "Camera: Audience", "Audience", 0, 0},
                   {"cam:00000000000000a2", "Camera: Stage", "Stage", 0, 0}};
  // Has to come after the loop that fills label and key, or the choices would carry empty ones.
  for (RbProjectorInfo const& p : scene.projectors) scene.cameras.push_back(ProjectorChoice(p));
  return scene;
}

// A snapshot of n plain projectors with their camera choices.
inline RbSceneData PlainScene(int n) {
  RbSceneData scene;
  scene.cameras = {{"top", "Camera: top view", "Top view", 0, 0},
                   {"view", "Camera: current viewport", "Viewport", 0, 0}};
  // With n at 0 no projector is added and just the two fixed cameras remain.
  for (int i = 0; i < n; ++i) {
    RbProjectorInfo p;
    p.label = "P" + std::to_string(i + 1);
    p.name = "Projector " + std::to_string(i + 1);
    p.key = Key(i + 1);
    p.brand = "Lumetra";
    p.model = "HX-10K";
    p.lumens = 10000;
    p.powerW = 800;
    p.resX = 1920;
    p.resY = 1200;
    p.widthCm = 500;
    // 500 / 312.5 = 1.6, the same shape as 1920 x 1200.
    p.heightCm = 312.5;
    p.lux = 640;
    scene.projectors.push_back(p);
  }
  // Projector i lands at cameras[i + 2], behind the two fixed views; a test replaces cameras[2]
  // relying on this.
  for (RbProjectorInfo const& p : scene.projectors) scene.cameras.push_back(ProjectorChoice(p));
  return scene;
}

}  // namespace cinema::testing
