// Descriptions: the parameter layout of a node or a preferences page, read from the
// plug-in's resource files ("res/description/<name>.json"), and the description messages.
//
// A resource file is a JSON object {"name": text, "parameters": [...]}, each parameter an
// object with "id" (integer > 0), "type" (one of "real", "long", "bool", "gradient",
// "filename", "button", "string", "vector", "group"), "label" (text), and for numbers
// optionally "min", "max", "step" and "unit" ("percent", "meter", "degree" or "").
#pragma once

#include <cinema/gedata.h>

#include <string>
#include <vector>

namespace cinema {

// Message of a description button: data is a DescriptionCommand.
enum : Int32 { MSG_DESCRIPTION_COMMAND = 18 };
struct DescriptionCommand {
  DescID _descId;
};

struct DescriptionParameter {
  Int32 id = 0;
  std::string type;
  String label;
  Bool hasRange = false;
  Float min = 0.0;
  Float max = 0.0;
  Float step = 0.0;
  std::string unit;
};

class Description {
public:
  // Loads the description registered (RegisterDescription) under a plug-in id.
  Bool LoadDescription(Int32 id);
  // Loads a description resource by name; false when missing or malformed.
  Bool LoadDescription(const String& name);
  Bool IsLoaded() const { return _loaded; }
  const String& GetName() const { return _name; }
  const std::vector<DescriptionParameter>& GetParameters() const { return _parameters; }
  const DescriptionParameter* Find(Int32 id) const;

private:
  Bool _loaded = false;
  String _name;
  std::vector<DescriptionParameter> _parameters;
};

} // namespace cinema
