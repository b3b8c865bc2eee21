/*
 * Pins down, row by row, which names from a TIC are accepted: a file name must be one plain DOS
 * name, while a Replaces pattern may also hold wildcards.
 */
#include "robot/echo/toss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NameRow {
  std::string name;
  bool plain;
};

TEST(PlainTicFileName, RefusesWhatCouldLeaveTheInboundOrReachACommand) {
  // "12345678.123" passes and "123456789.123" fails: eight characters before the dot are the
  // limit. The literal "A\x01" "B" is split because "\x01B" would be read as one character, 0x1B.
  const std::vector<NameRow> rows = {
      {"X.ZIP", true},          {"NODELIST.Z45", true},  {"A", true},
      {"12345678.123", true},   {"a$(b).zip", true},     {"x;y.zip", true},
      {"", false},              {"123456789.123", false}, {"..\\X.ZIP", false},
      {"../X.ZIP", false},      {"C:X.ZIP", false},      {"*.*", false},
      {"X.ZI?", false},         {"A B.ZIP", false},      {"A<B", false},
      {"A>B", false},           {"A|B", false},          {"A&B", false},
      {"A^B", false},           {"A\"B", false},         {std::string("A\x01" "B"), false},
      {"A\tB", false},          {std::string("A\x1f"), false},
  };
  for (const NameRow& row : rows)
    EXPECT_EQ(plain_tic_file_name(row.name), row.plain) << '"' << row.name << '"';
}

TEST(PlainReplacesPattern, AllowsWildcardsButNoPath) {
  // "*.ZIP" is fine here, but a slash, backslash or colon still refuses the pattern.
  const std::vector<NameRow> rows = {
      {"OLD.ZIP", true},  {"*.ZIP", true},     {"NODE?.*", true},   {"FILES.BBS", true},
      {"", false},        {"..\\X.ZIP", false}, {"SUB/X.ZIP", false}, {"C:X.ZIP", false},
      {"\\X.ZIP", false},
  };
  for (const NameRow& row : rows)
    EXPECT_EQ(plain_replaces_pattern(row.name), row.plain) << '"' << row.name << '"';
}

}  // namespace
