// Code below the projector node that needs a projector's catalogue records (the slide
// card, the material pass) asks the object for them by message: the node answers with its
// cached snapshot, so nothing below it names the node.
#pragma once

#include "ground/plugin_ids.h"

#include <cinema/cinema.h>

#include <memory>

namespace cinema {

struct DbRuntimeData;

// data: a ProjectorRecordsQuery the projector fills.
enum : Int32 { MSG_PROJECTOR_RECORDS = ID_PROJECTOR_GENERATOR };

struct ProjectorRecordsQuery {
  std::shared_ptr<const DbRuntimeData> records;  // null for a custom projector or without a catalogue
};

// The records the projector holds for its container (reloaded when they are out of date);
// null for any other object.
inline std::shared_ptr<const DbRuntimeData> ProjectorRecordsOf(BaseObject* projector) {
  ProjectorRecordsQuery query;
  if (projector && projector->GetType() == ID_PROJECTOR_GENERATOR) projector->Message(MSG_PROJECTOR_RECORDS, &query);
  return query.records;
}

} // namespace cinema
