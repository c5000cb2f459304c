// Records the host keeps of its console, configuration values and registrations; the
// test controls hand them out as they are.
#pragma once

#include <cinema/types.h>
#include <maxon/output.h>

#include <string>

namespace hostdetail {

struct ConsoleLine {
  maxon::OUTPUT kind;
  std::string text;
};

struct ConfigurationEntry {
  std::string name;
  bool defaultValue;
  int category;
  std::string help;
  bool value;
};

enum class PluginKind {
  OBJECT, TAG, COMMAND, TOOL, SHADER, SCENEHOOK, VIDEOPOST, DATATYPE, CUSTOMGUI, PREFERENCES,
  LIBRARY, DESCRIPTION, ICON,
};
struct Registration {
  int number;          // 1-based, counting every attempt
  PluginKind kind;
  cinema::Int32 id;
  std::string name;
  cinema::Int32 info;
  std::string description;  // description resource, or the help text of commands and tools
  cinema::Int32 priority;
  cinema::Int32 disklevel;
  bool hasIcon;
  bool accepted;
};

} // namespace hostdetail
