/*
 * Runs tables of names through plain_tic_file_name and plain_replaces_pattern, each row pairing a
 * text with the verdict expected of it. Both tests share the row type but not the rules: a
 * wildcard is refused in a File and allowed in a Replaces.
 */
#include "robot/echo/tic_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NameRow {
  std::string name;
  bool plain;
};

TEST(PlainTicFileName, RefusesWhatCouldLeaveTheInboundOrReachACommand) {
  // The two long rows sit on either side of the limit: 255 bytes pass, 256 are refused. "x-.zip"
  // passes because '-' is refused only as the first character. "A\x01" "B" is written in two
  // pieces because a hexadecimal escape takes every hex digit after it, and B is one.
  const std::vector<NameRow> rows = {
      {"X.ZIP", true},          {"NODELIST.Z45", true},   {"A", true},
      {"12345678.123", true},   {"123456789.123", true},  {"nodelist-2026.zip", true},
      {"a(b)+c,d=e[f]{g}~h@i#j%k!.zip", true},            {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},                     {"a$(b).zip", false},
      {"x;y.zip", false},       {"it's.zip", false},      {"a`b`.zip", false},
      {"-rf", false},           {".hidden", false},       {"x-.zip", true},
      {"", false},              {"..\\X.ZIP", false},     {"../X.ZIP", false},
      {"C:X.ZIP", false},       {"*.*", false},           {"X.ZI?", false},
      {"A B.ZIP", false},       {"A<B", false},           {"A>B", false},
      {"A|B", false},           {"A&B", false},           {"A^B", false},
      {"A\"B", false},          {std::string("A\x01" "B"), false},
      {"A\tB", false},          {std::string("A\x1f"), false}, {std::string("A\x7f"), false},
      {"OTHER.TIC", false},     {"other.tic", false},
  };
  for (const NameRow& row : rows)
    EXPECT_EQ(plain_tic_file_name(row.name), row.plain) << '"' << row.name << '"';
}

TEST(PlainReplacesPattern, AllowsWildcardsButNoPath) {
  const std::vector<NameRow> rows = {
      {"OLD.ZIP", true},  {"*.ZIP", true},     {"NODE?.*", true},   {"FILES.BBS", true},
      {"", false},        {"..\\X.ZIP", false}, {"SUB/X.ZIP", false}, {"C:X.ZIP", false},
      {"\\X.ZIP", false},
  };
  for (const NameRow& row : rows)
    EXPECT_EQ(plain_replaces_pattern(row.name), row.plain) << '"' << row.name << '"';
}

}  // namespace
