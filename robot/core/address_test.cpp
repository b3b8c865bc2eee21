/*
 * Pins down how address texts are read, checked, written and compared. Two tables drive the
 * parsing and whole-text tests, naming the text of a failing row; the rest check single cases
 * directly.
 */
#include "robot/core/address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/robot_fixtures.h"

namespace {

TEST(Address, ParseRelativeToBase) {
  // The base has a point other than 0, so a result that wrongly inherited it would differ.
  const FidoAddress base = addr(2, 5020, 10, 3);
  struct Case {
    std::string text;
    FidoAddress expected;
  };
  // Numbers wrap to 16 bits: 70000 - 65536 = 4464, and 40000 - 65536 = -25536. A text starting
  // with a dot keeps the base's node, but an empty text reads the node as 0.
  const std::vector<Case> cases = {
      {"2:5020/1.5", addr(2, 5020, 1, 5)},
      {"1:234/56.7", addr(1, 234, 56, 7)},
      {"2:5020/1", addr(2, 5020, 1, 0)},
      {"5020/1", addr(2, 5020, 1, 0)},        // the base's point is never taken
      {"463/68.2", addr(2, 463, 68, 2)},
      {"1", addr(2, 5020, 1, 0)},
      {"1.4", addr(2, 5020, 1, 4)},
      {".5", addr(2, 5020, 10, 5)},
      {"2:5020/", addr(2, 5020, 0, 0)},
      {":5020/1", addr(0, 5020, 1, 0)},
      {"", addr(2, 5020, 0, 0)},
      {"Ivan Petrov, 2:5020/1", addr(2, 5020, 1, 0)},
      {"Ivan,2:463/1.1", addr(2, 463, 1, 1)},
      {"name 2:5020/7", addr(2, 5020, 7, 0)},
      {"Name Surname, 3:1/1", addr(3, 1, 1, 0)},  // the comma is looked for first
      {"2:5020/1@fidonet", addr(2, 5020, 1, 0)},
      {"2:5020/1.9@fidonet.org", addr(2, 5020, 1, 9)},
      {"-1:+7/3", addr(-1, 7, 3, 0)},
      {"  2:463/5", addr(2, 463, 5, 0)},
      {"1:1/ 3", addr(2, 5020, 3, 0)},          // what follows the first blank is the address
      {"2:70000/1", addr(2, 4464, 1, 0)},      // stored in 16 bits
      {"2:40000/1", addr(2, -25536, 1, 0)},
      {"x:y/z.w", addr(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    FidoAddress got = parse_address(c.text, base);
    // Compared as text so that a failure shows both addresses; the point is always written, so a
    // difference there shows too.
    EXPECT_EQ(format_address(got), format_address(c.expected)) << "text: \"" << c.text << "\"";
  }
}

// The rejected texts include some that parse_address accepts: "2:502O/2" has a letter O, where it
// would read net 502, and "-2:5020/1" has a sign.
TEST(Address, WholeAddressTextsAreTold) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2:5020/1.5", true},        {"2:5020/1", true},         {"5020/1", true},
      {"1", true},                 {".5", true},               {"1.4", true},
      {"2:5020/1@fidonet", true},  {"2:5020/1   ", true},      {"Ivan, 2:5020/1", true},
      {"2:502O/2", false},         {"2:5020/2x", false},       {"2:5020/2 x", false},
      {"", false},                 {"x", false},               {"2:5020/1.", false},
      {"2:5020/1@", false},        {"2:5020/1.5.6", false},    {"-2:5020/1", false},
  };
  for (const auto& [text, whole] : cases)
    EXPECT_EQ(whole_address_text(text), whole) << "text: \"" << text << "\"";
}

// A name of 100 characters before the comma must not cut off the address behind it.
TEST(Address, LongTextIsReadWhole) {
  std::string name(100, 'n');
  FidoAddress got = parse_address(name + ", 2:5020/1.2", addr(1, 1, 1, 1));
  EXPECT_EQ(got, addr(2, 5020, 1, 2));
}

TEST(Address, FormatAlwaysWritesThePoint) {
  EXPECT_EQ(format_address(addr(2, 5020, 1, 0)), "2:5020/1.0");
  EXPECT_EQ(format_address(addr(2, 5020, 1, 5)), "2:5020/1.5");
  // The longest possible output: four numbers of six characters and three separators, 27
  // characters in a buffer of 32.
  EXPECT_EQ(format_address(addr(-32768, -32768, -32768, -32768)), "-32768:-32768/-32768.-32768");
}

// The unequal pairs differ in one number at a time, so leaving any field out of the comparison
// fails a line.
TEST(Address, EqualityComparesAllFourNumbers) {
  EXPECT_TRUE(addr(2, 5020, 1, 0) == addr(2, 5020, 1, 0));
  EXPECT_FALSE(addr(2, 5020, 1, 0) == addr(2, 5020, 1, 1));
  EXPECT_FALSE(addr(2, 5020, 1, 0) == addr(2, 5020, 2, 0));
  EXPECT_FALSE(addr(2, 5020, 1, 0) == addr(2, 5021, 1, 0));
  EXPECT_FALSE(addr(2, 5020, 1, 0) == addr(1, 5020, 1, 0));
}

}  // namespace
