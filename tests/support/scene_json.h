// A scene file as JSON, for tests that edit a scene as a file written elsewhere holds it:
// its objects found by name at any depth.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace bwtest {

// The object of that name in the list, at any depth; null where none is.
inline nlohmann::json* FindObject(nlohmann::json& list, const std::string& name) {
  for (nlohmann::json& o : list) {
    if (o["name"] == name) return &o;
    if (o.contains("children"))
      if (nlohmann::json* found = FindObject(o["children"], name)) return found;
  }
  return nullptr;
}

// The scene's object of that name, at any depth; throws where none is.
inline nlohmann::json& NamedObject(nlohmann::json& scene, const std::string& name) {
  if (nlohmann::json* found = FindObject(scene["objects"], name)) return *found;
  throw std::runtime_error("no " + name);
}

}  // namespace bwtest
