// What strangers and other robots can cost the netmail robot: floods of %HELP and of refused
// passwords, ping-pong with another robot, kludges smuggled into replies, private areas.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/robot_node.h"
#include "tests/e2e/toss_node.h"

using namespace robot_e2e;

namespace {

const std::string help_subject = "Brindlex 1.11 help";
const std::string violation_subject = msg("SECVIOLATION", {program_name, program_version});

// Forged addresses, three %HELP each and no password: 32 answers in the run, one to each, and
// every forged request is gone; a link that gives its password is still answered in full.
TEST(HostileRobot, HelpWithoutAPasswordIsCappedPerRequestAndPerRun) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  const int forged = 40;
  for (int i = 0; i < forged; ++i)
    node.put_request(std::to_string(10 + i) + ".MSG",
                     request_bytes("%HELP %HELP %HELP", "", "Brindlex", 100, "Forger",
                                   static_cast<unsigned>(1000 + i)));
  node.request("%HELP %HELP", "secret", "90.MSG");
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies("");
  std::size_t to_link = 0, to_forgers = 0;
  std::set<unsigned> forged_nodes;
  for (const Reply& r : replies) {
    EXPECT_EQ(r.subject, help_subject);
    if (r.dest_node == 200) {
      ++to_link;
    } else {
      ++to_forgers;
      EXPECT_TRUE(forged_nodes.insert(r.dest_node).second) << "two answers to " << r.dest_node;
    }
  }
  EXPECT_EQ(to_link, 2u);
  EXPECT_EQ(to_forgers, 32u);
  for (int i = 0; i < forged; ++i) EXPECT_FALSE(node.has(std::to_string(10 + i) + ".MSG")) << i;
  EXPECT_FALSE(node.has("90.MSG"));
  EXPECT_NE(node.log().find("8 requests without a right password were deleted unanswered: at "
                            "most 32 of them get a %HELP answer in one run"),
            std::string::npos)
      << node.log();

  // Nothing was kept to be answered again.
  const std::size_t before = replies.size();
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_EQ(node.replies("").size(), before);
}

// Refused passwords, from requests and from TICs: one report per address in a run that says
// what each refusal would have said, and none to that address again on the same day.
TEST(HostileRobot, RefusedRequestsDrawOneReportPerAddressAndDay) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  for (int i = 0; i < 5; ++i)
    node.put_request(std::to_string(10 + i) + ".MSG",
                     request_bytes("+AREA1\r\n", "WRONG", "Brindlex", 100,
                                   "Name " + std::to_string(i)));
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies("");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, violation_subject);
  EXPECT_EQ(replies[0].to, "Name 0");
  std::string expected = test_template;
  for (int i = 0; i < 5; ++i) expected += msg("ILLEGALPWD", {"Name " + std::to_string(i), link_text});
  EXPECT_EQ(replies[0].text, expected);
  EXPECT_EQ(node.links(), std::vector<std::string>{});

  // The same day: the next refusal is logged, no second report.
  node.request("+AREA1\r\n", "WRONG", "20.MSG");
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_EQ(node.replies("").size(), 1u);
  EXPECT_FALSE(node.has("20.MSG"));
  EXPECT_NE(node.log().find("1 security-violation report not sent: their addresses had one "
                            "today"),
            std::string::npos);
}

TEST(HostileRobot, ForgedTicsWithWrongPasswordsDrawOneReport) {
  toss_e2e::TossNode node;
  node.setup();
  const std::string bytes = "forged bytes";
  for (int i = 0; i < 20; ++i) {
    toss_e2e::TicSpec tic;
    tic.file = "F" + std::to_string(i) + ".ZIP";
    tic.pw = "WRONG";
    node.deliver("F" + std::to_string(i) + ".TIC", tic, &bytes);
  }
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<toss_e2e::Mail> reports = node.violations();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].header.destNode, 2u);
  const std::string one = msg("ILLEGALPWD", {"Sysop", "2:5020/2.0"});
  std::string expected = "Template line\n\n";
  for (int i = 0; i < 8; ++i) expected += one;
  expected += "\nAnd 12 more refused attempts from 2:5020/2.0 in this run.\n";
  EXPECT_EQ(reports[0].text, expected);
}

struct RobotReplyCase {
  const char* name;
  std::string from;
  std::string subject;
  std::string text;
  bool answered;  ///< false: deleted unanswered as a robot's reply
};

void PrintTo(const RobotReplyCase& c, std::ostream* os) { *os << c.name; }

class HostileRobotReply : public testing::TestWithParam<RobotReplyCase> {};

