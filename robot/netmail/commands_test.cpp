/*
 * Drives the reply splitter, the area name match and the link rules directly on records built in
 * memory, and compares the resulting lists entry by entry. The link tests share one requester from
 * link_request(), whose entries are planted in several spellings and expected back in the full
 * form with a point. Only the last test works on a real directory, because there the outcome is
 * whether a message file still exists.
 */
#include "robot/netmail/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/netmail/netmail_run.h"
#include "robot/netmail/robot_pass.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// The requester has point 0, so the rules write it to the lists as "2:5020/200.0", while the tests
// plant it as "2:5020/200" or shorter.
RobotRequest link_request() {
  return make_request(addr(2, 5020, 100), addr(2, 5020, 200), "Link", "FILEMGR", "pw");
}

TEST(SplitReply, PartsBeginWithTheHeadSplitAtLineEndsAndLoseNothing) {
  struct Row {
    std::string head, body;
    std::size_t limit;
    std::vector<std::string> parts;
  };
  // The limit counts the head too: with limit 10 and the 2-byte head, 8 bytes of body fit, exactly
  // "aaa\nbbb\n". With limit 6 the long line is cut every 4 bytes, and its leftover line end opens
  // the last part.
  const std::vector<Row> rows = {
      {"T\n", "a\nb\n", 10, {"T\na\nb\n"}},
      {"T\n", "", 10, {"T\n"}},
      {"T\n", "aaa\nbbb\nccc\n", 10, {"T\naaa\nbbb\n", "T\nccc\n"}},
      // A last line without a line end stays whole in the last part.
      {"T\n", "aaa\nbbb\nccc", 10, {"T\naaa\nbbb\n", "T\nccc"}},
      // A line longer than a part is cut, nothing is dropped.
      {"T\n", "abcdefghijkl\nx\n", 6, {"T\nabcd", "T\nefgh", "T\nijkl", "T\n\nx\n"}},
      {"", "12345\n12345\n", 6, {"12345\n", "12345\n"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> parts = split_reply(row.head, row.body, row.limit);
    EXPECT_EQ(parts, row.parts) << row.body;
    std::string joined;
    for (const std::string& part : parts) {
      EXPECT_LE(part.size(), row.limit);
      // Must stop the test on failure: substr() below throws when a part is shorter than the head.
      ASSERT_EQ(part.compare(0, row.head.size(), row.head), 0);
      joined += part.substr(row.head.size());
    }
    EXPECT_EQ(joined, row.body);
  }
}

// The area name must be a prefix of the text: "foobar" matches Foo, but "FO" is too short and
// "BFOO" has the name in the wrong place.
TEST(AreaNameMatches, OverTheNameLengthWithoutRegardToCase) {
  AreaRecord foo;
  foo.name = "Foo";
  struct Row {
    const char* text;
    bool match;
  } rows[] = {{"FOO", true}, {"foobar", true}, {"fOo\r\n", true}, {"FO", false},
              {"", false},   {"BFOO", false}};
  for (const Row& row : rows) EXPECT_EQ(area_name_matches(foo, row.text), row.match) << row.text;
}

TEST(CommandPassiveByName, OnlyTheFirstMatchingAreaIsLookedAt) {
  // "*FOOBAR" matches FOO first (names are compared over their own length); the requester is
  // not connected there, so nothing happens, and FOOBAR, where it is connected, is not reached.
  ::NetmailRun run;
  run.catalogue.loaded = true;
  run.settings.log_file = "/dev/null";
  for (const char* name : {"FOO", "FOOBAR"}) {
    AreaRecord& area = run.settings.areas.emplace_back();
    area.name = name;
  }
  run.settings.areas[1].rw_links = {"2:5020/200"};
  RobotRequest request = link_request();
  // No password is set up in this run, so the request starts as already checked.
  request.password_passed = true;
  ASSERT_TRUE(command_passive_by_name(run, request, "FOOBAR\n"));
  EXPECT_EQ(run.settings.areas[1].rw_links, TextList{"2:5020/200"});
  EXPECT_TRUE(run.settings.areas[1].sleeping_links.empty());
  EXPECT_TRUE(request.reply_lines.empty());

  ASSERT_TRUE(command_passive_by_name(run, request, "FOO\n"));
  EXPECT_EQ(run.settings.areas[1].rw_links, TextList{"2:5020/200"});
  // Connected to FOO now, the same text "FOOBAR" moves the requester there, and FOOBAR still keeps
  // its link.
  run.settings.areas[0].rw_links = {"2:5020/200"};
  ASSERT_TRUE(command_passive_by_name(run, request, "FOOBAR\n"));
  EXPECT_TRUE(run.settings.areas[0].rw_links.empty());
  EXPECT_EQ(run.settings.areas[0].sleeping_links, TextList{"2:5020/200.0"});
  EXPECT_EQ(run.settings.areas[1].rw_links, TextList{"2:5020/200"});
}

TEST(ConnectRule, StandingAfterConnect) {
  struct Row {
    AreaKind kind;
    bool uplink, sleeping, inactive;
    bool read_write;
  } rows[] = {
      {AreaKind::Free, false, false, false, true},
      {AreaKind::Echo, false, false, false, false},
      {AreaKind::Echo, true, false, false, true},
      {AreaKind::Echo, false, true, false, true},
      {AreaKind::Echo, false, true, true, false},
      {AreaKind::Free, false, false, true, false},
      {AreaKind::Private, false, false, false, false},
  };
  for (const Row& row : rows) {
    ::NetmailRun run;
    RobotRequest request = link_request();
    if (row.uplink) run.settings.uplinks.push_back("5020/200");
    AreaRecord area;
    area.kind = row.kind;
    // Each row starts connected read-write, so a read-only result shows that the old entry is
    // removed and the standing decided anew. An inactive entry outweighs both a sleeping one and a
    // Free area.
    area.rw_links = {"2:5020/200"};
    if (row.sleeping) area.sleeping_links = {"5020/200"};
    // A third spelling of the same link; if it were not recognised, the stale entry would survive
    // the connect.
    if (row.inactive) area.inactive_links = {"200"};
    EXPECT_EQ(connect_rule(run, request, area), row.read_write);
    TextList mine = {"2:5020/200.0"};
    EXPECT_EQ(area.rw_links, row.read_write ? mine : TextList{});
    EXPECT_EQ(area.ro_links, row.read_write ? TextList{} : mine);
    EXPECT_TRUE(area.sleeping_links.empty());
    EXPECT_TRUE(area.inactive_links.empty());
  }
}

TEST(PassiveAndActiveRules, GiveBackTheStandingAndLeaveOthersAlone) {
  RobotRequest request = link_request();
  AreaRecord rw, ro;
  rw.rw_links = {"2:5020/300", "2:5020/200"};
  // Point 1 of the same node is another link and must stay where it is.
  ro.ro_links = {"5020/200", "2:5020/200.1"};
  EXPECT_TRUE(passive_rule(request, rw));
  EXPECT_TRUE(passive_rule(request, ro));
  EXPECT_EQ(rw.rw_links, TextList{"2:5020/300"});
  EXPECT_EQ(rw.sleeping_links, TextList{"2:5020/200.0"});
  EXPECT_EQ(ro.ro_links, TextList{"2:5020/200.1"});
  // Read-only links rest in inactive_links and read-write ones in sleeping_links, which is how
  // active_rule knows the list to give back.
  EXPECT_EQ(ro.inactive_links, TextList{"2:5020/200.0"});
  EXPECT_TRUE(active_rule(request, rw));
  EXPECT_TRUE(active_rule(request, ro));
  EXPECT_EQ(rw.rw_links, (TextList{"2:5020/300", "2:5020/200.0"}));
  // The link returns at the end of the list, although it stood first before.
  EXPECT_EQ(ro.ro_links, (TextList{"2:5020/200.1", "2:5020/200.0"}));
  EXPECT_TRUE(rw.sleeping_links.empty());
  EXPECT_TRUE(ro.inactive_links.empty());
  AreaRecord none;
  EXPECT_FALSE(passive_rule(request, none));
  EXPECT_FALSE(active_rule(request, none));
}

TEST(MailRules, OffAddsOnceAndOnRemovesEveryEntry) {
  RobotRequest request = link_request();
  AreaRecord area;
  mail_off_rule(request, area);
  mail_off_rule(request, area);
  EXPECT_EQ(area.nomail_links, TextList{"2:5020/200.0"});
  // A second spelling of the requester, and below it a neighbouring node: switching mail on must
  // remove both entries of the first and spare the second.
  area.nomail_links.push_back("5020/200");
  area.nomail_links.push_back("2:5020/201");
  mail_on_rule(request, area);
  EXPECT_EQ(area.nomail_links, TextList{"2:5020/201"});
}

TEST(SettlePendingRequests, DeletesOnlyAfterAWrittenConfiguration) {
  TempDir dir;
  make_dirs(dir / "NETMAIL");
  for (bool written : {true, false}) {
    ::NetmailRun run;
    // The log lies outside NETMAIL, as does the serial file kept beside it, so neither is counted
    // as a message below.
    run.settings.log_file = dir / "brindlex.log";
    run.settings.netmail_dir = dir.path + "/NETMAIL/";
    run.aka_list.push_back(addr(2, 5020, 100));
    write_file(dir / "NETMAIL/10.MSG", std::string(200, 'x'));
    run.pending_requests.push_back(dir.path + "/NETMAIL/10.MSG");
    settle_pending_requests(run, written);
    EXPECT_EQ(file_exists(dir / "NETMAIL/10.MSG"), !written);
    EXPECT_TRUE(run.pending_requests.empty());
    std::string log = read_file(dir / "brindlex.log");
    EXPECT_EQ(log.find("10.MSG kept") != std::string::npos, !written);
    // The sysop's note is the only message written.
    std::size_t messages = list_dir(dir / "NETMAIL").size() - (written ? 0 : 1);
    // After a failed write the directory holds 10.MSG and the note, 2 - 1 = 1; after a good one it
    // is empty.
    EXPECT_EQ(messages, written ? 0u : 1u);
  }
}

}  // namespace
