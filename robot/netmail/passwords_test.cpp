/*
 * Checks password verdicts together with the reports they lead to. check_password goes first and
 * collects a refusal in the run; send_violation_reports then writes it out, and the stored message
 * and the log are compared with the expected texts. Refusal tests build their own Station, so no
 * report carries over between them. The last test measures the subjects in the shipped catalogue.
 */
#include "robot/netmail/passwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/violation_reports.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Read before the tests start, so the expected texts follow the shipped file instead of repeating
// its words.
const std::string shipped_template = read_file(source_dir() + "/data/Brindlex.tpl");

TEST(CheckPassword, ResultsAndReports) {
  using enum PasswordCheck;
  // Which refusal text the report must carry, if one is due; being scoped, its unknown does not
  // clash with PasswordCheck::unknown brought in above.
  enum class Sent { nothing, illegal, unknown };
  struct Row {
    const char* what;
    FidoAddress requester;
    std::string given;
    PasswordCheck result;
    Sent sent;
  };
  // Rows for 2:5020/1 meet two entries: Kw7Other equals the second, yet is wrong because the
  // first, kw7secret, decides. An empty entry is still an entry, so an empty password matches it,
  // while a node without an entry is unknown even when its point has one.
  const std::vector<Row> rows = {
      {"right password", addr(2, 5020, 1, 0), "Kw7Secret", right, Sent::nothing},
      {"other letter case", addr(2, 5020, 1, 0), "KW7SECRET", right, Sent::nothing},
      {"first of two entries decides", addr(2, 5020, 1, 0), "Kw7Other", wrong, Sent::illegal},
      {"a character less", addr(2, 5020, 1, 0), "Kw7Secre", wrong, Sent::illegal},
      {"a character more", addr(2, 5020, 1, 0), "Kw7Secrets", wrong, Sent::illegal},
      {"empty against a password", addr(2, 5020, 1, 0), "", wrong, Sent::illegal},
      {"empty against an empty entry", addr(2, 5020, 3, 0), "", right, Sent::nothing},
      {"a password against an empty entry", addr(2, 5020, 3, 0), "Kw7Any", wrong, Sent::illegal},
      {"the node of a listed point", addr(2, 5020, 2, 0), "Kw7Point", unknown, Sent::unknown},
      {"the listed point", addr(2, 5020, 2, 1), "kw7point", right, Sent::nothing},
      {"not listed at all", addr(1, 100, 9, 0), "Kw7Secret", unknown, Sent::unknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Station s;
    s.run.base.settings.passwords = {{addr(2, 5020, 1, 0), "kw7secret"},
                                     {addr(2, 5020, 1, 0), "Kw7Other"},
                                     {addr(2, 5020, 2, 1), "Kw7Point"},
                                     {addr(2, 5020, 3, 0), ""}};
    // A non-zero point, so that losing it on the way to the header would show.
    const FidoAddress own = addr(2, 5020, 100, 5);
    EXPECT_EQ(check_password(s.run, "Link Sysop", row.requester, own, row.given), row.result);
    EXPECT_TRUE(s.messages().empty()) << "reports go out at the run's end";
    send_violation_reports(s.run);

    if (row.sent == Sent::nothing) {
      EXPECT_TRUE(s.messages().empty());
      EXPECT_EQ(s.log(), "");
      continue;
    }
    // ASSERT ends the whole test here, as the next line needs that file; the remaining rows then
    // do not run.
    ASSERT_EQ(s.messages(), std::vector<std::string>{"2.MSG"});
    StoredMessage r = decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG"));
    EXPECT_EQ(r.header.fromUserName, "Brindlex");
    EXPECT_EQ(r.header.toUserName, "Link Sysop");
    EXPECT_EQ(r.header.subject, "Brindlex 1.11: security violation");
    EXPECT_EQ(r.header.Attribute, attribute_local | attribute_kill_sent);
    EXPECT_EQ(r.header.destZone, static_cast<unsigned>(row.requester.zone));
    EXPECT_EQ(r.header.destNet, static_cast<unsigned>(row.requester.net));
    EXPECT_EQ(r.header.destNode, static_cast<unsigned>(row.requester.node));
    EXPECT_EQ(r.header.destPoint, static_cast<unsigned>(row.requester.point));
    EXPECT_EQ(r.header.origNet, 5020u);
    EXPECT_EQ(r.header.origNode, 100u);
    EXPECT_EQ(r.header.origPoint, 5u);
    const std::string requester_text = format_address(row.requester);
    // rfind from position 0 can match only at the start, so this is a prefix test. INTL names the
    // destination, then the origin, without points: for 2:5020/1.0 it reads 2:5020/1 2:5020/100.
    // The points are checked in the header above.
    EXPECT_EQ(r.kludges.rfind("\1INTL " + std::to_string(row.requester.zone) + ":" +
                                  std::to_string(row.requester.net) + "/" +
                                  std::to_string(row.requester.node) + " 2:5020/100\n",
                              0),
              0u);
    if (row.sent == Sent::illegal) {
      EXPECT_EQ(r.text, shipped_template + "Dear Link Sysop,\n\nthe password given for " +
                            requester_text + " is not the right one.\n");
    } else {
      EXPECT_EQ(r.text, shipped_template + "Dear Link Sysop,\n\n" + requester_text +
                            " is not known here; Brindlex answers linked systems only.\n");
    }

    // The sysop learns of it from the log; the password given is never shown there.
    std::string log = s.log();
    EXPECT_NE(log.find("Sending mail to " + requester_text), std::string::npos);
    // find puts an empty string at position 0, so the row with an empty password would fail here
    // without this guard.
    if (!row.given.empty()) {
      EXPECT_EQ(log.find(row.given), std::string::npos);
    }
    // The search above is case-sensitive and covers the password given; these two also catch the
    // stored one, such as kw7secret.
    EXPECT_EQ(log.find("Kw7"), std::string::npos);
    EXPECT_EQ(log.find("kw7"), std::string::npos);
  }
}

TEST(CheckPassword, ReportThatCannotBeWrittenStillRefuses) {
  Station s;
  // With this directory the write fails, yet both verdicts below must come out as usual.
  s.run.base.settings.netmail_dir = s.dir.path + "/MISSING/";
  s.run.base.settings.passwords = {{addr(2, 5020, 1, 0), "right"}};
  EXPECT_EQ(check_password(s.run, "Sysop", addr(2, 5020, 1, 0), addr(2, 5020, 100, 0), "wrong"),
            PasswordCheck::wrong);
  EXPECT_EQ(check_password(s.run, "Sysop", addr(2, 5020, 7, 0), addr(2, 5020, 100, 0), "wrong"),
            PasswordCheck::unknown);
  send_violation_reports(s.run);
  EXPECT_NE(s.log().find("Error writing netmail message !"), std::string::npos);
  EXPECT_EQ(s.log().find("wrong"), std::string::npos);
}

TEST(CheckPassword, NoTemplateMeansNoOpening) {
  Station s(false);
  EXPECT_EQ(check_password(s.run, "Sysop", addr(2, 5020, 7, 0), addr(2, 5020, 100, 0), "x"),
            PasswordCheck::unknown);
  send_violation_reports(s.run);
  StoredMessage r = decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG"));
  // Without a template the text starts at the greeting; the address keeps its .0 point.
  EXPECT_EQ(r.text,
            "Dear Sysop,\n\n2:5020/7.0 is not known here; Brindlex answers linked systems only.\n");
}

// write_netmail refuses a subject over 71 characters; the shipped texts must never be refused.
TEST(ShippedCatalogue, ReportSubjectsFitTheSubjectField) {
  NetmailRecords run_records;
  ::NetmailRun& run = run_records.netmail;
  run.base.settings.home_dir = source_dir() + "/data/";
  ASSERT_TRUE(load_catalogue(run.base, "brindlex.msg"));
  for (const char* handle : {"SECVIOLATION", "NOTIFYSYSOP"}) {
    SCOPED_TRACE(handle);
    std::string subject = message_text(run.base, handle, {program_name, program_version});
    EXPECT_LE(subject.size(), 71u);
    // A placeholder for an unknown handle could be short enough to pass the length check, so it is
    // ruled out separately.
    EXPECT_EQ(subject.find("<unknown message"), std::string::npos);
  }
}

}  // namespace
