// The tag a command takes and the areas found by it, on areas held in memory.
#include "robot/netmail/area_tags.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestTag, EndsAtTheFirstBlankOrControlByte) {
  struct Row {
    std::string_view text, tag;
  } rows[] = {{"FOOBAR\r\n+X", "FOOBAR"}, {"FOO BAR", "FOO"}, {"FOO\tBAR", "FOO"},
              {std::string_view("FOO\0BAR", 7), "FOO"}, {"\nFOO", ""}, {"ABC-DEF", "ABC-DEF"},
              {"", ""}};
  for (const Row& row : rows) EXPECT_EQ(request_tag(row.text), row.tag) << row.text;
}

TEST(ExactArea, FindsTheTagWithoutRegardToCaseAndFollowsNewAreas) {
  GlobalSettings settings;
  for (const char* name : {"FOO", "FooBar", "FOOBAR"}) settings.areas.emplace_back().name = name;
  AreaTagIndex index;
  EXPECT_EQ(exact_area(settings, index, "foobar"), &settings.areas[1]);  // the first of two
  EXPECT_EQ(exact_area(settings, index, "FOO"), &settings.areas[0]);
  EXPECT_EQ(exact_area(settings, index, "FOOB"), nullptr);
  EXPECT_EQ(exact_area(settings, index, ""), nullptr);
  settings.areas.emplace_back().name = "NEW";
  EXPECT_EQ(exact_area(settings, index, "new"), &settings.areas[3]);
}

}  // namespace
