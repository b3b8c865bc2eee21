/*
 * Pins down the edges of the text helpers: exact lengths at a cut, blanks that must stay, control
 * bytes, ASCII-only case folding and the limits of the number conversions. The larger sets are
 * tables run through one loop, which shows the input when a row fails.
 */
#include "robot/core/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(Text, CutText) {
  EXPECT_EQ(cut_text("abcdef", 3), "abc");
  EXPECT_EQ(cut_text("abc", 3), "abc");
  EXPECT_EQ(cut_text("ab", 3), "ab");
  EXPECT_EQ(cut_text("abc", 0), "");
}

TEST(Text, AppendTextLineKeepsOrderAndCutsTo127) {
  TextList list;
  append_text_line(list, "first");
  append_text_line(list, "");
  // One text goes over the limit and the next is exactly 127 long, so a cut that is off by one
  // shows up.
  append_text_line(list, std::string(200, 'x'));
  append_text_line(list, std::string(127, 'y'));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "first");
  EXPECT_EQ(list[1], "");
  EXPECT_EQ(list[2], std::string(127, 'x'));
  EXPECT_EQ(list[3], std::string(127, 'y'));
}

// The buffer ends at `position`; blanks before it go, but never the line's first character.
TEST(Text, TrimTrailingBlanks) {
  // line_start is where the line that holds position begins. In "1:2/3 pw\n  x  ;c" the second
  // line starts at 9 and position is 14: the blanks at 13 and 12 go, and the x at 11 stops the
  // trim.
  struct Case {
    std::string buffer;
    std::size_t position;
    std::size_t line_start;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"secret   ;comment", 9, 0, "secret"},
      {"secret   ", 9, 0, "secret"},
      {"two words ;x", 10, 0, "two words"},
      {";only a comment", 0, 0, ""},
      {"    ;x", 4, 0, " "},             // the first character stays, blank or not
      {"a ;x", 2, 0, "a"},
      {" a ;x", 3, 0, " a"},
      {"pw\t ;x", 4, 0, "pw\t"},         // only blanks count, not tabs
      {"1:2/3 pw\n  x  ;c", 14, 9, "1:2/3 pw\n  x"},
      {"line one\n    ;c", 13, 9, "line one\n "},
      {"line one   \n;c", 12, 12, "line one   \n"},  // earlier lines are never touched
      {"abc", 3, 0, "abc"},
      {"abc", 10, 0, "abc"},             // a position behind the end changes nothing
  };
  for (const Case& c : cases) {
    std::string buffer = c.buffer;
    trim_trailing_blanks(buffer, c.position, c.line_start);
    EXPECT_EQ(buffer, c.expected) << "buffer: \"" << c.buffer << "\" at " << c.position;
  }
}

TEST(Text, LogSafeShowsControlBytesAsQuestionMarks) {
  EXPECT_EQ(log_safe("Joe\r\nBloggs\x01\x1b[2J"), "Joe??Bloggs??[2J");
  EXPECT_EQ(log_safe("K\xf6nig \x7f"), "K\xf6nig \x7f");  // code page 437 text stays
  // The length is given because the string would otherwise end at the NUL inside the literal.
  EXPECT_EQ(log_safe(std::string("a\0b", 3)), "a?b");
}

TEST(Text, CaseHelpersFoldAsciiOnly) {
  EXPECT_EQ(upper_ascii("Area.dos-1_z"), "AREA.DOS-1_Z");
  EXPECT_EQ(upper_ascii("\x84\xe4"), "\x84\xe4");
  EXPECT_TRUE(equal_ignore_case("Secret", "sECRET"));
  EXPECT_FALSE(equal_ignore_case("Secret", "Secret "));
  EXPECT_FALSE(equal_ignore_case("", "x"));
  EXPECT_TRUE(equal_ignore_case("", ""));
  EXPECT_FALSE(equal_ignore_case("\x84", "\x8e"));  // no folding beyond ASCII
}

TEST(Text, NumbersAppendAsPrintfWritesThem) {
  // The toss writes addresses, CRCs and serials with these; printf is the reference.
  const long long decimals[] = {0, 7, -1, 65535, 2147483647LL, -2147483648LL,
                                9223372036854775807LL, -9223372036854775807LL - 1};
  for (long long v : decimals) {
    char want[32];
    std::snprintf(want, sizeof want, "%lld", v);
    // The x in front shows that the digits are added after what is there and don't replace it.
    std::string got = "x";
    append_decimal(got, v);
    EXPECT_EQ(got, std::string("x") + want) << v;
  }
  const unsigned long long hexes[] = {0, 0xA, 0xDEADBEEF, 0x1234567890ABCDEFULL, ~0ULL};
  for (unsigned long long v : hexes) {
    // Width 1 asks for no padding; width 8 pads 0 and 0xA but leaves 0x1234567890ABCDEF at its
    // sixteen digits.
    for (int width : {1, 8}) {
      char upper[32], lower[32];
      std::snprintf(upper, sizeof upper, "%0*llX", width, v);
      std::snprintf(lower, sizeof lower, "%0*llx", width, v);
      std::string got_upper, got_lower;
      append_hex(got_upper, v, true, width);
      append_hex(got_lower, v, false, width);
      EXPECT_EQ(got_upper, upper) << v << " width " << width;
      EXPECT_EQ(got_lower, lower) << v << " width " << width;
    }
  }
}

TEST(Text, ParseDecimalTakesOnlyDigitsOfAtMostEighteen) {
  const struct {
    const char* text;
    bool ok;
    long long value;
  } rows[] = {{"0", true, 0},         {"42", true, 42}, {"999999999999999999", true, 999999999999999999},
              {"1000000000000000000", false, 7}, {"", false, 7}, {"-1", false, 7},
              {"12a", false, 7},      {" 1", false, 7}};
  for (const auto& r : rows) {
    // The refused rows expect this 7 back: a refused text must leave value untouched, even "12a",
    // where two digits are read before the stop.
    long long value = 7;
    EXPECT_EQ(parse_decimal(r.text, value), r.ok) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
  }
}

}  // namespace
