// Per-projector switches (9100..9107) and the document's group list (9200 in the scene
// hook's container). No state of its own: everything lives in the projectors' containers
// and the hook's. Writers run on the main thread; solo reconciliation asked for on another
// thread is handed to the main thread.
#pragma once

#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

enum : Int32 {
  BW_SWITCH_ACTIVE = 9100,
  BW_SWITCH_LAMP = 9101,
  BW_SWITCH_SLIDE = 9102,
  BW_SLIDE_OFF_COLOUR = 9103,
  BW_SWITCH_LOCKED = 9104,
  BW_SWITCH_SOLO = 9105,
  BW_GROUP_NAME = 9106,
  BW_MUTED_BY_SOLO = 9107,
  BW_GROUP_LIST = 9200,
};

// Flat colour shown while the slide is off.
inline constexpr Vector BW_SLIDE_OFF_DEFAULT{0.769, 0.275, 0.184};

struct BwSwitches {
  bool active = true;
  bool lamp = true;
  bool slide = true;
  bool locked = false;
  bool solo = false;
  bool mutedBySolo = false;
  double colour[3] = {BW_SLIDE_OFF_DEFAULT.x, BW_SLIDE_OFF_DEFAULT.y, BW_SLIDE_OFF_DEFAULT.z};
  std::string group;         // UTF-8
  double screenWidth = 0.0;  // cm
  double banking = 0.0;      // radians
  bool freeTarget = false;
};

struct BwGroup {
  std::string name;  // UTF-8
  bool collapsed = false;
};

BwSwitches BwReadSwitches(const BaseObject* op);
// Whether the projector gives light: its generator on, active, its lamp on and no other
// projector's solo muting it.
bool BwProjectorEmits(const BaseObject* op);
// Why it gives none, in a designer's words ("generator off", "switched off", "lamp off",
// "muted by another projector's solo"); null while it gives light.
const char* BwDarkReason(const BaseObject* op);
bool BwProjectorIsActive(const BaseObject* op);

void BwSetSwitch(BaseObject* op, int id, bool value);
void BwSetReal(BaseObject* op, int id, double value);
void BwSetColor(BaseObject* op, const Vector& colour);
void BwSetGroup(BaseObject* op, const std::string& group);

// Every Custom Projector of the document, depth first, each before its children.
std::vector<BaseObject*> BwCollectProjectors(BaseDocument* doc);

// Brings 9107 in line with the solo switches; true when a projector changed. Off the main
// thread the work is posted to it (once at a time) and the answer is false.
bool BwReconcileSolo(BaseDocument* doc);
bool BwReconcileSolo(const std::vector<BaseObject*>& projectors);

std::vector<BwGroup> BwReadGroups(BaseDocument* doc);
void BwWriteGroups(BaseDocument* doc, const std::vector<BwGroup>& groups);
std::string BwUniqueGroupName(BaseDocument* doc, const std::string& base);

} // namespace cinema
