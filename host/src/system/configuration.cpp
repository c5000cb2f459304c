/*
 * Settles each boolean setting as it is registered: a readable command-line argument wins, then an
 * environment variable of the same name, then the default. Arguments therefore have to be stored
 * before a registration they should affect; entries already recorded keep their value.
 */
#include <maxon/configuration.h>

#include "detail/system_records.h"
#include "system_state.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex lock;  // guards both maps
  std::map<std::string, std::string> arguments;
  std::vector<hostdetail::ConfigurationEntry> entries;
};
// Built on first use, so registration works during static initialisation.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// "1", "true", "yes", "on" are true; "0", "false", "no", "off" are false; anything else is ignored.
bool ParseBool(const std::string& text, bool& out) {
  // On unrecognised text out stays untouched, so the caller's earlier value survives.
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "1" || t == "true" || t == "yes" || t == "on") { out = true; return true; }
  if (t == "0" || t == "false" || t == "no" || t == "off") { out = false; return true; }
  return false;
}

} // namespace

namespace maxon {

Bool ConfigurationRegisterBool(const char* name, Bool defaultValue, CONFIGURATION_CATEGORY category, const char* help) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  const std::string key = name ? name : "";
  bool value = defaultValue;
  bool set = false;
  // An argument such as "maybe" leaves set false, so the environment is still consulted.
  if (auto it = r.arguments.find(key); it != r.arguments.end()) set = ParseBool(it->second, value);
  if (!set && !key.empty())
    if (const char* env = std::getenv(key.c_str())) ParseBool(env, value);
  // Registering a name twice adds a second entry; nothing is replaced.
  r.entries.push_back({key, defaultValue, static_cast<int>(category), help ? help : "", value});
  return value;
}

} // namespace maxon

namespace hostconfig {

using hostdetail::ConfigurationEntry;

void SetConfigurationArguments(int argc, const char* const* argv) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    std::string arg = argv[i];
    while (!arg.empty() && arg.front() == '-') arg.erase(arg.begin());
    // Splits at the first '=': "--a=b=c" stores "b=c" under "a", while "--a" and "--=b" are
    // skipped.
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    // A repeated key keeps its last value.
    r.arguments[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
}

std::vector<ConfigurationEntry> ConfigurationEntries() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Copied while the lock is held, so callers can iterate without it.
  return r.entries;
}

} // namespace hostconfig