// Another robot's reply to a report holds no command at the start of a line: it gets nothing.
TEST_P(HostileRobotReply, IsDeletedUnansweredUnlessItHoldsACommand) {
  const RobotReplyCase& c = GetParam();
  RobotNode node;
  node.areas = "Free AREA1\nFree FILES\n";
  node.setup();
  node.put_request("10.MSG", request_bytes(c.text, c.subject, "Brindlex", 100, c.from, 400));
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_FALSE(node.has("10.MSG"));
  const std::vector<Reply> replies = node.replies("");
  const bool dropped =
      node.log().find("Request NETMAIL\\10.MSG from " + c.from +
                      " (2:5020/400.0) is a robot's reply: deleted unanswered") !=
      std::string::npos;
  EXPECT_EQ(dropped, !c.answered) << node.log();
  EXPECT_EQ(replies.size(), c.answered ? 1u : 0u);
  if (c.answered && !replies.empty()) {
    EXPECT_EQ(replies[0].subject, violation_subject);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Robots, HostileRobotReply,
    testing::Values(
        RobotReplyCase{"AllFixUnknownPassword", "AllFix", "Re: your request",
                       " * Unknown password\r\n * Nothing done\r\n", false},
        RobotReplyCase{"UnknownPasswordLine", "Sysop", "hello",
                       "Unknown password for your node\r\n", false},
        RobotReplyCase{"ReplySubject", "Sysop", "Filemgr Reply", "Your request:\r\n", false},
        RobotReplyCase{"ReportSubject", "Sysop", "Weekly report", "Nothing new\r\n", false},
        RobotReplyCase{"RobotFromName", "FileFix", "x", "Hello\r\nThere\r\n", false},
        // brindlex's own report as another node's brindlex sends it
        RobotReplyCase{"BrindlexsOwnReport", "Sysop", "x",
                       "Dear Sysop,\r\n\r\nthe request carried a wrong password.\r\n", false},
        // A command at the start of a line is always scanned (and here refused).
        RobotReplyCase{"CommandLineCounts", "AllFix", "Reply",
                       " * Unknown password\r\n+AREA1\r\n", true},
        RobotReplyCase{"AreaNameLineCounts", "AllFix", "Reply",
                       " * Unknown password\r\nFILES\r\n", true},
        RobotReplyCase{"PercentCommandCounts", "AllFix", "Reply", "%LIST\r\n * x\r\n", true},
        // Not a robot's reply: the scan's password check draws the report.
        RobotReplyCase{"PlainTextFromAPerson", "Sysop", "x", "Hello\r\nThere\r\n", true}),
    [](const testing::TestParamInfo<RobotReplyCase>& row) { return std::string(row.param.name); });

// A From name that holds line ends and ^A lines stays text in the report: its control bytes are
// '?' in the To field and in the "Dear" line, and the only kludges are brindlex's own.
TEST(HostileRobot, KludgesInTheNameStayTextInTheReport) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  const std::string name = "X\r\1TOPT 7\r\1FLAGS KFS";
  node.put_request("10.MSG", request_bytes("+AREA1\r\n", "WRONG", "Brindlex", 100, name));
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies("");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].to, "X??TOPT 7??FLAGS KFS");
  EXPECT_EQ(replies[0].text, test_template + msg("ILLEGALPWD", {"X??TOPT 7??FLAGS KFS", link_text}));
  for (const std::string& file : list_dir(node.dir / "NETMAIL")) {
    const std::string bytes = read_file(node.dir / ("NETMAIL/" + file));
    EXPECT_EQ(bytes.find("\1TOPT"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("\1FLAGS"), std::string::npos) << file;
  }
}

struct KludgeCase {
  const char* name;
  std::string kludges;  ///< before the request's command
  std::string fmpt;     ///< the FMPT point brindlex reads, as its reply's TOPT ("" none)
};

void PrintTo(const KludgeCase& c, std::ostream* os) { *os << c.name; }

class HostileKludge : public testing::TestWithParam<KludgeCase> {};

TEST_P(HostileKludge, PointsAreReadFromLineStartsAsUnsigned16Bit) {
  const KludgeCase& c = GetParam();
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  // Each point of the node has the link's password: the reply's TOPT shows what was read.
  write_file(node.dir / "passwords.lst",
             crlf("2:5020/200 secret\n2:5020/200.1 secret\n2:5020/200.65535 secret\n"));
  node.put_request("10.MSG", request_bytes(c.kludges + "%QUERY\r\n", "secret"));
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies("");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, "Brindlex reply");
  const std::string bytes = read_file(node.dir / ("NETMAIL/" + list_dir(node.dir / "NETMAIL")[0]));
  const std::size_t topt = bytes.find("\1TOPT ");
  if (c.fmpt.empty()) {
    EXPECT_EQ(topt, std::string::npos);
  } else {
    ASSERT_NE(topt, std::string::npos);
    EXPECT_EQ(bytes.substr(topt, 8 + c.fmpt.size()), "\1TOPT " + c.fmpt + "\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kludges, HostileKludge,
    testing::Values(KludgeCase{"PointOne", "\1FMPT 1\r\n", "1"},
                    KludgeCase{"HighestPoint", "\1FMPT 65535\r\n", "65535"},
                    KludgeCase{"BeyondSixteenBits", "\1FMPT 65536\r\n", ""},
                    KludgeCase{"WrapsToOneNoMore", "\1FMPT 65537\r\n", ""},
                    KludgeCase{"InsideALine", "Text \1FMPT 1\r\n", ""},
                    KludgeCase{"AfterTopt", "\1TOPT 0\r\n\1FMPT 1\r\n", "1"}),
    [](const testing::TestParamInfo<KludgeCase>& row) { return std::string(row.param.name); });

// A guest of one private area sees that one, not the private areas of others.
TEST(HostileRobot, ListShowsAPrivateAreaOnlyToItsGuests) {
  RobotNode node;
  node.areas = "Private PRIVA\nDesc Ours\nGuest 2:5020/200\nPrivate SECRETB\nDesc Bee\n"
               "Private SECRETC\nDesc Cee\nFree OPEN\nDesc Open\n";
  node.setup();
  node.request("%LIST\r\n+SECRETB\r\n");
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].text.find("SECRET"), std::string::npos) << replies[0].text;
  EXPECT_NE(replies[0].text.find("+PRIVA "), std::string::npos);
  EXPECT_NE(replies[0].text.find(msg("ACCESS", {2})), std::string::npos);
  EXPECT_EQ(replies[1].text, test_template + msg("NOTCON"));
}

}  // namespace
