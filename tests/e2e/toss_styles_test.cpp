// TICs as other file processors write them: each style of tests/fixtures/tic/styles/ is tossed
// by the real program like a TIC of our own making.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

/// NODE.ZIP as the fixtures' Crc lines (the ZIP kind, E353B119) describe it.
const std::string zip_bytes = std::string("PK\3\4 nodelist of the week\r\n\x1a\xff", 29);

// A fixture's file name, without its directory, and the peculiarity it stands for. The name also
// serves as the test's name and its printed value.
struct Style {
  const char* fixture;
  const char* what;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Style.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Style& style, std::ostream* os) { *os << style.fixture; }

const Style styles[] = {
    {"no_final_line_end.tic", "the Pw line has no line end"},
    {"long_seenby.tic", "20,000 bytes of SeenBy lines before the Pw line"},
    {"tabs_trailing_blanks.tic", "TABs after keywords, blanks and TABs after values"},
    {"cr_only.tic", "CR-only line ends"},
    {"utf8_bom.tic", "a UTF-8 byte order mark"},
};

std::string fixture_text(const std::string& name) {
  return read_file(source_dir() + "/tests/fixtures/tic/styles/" + name);
}

/// The SeenBy lines of a TIC in whatever line ends it uses, values without trailing blanks.
std::vector<std::string> seenby_values(const std::string& text) {
  std::vector<std::string> values;
  std::string line;
  // Closes the line collected so far. It keeps the value if the line starts with the keyword in
  // any letter case plus a blank or TAB: "SeenBy", TAB, "2:5020/1", two blanks gives "2:5020/1".
  // Shorter lines are harmless, as substr() cuts the count.
  auto take = [&] {
    if (upper(line.substr(0, 7)) == "SEENBY " || upper(line.substr(0, 7)) == "SEENBY\t") {
      std::string value = line.substr(line.find_first_not_of(" \t", 6));
      value.erase(value.find_last_not_of(" \t") + 1);
      values.push_back(value);
    }
    line.clear();
  };
  for (char c : text) {
    // CR and LF each end a line, so CR LF yields an additional empty line, which take() drops.
    // That lets one reader serve all the line-end styles.
    if (c == '\r' || c == '\n')
      take();
    else
      line += c;
  }
  // The last line may have no line end and would otherwise be lost.
  take();
  return values;
}

class TossStyles : public ::testing::TestWithParam<Style> {};

TEST_P(TossStyles, TicIsAcceptedStoredAndForwarded) {
  const std::string tic_text = fixture_text(GetParam().fixture);
  ASSERT_FALSE(tic_text.empty()) << GetParam().fixture;
  // Ties the archive bytes to the Crc lines of the fixtures. If either changed alone, this would
  // fail first and not as a puzzling CRC warning later.
  ASSERT_EQ(zip_crc(zip_bytes), 0xE353B119u);

  TossNode node;
  node.setup();
  write_file(node.dir / "IN/NODE.ZIP", zip_bytes);
  write_file(node.dir / "IN/NL000001.TIC", tic_text);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_TRUE(node.logged(msg("RCVD", {"NODE.ZIP", "NODELIST", "2:5020/2", "2:5020/2",
                                       "2:5020/100"})))
      << r.out;
  EXPECT_FALSE(node.logged_part(msg("CRC?", {"WARNING:", "NODE.ZIP"})));
  EXPECT_TRUE(node.violations().empty());
  EXPECT_TRUE(node.list("BADTICS").empty());
  for (unsigned link : {1u, 4u}) EXPECT_EQ(node.attaches_to(link).size(), 2u) << link;
  // 2:5020/2 is the sender, so nothing may go back to it.
  EXPECT_TRUE(node.attaches_to(2).empty());

  // The forwarded TICs carry the values as read: no TAB, no trailing blank, every SeenBy line.
  const std::vector<std::string> tics = node.list("TICS");
  // One outgoing TIC for each of the two receiving links.
  ASSERT_EQ(tics.size(), 2u);
  const std::vector<std::string> incoming = seenby_values(tic_text);
  for (const std::string& name : tics) {
    SCOPED_TRACE(name);
    const std::string out = read_file(node.dir / ("TICS/" + name));
    EXPECT_NE(out.find("\r\nArea NODELIST\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nFile NODE.ZIP\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\nDesc Nodelist of this week\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\nPath 2:5020/2 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\n"),
              std::string::npos);
    const std::vector<std::string> written = seenby_values(out);
    // Every incoming value must be found again, but additional ones are allowed, so SeenBy lines
    // added on the way do not matter.
    for (const std::string& seen : incoming)
      EXPECT_NE(std::find(written.begin(), written.end(), seen), written.end()) << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TossStyles, ::testing::ValuesIn(styles),
                         [](const ::testing::TestParamInfo<Style>& row) {
                           // A test name may not contain a dot, so the extension is cut off:
                           // "cr_only.tic" becomes "cr_only".
                           const std::string name = row.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

TEST(TossStyles, LongSeenByFixtureIsWhatItClaims) {
  const std::string text = fixture_text("long_seenby.tic");
  const std::vector<std::string> seen = seenby_values(text);
  std::size_t bytes = 0;
  // Each line counts its value plus nine characters: seven for the keyword and blank, two for CR
  // LF.
  for (const std::string& value : seen) bytes += std::string("SeenBy \r\n").size() + value.size();
  EXPECT_GE(bytes, 20000u);
  EXPECT_GE(seen.size(), 900u);
  EXPECT_GT(text.size(), 16000u);
  // Eleven characters are "Pw LINKPW" and CR LF. The password must come last, or reading all the
  // SeenBy lines before it would not be put to the test.
  EXPECT_EQ(text.substr(text.size() - 11), "Pw LINKPW\r\n");
}

}  // namespace
