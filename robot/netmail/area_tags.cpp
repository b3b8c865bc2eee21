// The index of the areas' tags, and the word of a request that names one.
#include "robot/netmail/area_tags.h"

#include "robot/core/text.h"

std::string_view request_tag(std::string_view text) {
  // Bytes are compared as unsigned, so those from 0x80 up belong to the tag instead of ending it
  // as negative values. Text that starts with a blank gives an empty tag.
  std::size_t end = 0;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
  return text.substr(0, end);
}

AreaRecord* exact_area(GlobalSettings& settings, AreaTagIndex& index, std::string_view tag) {
  if (tag.empty()) return nullptr;
  if (index.built_for != settings.areas.size()) {
    index.positions.clear();
    // emplace keeps an entry that is already there, so with "FooBar" at 1 and "FOOBAR" at 2 the
    // key "FOOBAR" stays at 1.
    for (std::size_t i = 0; i < settings.areas.size(); ++i)
      index.positions.emplace(upper_ascii(settings.areas[i].name), i);
    index.built_for = settings.areas.size();
  }
  const auto found = index.positions.find(upper_ascii(std::string(tag)));
  return found == index.positions.end() ? nullptr : &settings.areas[found->second];
}
