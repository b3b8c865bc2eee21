// The environment variables that steer the layer, read once: a process's environment changes
// only when it changes it itself, and brindlex never does.
#include <cstdlib>
#include <string>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace {

dos_detail::LayerEnvironment g_env;
bool g_env_read = false;

bool names_utf8(const char* value) {
  const std::string l = dos_detail::lower(value);
  return l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos;
}

}  // namespace

namespace dos_detail {

const LayerEnvironment& layer_environment() {
  if (g_env_read) return g_env;
  g_env = LayerEnvironment{};
  if (const char* v = std::getenv("BRINDLEX_DRIVES")) g_env.drives = v;
  // An empty variable counts as unset: brindlex.ctl's LowerCase holds then.
  const char* lowercase = std::getenv("BRINDLEX_LOWERCASE");
  if (lowercase && *lowercase)
    g_env.lowercase = std::string(lowercase) == "1";
  else
    g_env.lowercase = node_lowercase();
  // The first of these that is set and not empty names the character set.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    g_env.utf8 = names_utf8(v);
    break;
  }
  const char* tz = std::getenv("TZ");
  g_env.zone = tz ? std::string("=") + tz : std::string();
  g_env_read = true;
  return g_env;
}

}  // namespace dos_detail

void dos_environment_changed() { g_env_read = false; }
