/*
 * Checks the sysop's note from collecting to the stored message file. The tests queue reports with
 * notify_sysop on a fresh Station, send them with send_sysop_note, then read back the message, the
 * log or both. They cover a single report, several joined ones, a note cut at its limit, and
 * writes that fail.
 */
#include "robot/netmail/sysop_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/run.h"
#include "robot/netmail/netmail.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

TEST(NotifySysop, SendsTheTextToTheSysopAtTheOwnAddress) {
  Station s;
  const FidoAddress own = addr(2, 5020, 100, 0);
  const std::string note = "File X.ZIP for area DEMO had a wrong CRC";
  notify_sysop(s.run, own, note);
  EXPECT_TRUE(s.messages().empty()) << "the note waits for the run's end";
  EXPECT_TRUE(send_sysop_note(s.run));
  ASSERT_EQ(s.messages(), std::vector<std::string>{"2.MSG"});
  StoredMessage r = decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG"));
  EXPECT_EQ(r.header.fromUserName, "Brindlex");
  EXPECT_EQ(r.header.toUserName, "Olga Sysop");
  EXPECT_EQ(r.header.subject, "Brindlex 1.11: note to the sysop");
  EXPECT_EQ(r.header.destNet, 5020u);
  EXPECT_EQ(r.header.destNode, 100u);
  EXPECT_EQ(r.header.origNode, 100u);
  // The stored text ends with a line end that the report itself did not have.
  EXPECT_EQ(r.text, note + "\n");
  EXPECT_NE(s.log().find("Sending mail to 2:5020/100.0"), std::string::npos);

  // The first call emptied the collection, so this one succeeds without writing a second message.
  EXPECT_TRUE(send_sysop_note(s.run)) << "nothing more to send";
  ASSERT_EQ(s.messages().size(), 1u);

  // A directory that is not there makes the write fail; with a single report the log says its
  // report instead of a number of reports.
  s.run.base.settings.netmail_dir = s.dir.path + "/MISSING/";
  notify_sysop(s.run, own, note);
  EXPECT_FALSE(send_sysop_note(s.run));
  EXPECT_NE(s.log().find("The note to the sysop could not be written; the log holds its report."),
            std::string::npos);
}

// Reports of a run, one after the other in one note, a blank line between two of them.
TEST(NotifySysop, ARunsReportsGoIntoOneNote) {
  struct Row {
    std::vector<std::string> reports;
    std::string text;
  };
  // The first row joins reports without a line end, which takes two line ends between them. In the
  // second row the reports bring one of their own, so only one is added and the gap is still a
  // single blank line.
  const std::vector<Row> rows = {
      {{"Error sending A.ZIP to 2:5020/1 !", "Error sending A.ZIP to 2:5020/2 !"},
       "Error sending A.ZIP to 2:5020/1 !\n\nError sending A.ZIP to 2:5020/2 !\n"},
      {{"Loops from 2:5020/2: 1\n", "Area X created\n", "last"},
       "Loops from 2:5020/2: 1\n\nArea X created\n\nlast\n"},
  };
  for (const Row& row : rows) {
    Station s;
    const FidoAddress own = addr(2, 5020, 100, 0);
    for (const std::string& report : row.reports) notify_sysop(s.run, own, report);
    EXPECT_TRUE(send_sysop_note(s.run));
    ASSERT_EQ(s.messages(), std::vector<std::string>{"2.MSG"});
    EXPECT_EQ(decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG")).text, row.text);
  }
}

TEST(NotifySysop, ANoteStopsShortOfItsLimitAndCountsTheRest) {
  Station s;
  const std::string report(1000, 'x');
  // 32000 / 1000 + 5 gives 37 reports, enough to pass the limit with some left over: 31 reports
  // and 30 gaps of two bytes make 31,060 bytes, one more would make 32,062, so 6 are only counted.
  const std::size_t reports = sysop_note_limit / 1000 + 5;
  for (std::size_t i = 0; i < reports; ++i) notify_sysop(s.run, addr(2, 5020, 100, 0), report);
  EXPECT_TRUE(send_sysop_note(s.run));
  ASSERT_EQ(s.messages().size(), 1u);
  const std::string text = decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG")).text;
  // The extra 100 bytes leave room for the closing line, which is added after the limit check.
  EXPECT_LE(text.size(), sysop_note_limit + 100);
  // 31 reports and the blank lines between them fit into 32,000 bytes.
  EXPECT_NE(text.find("\n\n" + std::to_string(reports - 31) +
                      " further reports of this run are in the log.\n"),
            std::string::npos);
}

TEST(NotifySysop, ASysopWhoTookARobotNameGetsNoNote) {
  Station s;
  // The name differs from the robot's own in letter case only, and the note is still refused.
  s.run.base.settings.sysop_name = "BRINDLEX";
  notify_sysop(s.run, addr(2, 5020, 100, 0), "A note");
  EXPECT_FALSE(send_sysop_note(s.run));
  EXPECT_TRUE(s.messages().empty());
  EXPECT_NE(s.log().find("not written: it is addressed to the robot name BRINDLEX !"),
            std::string::npos);
}

}  // namespace
