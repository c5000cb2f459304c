// The Projector Builder (1070176): its parameter ids and the services the tests and the
// material clean-up use.
#pragma once

#include <cinema/cinema.h>

#include "records/procedural_casing.h"

#include <string>

namespace cinema {

// Lengths in centimetres.
enum : Int32 {
  BUILDER_PROJECTOR_NAME = 3001,
  BUILDER_BODY_WIDTH = 3002,
  BUILDER_BODY_HEIGHT = 3003,
  BUILDER_BODY_DEPTH = 3004,
  BUILDER_LENS_OFFSET_X = 3005,
  BUILDER_LENS_OFFSET_Y = 3006,
  BUILDER_SAVE_PROJECTOR = 3007,    // button
  BUILDER_PROJECTOR_RESULT = 3008,  // text of the last projector save
  BUILDER_LENS_NAME = 3101,
  BUILDER_LENS_TYPE = 3102,         // 0 straight, 1 bent 90 degrees, 2 bent 180 degrees
  BUILDER_LENS_DIAMETER = 3103,
  BUILDER_LENS_L1 = 3104,
  BUILDER_LENS_L2 = 3105,
  BUILDER_LENS_L3 = 3106,
  BUILDER_LENS_ROTATION = 3107,     // radians
  BUILDER_SAVE_LENS = 3108,         // button
  BUILDER_LENS_RESULT = 3109,       // text of the last lens save
  BUILDER_SAVE_FOLDER = 3210,
};

// The builder's casing as its container describes it, clamped.
ProceduralCasing ReadProjectorBuilderCasing(const BaseContainer& bc);
// The casing material a builder needs: false for anything but a builder with a container.
Bool ProjectorBuilderCasingMaterialName(const BaseObject* op, maxon::String& out);
// A preset's file name made from its name: characters no file system takes become "_",
// trailing dots and spaces and leading spaces go; empty when nothing is left.
std::string PresetFileStem(const std::string& name);
// Saves the projector preset (JSON and casing PNG) or the lens preset (JSON) into the save
// folder and reports the outcome to the user.
void ProjectorBuilderSavePreset(BaseObject* op, bool lens);

} // namespace cinema
