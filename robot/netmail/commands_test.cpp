// The robot commands on a run's areas, and settling the requests that wait for brindlex.ctl.
#include "robot/netmail/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/netmail/netmail_run.h"
#include "robot/netmail/robot_pass.h"
#include "robot/netmail/sysop_note.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// The second address is the requester's: the tests below look for 2:5020/200 in the link lists.
RobotRequest link_request() {
  return make_request(addr(2, 5020, 100), addr(2, 5020, 200), "Link", "FILEMGR", "pw");
}

TEST(AreaNameMatches, OverTheNameLengthWithoutRegardToCase) {
  AreaRecord foo;
  foo.name = "Foo";
  struct Row {
    const char* text;
    bool match;
  } rows[] = {{"FOO", true}, {"foobar", true}, {"fOo\r\n", true}, {"FO", false},
              {"", false},   {"BFOO", false}};
  // Only the name's three characters are compared, so "foobar" and "fOo\r\n" match whatever
  // follows them, while "FO" and "" are too short to hold the name.
  for (const Row& row : rows) EXPECT_EQ(area_name_matches(foo, row.text), row.match) << row.text;
}

TEST(CommandPassiveByName, TakesTheExactTagElseTheFirstAreaTheTextBeginsWith) {
  // "*FOOBAR" is FOOBAR's tag; "*FOOBARX" is no area's, so FOO (compared over its length) is
  // the one area looked at, and FOOBAR is not reached.
  NetmailRecords run_records;
  ::NetmailRun& run = run_records.netmail;
  run.base.catalogue.loaded = true;
  run.base.settings.log_file = "/dev/null";
  for (const char* name : {"FOO", "FOOBAR"}) {
    AreaRecord& area = run.base.settings.areas.emplace_back();
    area.name = name;
  }
  // Taken once both areas are in the list, since a later emplace_back could leave such references
  // dangling.
  AreaRecord& foo = run.base.settings.areas[0];
  AreaRecord& foobar = run.base.settings.areas[1];
  foobar.rw_links = {"2:5020/200"};
  RobotRequest request = link_request();
  // With this set, request_password_ok returns true before it reaches check_password, so the run
  // needs no password set up.
  request.password_passed = true;
  // The requester has no standing in FOO yet, so nothing moves and no reply line is added. The
  // result is still true, as false is kept for a failed password.
  ASSERT_TRUE(command_passive_by_name(run, request, "FOOBARX\n"));
  EXPECT_EQ(foobar.rw_links, TextList{"2:5020/200"});
  EXPECT_TRUE(request.reply_lines.empty());

  // The exact tag wins over FOO, which comes first in the list and is also a prefix of the text.
  ASSERT_TRUE(command_passive_by_name(run, request, "foobar\n"));
  EXPECT_TRUE(foobar.rw_links.empty());
  // The rule writes the address with its point, ".0", though the entry it replaced had none.
  EXPECT_EQ(foobar.sleeping_links, TextList{"2:5020/200.0"});

  foo.rw_links = {"2:5020/200"};
  // The same text as in the first call now has an effect, because the requester stands in FOO.
  ASSERT_TRUE(command_passive_by_name(run, request, "FOOBARX\n"));
  EXPECT_TRUE(foo.rw_links.empty());
  EXPECT_EQ(foo.sleeping_links, TextList{"2:5020/200.0"});
}

TEST(CommandConnectMask, BeyondTheRequestsMaskLinesOnlyACountFollows) {
  NetmailRecords run_records;
  ::NetmailRun& run = run_records.netmail;
  run.base.catalogue.loaded = true;
  run.base.catalogue.catalogue_text = "\nRDWR \"%s: rw\n\"\nMASKMORE \"%d more by %s\n\"\n";
  run.base.settings.log_file = "/dev/null";
  for (const char* name : {"NODE1", "OTHER", "NODE2", "NODE3"}) {
    AreaRecord& area = run.base.settings.areas.emplace_back();
    area.name = name;
    area.kind = AreaKind::Free;
  }
  RobotRequest request = link_request();
  request.password_passed = true;
  // Leaves room for one line: NODE1 brings the counter to the limit, then NODE2 and NODE3 raise
  // only the unlisted count, giving the 2 in the closing line.
  request.mask_lines = mask_lines_per_request - 1;
  ASSERT_TRUE(command_connect_mask(run, request, "NODE*"));
  // Every matching area is connected; one of them is named, the other two only counted.
  for (std::size_t i : {0u, 2u, 3u})
    EXPECT_EQ(run.base.settings.areas[i].rw_links, TextList{"2:5020/200.0"});
  EXPECT_TRUE(run.base.settings.areas[1].rw_links.empty());
  EXPECT_EQ(request.reply_lines, (TextList{"NODE1: rw\n", "2 more by NODE*\n"}));
  // The closing MASKMORE line goes in through add_reply_line directly, so it does not count
  // towards the limit.
  EXPECT_EQ(request.mask_lines, mask_lines_per_request);
}

TEST(SettlePendingRequests, DeletesOnlyAfterAWrittenConfiguration) {
  TempDir dir;
  make_dirs(dir / "NETMAIL");
  // Both passes share the directory, so the written case has to come first: it leaves NETMAIL
  // empty, whereas the other leaves 10.MSG and a note that would upset the next count.
  for (bool written : {true, false}) {
    NetmailRecords run_records;
    ::NetmailRun& run = run_records.netmail;
    run.base.settings.log_file = dir / "brindlex.log";
    run.base.settings.netmail_dir = dir.path + "/NETMAIL/";
    run.base.aka_list.push_back(addr(2, 5020, 100));
    write_file(dir / "NETMAIL/10.MSG", std::string(200, 'x'));
    RobotPass pass;
    pass.pending_requests.push_back(dir.path + "/NETMAIL/10.MSG");
    settle_pending_requests(run, pass, written);
    send_sysop_note(run);
    EXPECT_EQ(file_exists(dir / "NETMAIL/10.MSG"), !written);
    // The list is emptied in both cases, also when the request's file stays on disk.
    EXPECT_TRUE(pass.pending_requests.empty());
    std::string log = read_file(dir / "brindlex.log");
    EXPECT_EQ(log.find("10.MSG kept") != std::string::npos, !written);
    // The sysop's note is the only message written.
    std::size_t messages = list_dir(dir / "NETMAIL").size() - (written ? 0 : 1);
    EXPECT_EQ(messages, written ? 0u : 1u);
  }
}

}  // namespace
