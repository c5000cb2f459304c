// Descriptions: the parameter layout of a node or a preferences page, read from the
// plug-in's resource files ("res/description/<name>.json"), and the description messages.
//
// A resource file is a JSON object {"name": text, "parameters": [...]}, each parameter an
// object with "id" (integer > 0), "type" (one of "real", "long", "bool", "gradient",
// "filename", "button", "string", "vector", "group", "custom"), "label" (text), and for numbers
// optionally "min", "max", "step" and "unit" ("percent", "meter", "degree" or "").
// Optional for every kind: "parent" (group id), "customgui" (a registered custom GUI id),
// "hidden" (bool); "datatype" (registered data type id) is required by "custom" and only
// allowed there; "cycle" (a "long" only) is a list of {"value": integer, "label": text}.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/gedata.h>

#include <string>
#include <vector>

namespace cinema {

// Message of a description button: data is a DescriptionCommand.
enum : Int32 { MSG_DESCRIPTION_COMMAND = 18 };
// Sent after the user set a parameter (not after a set by code): data is the DescID set.
enum : Int32 { MSG_DESCRIPTION_POSTSETPARAMETER = 19 };
// Host parameter of every node: its name.
enum : Int32 { ID_BASELIST_NAME = 900 };
// Keys of an element's settings container.
enum : Int32 {
  DESC_NAME = 1,
  DESC_SHORT_NAME = 2,
  DESC_STEP = 9,
  DESC_ANIMATE = 10,
  DESC_UNIT = 12,
  DESC_CYCLE = 14,
  DESC_HIDE = 15,
  DESC_CUSTOMGUI = 21,
  DESC_COLUMNS = 22,
  DESC_SCALEH = 30,
};
// Description settings an element of a data type starts from (name, animation, GUI);
// empty for a type nobody registered.
BWHOST_API BaseContainer GetCustomDataTypeDefault(Int32 type);

struct BWHOST_API DescriptionCommand {
  DescID _descId;
};

struct BWHOST_API DescriptionParameter {
  Int32 id = 0;
  std::string type;
  String label;
  Bool hasRange = false;
  Float min = 0.0;
  Float max = 0.0;
  Float step = 0.0;
  // A parameter this one may not be below (a range's maximum names its minimum); 0: none.
  Int32 notBelow = 0;
  std::string unit;
  // The group it lies in (0 at the top), its data type, and its settings (DESC_...).
  Int32 parent = 0;
  Int32 dtype = 0;
  BaseContainer settings;
};

class BWHOST_API Description {
public:
  // Loads the description registered (RegisterDescription) under a plug-in id.
  Bool LoadDescription(Int32 id);
  // Loads a description resource by name; false when missing or malformed.
  Bool LoadDescription(const String& name);
  Bool IsLoaded() const { return _loaded; }
  const String& GetName() const { return _name; }
  const std::vector<DescriptionParameter>& GetParameters() const { return _parameters; }
  const DescriptionParameter* Find(Int32 id) const;
  // The settings of an element, or null when the description lacks it.
  BaseContainer* GetParameterI(const DescID& id);
  // Adds (or replaces) an element declared in code, under the group parent (0 at the top);
  // its data type is that of the id's first level.
  Bool SetParameter(const DescID& id, const BaseContainer& settings, const DescID& parent);

private:
  Bool _loaded = false;
  String _name;
  std::vector<DescriptionParameter> _parameters;
};

} // namespace cinema
