// A hub's brindlex.ctl: thousands of areas of hundreds of links read, changed by the robot and
// written back, and a file past the limit refused unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "robot/core/config.h"
#include "tests/e2e/robot_node.h"

namespace {

using namespace robot_e2e;

// Builds brindlex.ctl from the node's own head plus generated areas, and keeps those areas in a
// vector so that the expected result comes from editing the same strings the robot was given.
// Message name, password, link and area all derive from one request index, which keeps them
// matched. After the run the file is compared byte for byte between head and trailer, then the
// log, the messages and the replies are checked. The second test needs only a file's size, not its
// content.
constexpr int hub_areas = 2000;
constexpr int hub_links = 500;
const std::string separator = ";" + std::string(77, '-') + "\r\n";

// Pads to five digits, so 7 gives HUB00007. A number of six digits would make the unsigned 5 -
// size() wrap round and the string constructor throw.
std::string area_tag(int a) {
  std::string digits = std::to_string(a);
  return "HUB" + std::string(5 - digits.size(), '0') + digits;
}

/// The lines of one hub area as a write-back writes them, separator included.
std::string hub_area(int a) {
  std::string text = "Echo " + area_tag(a) + "\r\nDesc Hub area " + std::to_string(a) +
                     "\r\nPath FILES\\" + area_tag(a) + "\\\r\n";
  // Links run from 2:5100/1 to 2:5104/100; l = 250 gives 2:5102/51. None is in net 5020, so a
  // requesting link is always new to its area.
  for (int l = 0; l < hub_links; ++l)
    text += "Rw 2:" + std::to_string(5100 + l / 100) + "/" + std::to_string(l % 100 + 1) + "\r\n";
  return text + separator;
}

/// The written-back areas without the trailer and its time line.
std::string areas_written(const std::string& ctl, std::size_t head_size) {
  const std::size_t trailer = ctl.rfind(";Areas written by ");
  // A match inside the head is no trailer, and would make the length passed to substr wrap round.
  // The text returned instead equals no expected areas, so the comparison fails.
  if (trailer == std::string::npos || trailer < head_size) return "<no trailer>";
  return ctl.substr(head_size, trailer - head_size);
}

struct HubRow {
  const char* what;
  int requests;  ///< one +AREA each, from links 2:5020/1000 and up, of areas 7, 14, ...
};

TEST(HubConfig, ARobotChangeOnTwoThousandAreasOfFiveHundredLinks) {
  const HubRow rows[] = {
      {"one +AREA", 1},
      {"more requests than one batch, one write-back", 70},
  };
  for (const HubRow& row : rows) {
    SCOPED_TRACE(row.what);
    RobotNode node;
    std::vector<std::string> areas;
    areas.reserve(hub_areas);
    for (int a = 0; a < hub_areas; ++a) areas.push_back(hub_area(a));
    node.setup();
    const std::string head = node.ctl_text();
    std::string ctl = head;
    for (const std::string& area : areas) ctl += area;
    // An area takes about 7,095 bytes, all of them about 14.2 million; this stops the test from
    // shrinking unnoticed when a constant changes.
    ASSERT_GT(ctl.size(), 14000000u);
    write_file(node.dir / "brindlex.ctl", ctl);
    std::string passwords;
    // Request i asks for area 7 * i, starting with area 0, so 70 requests reach area 483. The
    // index must stay below hub_areas, which allows at most 286 requests.
    for (int i = 0; i < row.requests; ++i) {
      const unsigned link = 1000 + static_cast<unsigned>(i);
      passwords += "2:5020/" + std::to_string(link) + " pw" + std::to_string(i) + "\r\n";
      node.put_request(std::to_string(10 + i) + ".MSG",
                       request_bytes("+" + area_tag(7 * i) + "\r", "pw" + std::to_string(i),
                                     "FileMgr", 100, link_name, link));
    }
    write_file(node.dir / "passwords.lst", passwords);

    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // Each asked-for area gains its link; every other byte of the areas stays as it was.
    for (int i = 0; i < row.requests; ++i) {
      std::string& area = areas[static_cast<std::size_t>(7 * i)];
      area.insert(area.size() - separator.size(),
                  "Ro 2:5020/" + std::to_string(1000 + i) + ".0\r\n");
    }
    std::string expected;
    for (const std::string& area : areas) expected += area;
    const std::string written = node.ctl();
    ASSERT_EQ(written.substr(0, head.size()), head);
    const std::string got = areas_written(written, head.size());
    std::size_t differs = 0;
    // EXPECT_EQ would print both huge strings on a failure. A difference at byte 1000 shows only
    // bytes 800 to 1199.
    while (differs < got.size() && differs < expected.size() && got[differs] == expected[differs])
      ++differs;
    EXPECT_TRUE(got == expected) << "first difference at byte " << differs << ": "
                                 << got.substr(differs > 200 ? differs - 200 : 0, 400);
    const std::string log = node.log();
    std::size_t rewrites = 0;
    for (std::size_t at = log.find(msg("CTLWROK")); at != std::string::npos;
         at = log.find(msg("CTLWROK"), at + 1))
      ++rewrites;
    EXPECT_EQ(rewrites, 1u) << log.substr(0, 2000);
    for (int i = 0; i < row.requests; ++i) EXPECT_FALSE(node.has(std::to_string(10 + i) + ".MSG"));
    const std::vector<Reply> replies = node.replies("");
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(row.requests));
    EXPECT_NE(replies.front().text.find(msg("RDONLY", {area_tag(0)})), std::string::npos)
        << replies.front().text;
  }
}

TEST(HubConfig, AFileLongerThanTheLimitIsRefusedUnreadAndKept) {
  RobotNode node;
  node.setup();
  // A sparse file has the length without its blocks being written, so one byte past the limit
  // costs next to no disk space.
  make_sparse_file(node.dir / "brindlex.ctl", config_file_limit + 1);
  node.request("+ANY\r");
  ProgramResult r = node.run("E");
  EXPECT_EQ(r.exit_code, 2);
  const std::string text =
      "The configuration file brindlex.ctl is longer than 268,435,456 bytes !";
  EXPECT_EQ(msg("ERRCTLLONG", {config_limit_text(config_file_limit)}), text);
  // Equality, not a search: the refusal must be the only line in the log.
  EXPECT_EQ(node.log(), text + "\r\n");
  EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  EXPECT_EQ(std::filesystem::file_size(node.dir / "brindlex.ctl"), config_file_limit + 1);
  EXPECT_TRUE(node.has("10.MSG"));
}

}  // namespace
