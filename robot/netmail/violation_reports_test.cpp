/*
 * Runs the collecting and sending of violation reports against a Station fixture and checks the
 * messages, the day record and the log it leaves. Each test builds its own Station, calls
 * collect_violation for the refusals it needs and then send_violation_reports once. The expected
 * message texts start with the template file's content, read from the source tree.
 */
#include "robot/netmail/violation_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "robot/netmail/netmail_run.h"
#include "robot/platform/dos.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

std::string today() {
  const DosTime t = dos_local_time();
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

TEST(ViolationReports, OneReportPerAddressHoldsEveryRefusalInOrder) {
  Station s;
  const FidoAddress own = addr(2, 5020, 100, 0);
  collect_violation(s.run, "Sysop", addr(2, 5020, 2, 0), own, "first\n");
  // Same requester as the call before, with another name and sending address: both must be ignored
  // and only the text added.
  collect_violation(s.run, "Other", addr(2, 5020, 2, 0), addr(2, 5020, 100, 1), "second\n");
  collect_violation(s.run, "Link", addr(2, 5020, 3, 0), own, "third\n");
  // Collecting alone must write no message.
  EXPECT_TRUE(s.messages().empty());
  send_violation_reports(s.run);
  ASSERT_EQ(s.messages(), (std::vector<std::string>{"2.MSG", "3.MSG"}));
  const std::string tpl = read_file(source_dir() + "/data/Brindlex.tpl");
  StoredMessage a = decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG"));
  EXPECT_EQ(a.header.toUserName, "Sysop") << "the first refusal names the addressee";
  EXPECT_EQ(a.header.destNode, 2u);
  EXPECT_EQ(a.header.origPoint, 0u);
  EXPECT_EQ(a.text, tpl + "first\nsecond\n");
  StoredMessage b = decode_stored_message(read_file(s.dir / "NETMAIL/3.MSG"));
  EXPECT_EQ(b.text, tpl + "third\n");
  // The file is compared as raw bytes, so the CR LF line ends count; the lines stand in the order
  // of the address texts.
  EXPECT_EQ(read_file(s.dir / "BRINDLEX.SVR"),
            today() + " 2:5020/2.0\r\n" + today() + " 2:5020/3.0\r\n");
}

TEST(ViolationReports, ADayRecordKeepsTodaysAddressesAndDropsOldDays) {
  Station s;
  // Four cases in one file: node 3 on an old day, node 2 today, a line without a day, and node 9
  // today without a line end. Only node 2 may count as reported, so node 3 gets its message.
  write_file(s.dir / "BRINDLEX.SVR", "19991231 2:5020/3.0\r\n" + today() +
                                         " 2:5020/2.0\r\nbroken line\r\n" + today() +
                                         " 2:5020/9.0");  // a cut last line counts for nothing
  collect_violation(s.run, "Sysop", addr(2, 5020, 2, 0), addr(2, 5020, 100, 0), "again\n");
  collect_violation(s.run, "Sysop", addr(2, 5020, 3, 0), addr(2, 5020, 100, 0), "new day\n");
  send_violation_reports(s.run);
  ASSERT_EQ(s.messages(), std::vector<std::string>{"2.MSG"});
  EXPECT_EQ(decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG")).header.destNode, 3u);
  // The rewritten record gains node 3 under today and loses the old, broken and cut lines.
  EXPECT_EQ(read_file(s.dir / "BRINDLEX.SVR"),
            today() + " 2:5020/2.0\r\n" + today() + " 2:5020/3.0\r\n");
  EXPECT_NE(s.log().find("1 security-violation report not sent: their addresses had one today"),
            std::string::npos)
      << s.log();
}

TEST(ViolationReports, ManyRefusalsAreCountedBeyondTheFirstEight) {
  Station s;
  // Twenty refusals of one address fill the eight kept texts and leave 20 - 8 = 12 for the closing
  // line.
  for (int i = 0; i < 20; ++i)
    collect_violation(s.run, "Sysop", addr(2, 5020, 2, 0), addr(2, 5020, 100, 0), "refused\n");
  send_violation_reports(s.run);
  ASSERT_EQ(s.messages(), std::vector<std::string>{"2.MSG"});
  std::string expected = read_file(source_dir() + "/data/Brindlex.tpl");
  for (int i = 0; i < refusals_per_report; ++i) expected += "refused\n";
  expected += "\nAnd 12 more refused attempts from 2:5020/2.0 in this run.\n";
  EXPECT_EQ(decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG")).text, expected);
}

TEST(ViolationReports, NoMoreThanTheRunsCapGoOutAndTheRestAreNotRecorded) {
  Station s;
  // 35 different nodes, 1000 to 1034, make 35 separate reports, three above the limit of 32.
  for (int i = 0; i < reports_per_run + 3; ++i)
    collect_violation(s.run, "Sysop", addr(2, 5020, static_cast<std::int16_t>(1000 + i), 0),
                      addr(2, 5020, 100, 0), "refused\n");
  send_violation_reports(s.run);
  EXPECT_EQ(s.messages().size(), static_cast<std::size_t>(reports_per_run));
  const std::string record = read_file(s.dir / "BRINDLEX.SVR");
  // One line for each report sent: the three held back must stay out of the record, or they would
  // count as reported today.
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), reports_per_run);
  EXPECT_NE(s.log().find("3 security-violation reports not sent: at most 32 go out in one run"),
            std::string::npos)
      << s.log();
}

}  // namespace
