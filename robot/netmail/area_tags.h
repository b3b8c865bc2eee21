// Finding an area by the tag a request names: the word a command takes, and the areas whose tag
// it is exactly, looked up in an index built once per run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "robot/core/settings.h"

/// The areas' tags in upper case and where each stands in the area list (the first area of a
/// tag given twice). Built at the first lookup, and again when the number of areas changed.
struct AreaTagIndex {
  std::size_t built_for = std::string::npos;  ///< the number of areas it was built for
  std::unordered_map<std::string, std::size_t> positions;
};

/// The tag a command takes from the text behind its command character: up to the first blank
/// or control byte.
std::string_view request_tag(std::string_view text);

/// The area whose tag is `tag` without regard to case, or nullptr when no area has it.
AreaRecord* exact_area(GlobalSettings& settings, AreaTagIndex& index, std::string_view tag);
