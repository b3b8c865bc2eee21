// Whole runs of the robot: a request from a real tosser, replies too long for one message,
// runs that must leave brindlex.ctl alone, and a write-back that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

// No reply message carries a longer text.
constexpr std::size_t reply_limit = 65000;

// Asks the shell whether the program can be found and drops what it prints; only exit status 0
// counts as found. The name goes into the command line unquoted, so pass plain program names only.
bool have_program(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Here the request is made by other programs instead of request_bytes(): crashwrite puts it in a
// packet under pkt, and crashmail tosses that packet into the NETMAIL directory the robot reads.
TEST(RobotRun, AnswersARequestTossedByCrashmail) {
  if (!have_program("crashmail") || !have_program("crashwrite"))
    GTEST_SKIP() << "crashmail and crashwrite are not installed (Debian package crashmail)";
  RobotNode node;
  node.areas = "Echo AREA1\nDesc First\n";
  node.setup();
  for (const char* sub : {"inbound", "outbound", "tmp", "bad", "pkt"}) make_dirs(node.dir / sub);
  const std::string& d = node.dir.path;
  write_file(node.dir / "crashmail.prefs",
             "SYSOP \"Sysop\"\nLOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 6\n"
             "DUPEFILE \"" + d + "/dupes\" 200\nDEFAULTZONE 2\n"
             "INBOUND \"" + d + "/inbound\"\nOUTBOUND \"" + d + "/outbound\"\n"
             "TEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
             "PACKETDIR \"" + d + "/outbound\"\n"
             "AKA 2:5020/100.0\nDOMAIN \"FidoNet\"\nNODE 2:5020/200.0 \"\" \"\"\n"
             "NETMAIL \"NETMAIL\" 2:5020/100.0 MSG \"" + d + "/NETMAIL\"\n"
             "AREA \"BAD\" 2:5020/100.0 MSG \"" + d + "/bad\"\n");
  // The greeting line is there to show that ordinary text before the commands does no harm.
  write_file(node.dir / "request.txt", "Hello robot,\n+AREA1\n%QUERY\n");
  ProgramRun write;
  write.program = "/usr/bin/crashwrite";
  write.args = {"DIR", d + "/pkt", "FROMNAME", link_name, "FROMADDR", "2:5020/200",
                "TONAME", "FileMgr", "TOADDR", "2:5020/100", "SUBJECT", "secret",
                "TEXT", d + "/request.txt"};
  ASSERT_EQ(run_program(write).exit_code, 0);
  ProgramRun toss;
  toss.program = "/usr/bin/crashmail";
  toss.args = {"SETTINGS", d + "/crashmail.prefs", "TOSSDIR", d + "/pkt", "NOSECURITY"};
  ProgramResult tossed = run_program(toss);
  ASSERT_EQ(tossed.exit_code, 0) << tossed.out << tossed.err;
  std::vector<std::string> before = list_dir(node.dir / "NETMAIL");
  ASSERT_EQ(before.size(), 1u) << "crashmail left no netmail";
  // crashmail chose the file name, so it is taken from the directory and used below in place of
  // the usual 10.MSG.
  const std::string request = before[0];

  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has(request));
  std::vector<Reply> replies = node.replies(request);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[0].text.find("*AREA1           Read Only  First\n"), std::string::npos);
  EXPECT_EQ(replies[1].text, test_template + msg("RDONLY", {"AREA1"}));
  EXPECT_EQ(replies[1].to, link_name);
  EXPECT_EQ(node.links(), (std::vector<std::string>{"AREA1: Ro 2:5020/200.0"}));
}

// A list line has 1 + 16 + 9 + 70 + 1 = 97 bytes, so 1500 areas give 145,500 bytes. That is more
// than two messages of 65,000 can hold, so at least three are due.
TEST(RobotRun, LongListArrivesWholeInSeveralMessages) {
  RobotNode node;
  std::string expected = msg("LIST", {link_name, link_text, separator_line});
  const std::string desc(70, 'd');
  for (int i = 0; i < 1500; ++i) {
    std::string name = "AREA" + std::to_string(10000 + i);
    node.areas += "Free " + name + "\nDesc " + desc + "\n";
    std::string padded = name;
    padded.append(16 - name.size(), ' ');
    expected += "+" + padded + "Free     " + desc + "\n";
  }
  expected += separator_line + msg("ACCESS", {1500});
  // Guards the premise of the test: with a shorter list the check for three messages would mean
  // nothing.
  ASSERT_GT(expected.size(), 2 * reply_limit);
  node.setup();
  node.request("%LIST\r\n");
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies();
  ASSERT_GE(replies.size(), 3u);
  std::string joined;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const std::string& text = replies[i].text;
    EXPECT_LE(text.size(), reply_limit) << "part " << i;
    ASSERT_EQ(text.compare(0, test_template.size(), test_template), 0) << "part " << i;
    // Every part but the last must end with a whole line, so no list line is split between two
    // messages.
    if (i + 1 < replies.size()) {
      EXPECT_EQ(text.back(), '\n') << "part " << i;
    }
    EXPECT_EQ(replies[i].subject, "Brindlex reply");
    // Each part opens with the template again; it is taken off so that the joined parts can be
    // compared with one unbroken list.
    joined += text.substr(test_template.size());
  }
  EXPECT_EQ(joined, expected);
}

TEST(RobotRun, ListQueryAndHelpLeaveTheConfigurationUntouched) {
  RobotNode node;
  node.areas = "Free AREA1\nRw 2:5020/200\n; a comment among the areas\nEcho AREA2\n";
  node.setup();
  node.request("%LIST\r\n%QUERY\r\n%HELP\r\n", "secret", "10.MSG");
  node.request("%query\r\n", "secret", "11.MSG");
  std::string ctl = node.dir / "brindlex.ctl";
  // Sets the file's time far back, after setup() has written it. Even a rewrite with the same
  // bytes would then show as a newer time.
  struct utimbuf old_time = {1000000000, 1000000000};
  ASSERT_EQ(utime(ctl.c_str(), &old_time), 0);
  std::string before = node.ctl();
  ASSERT_EQ(node.run().exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat(ctl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(node.ctl(), before);
  EXPECT_FALSE(node.has("10.MSG"));
  EXPECT_FALSE(node.has("11.MSG"));
  // Three answers for 10.MSG and one for 11.MSG. Nothing was changed, so neither request gets a
  // collected reply.
  EXPECT_EQ(node.replies().size(), 4u);
}

// The file size limit is exactly the present size of brindlex.ctl, so the file cannot grow by the
// link line that +AREA1 adds, and writing it back fails.
TEST(RobotRun, FailedWriteBackKeepsTheRequestForTheNextRun) {
  RobotNode node;
  // A long head, so that every other file of the run stays below the limit.
  node.globals = "; " + std::string(3000, '=') + "\n";
  node.areas = "Free AREA1\nDesc First\nFree AREA2\nDesc Second\n";
  node.setup();
  node.request("+AREA1\r\n");
  node.request("%QUERY\r\n", "secret", "20.MSG");
  std::string before = node.ctl();
  ProgramResult r = node.run("M", static_cast<long long>(before.size()));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The failed write must leave the old file whole, not cut short.
  EXPECT_EQ(node.ctl(), before);
  EXPECT_TRUE(node.has("10.MSG"));    // its change is not on disk
  EXPECT_FALSE(node.has("20.MSG"));   // it changed nothing
  std::string log = node.log();
  EXPECT_NE(log.find(msg("CTLWRERR")), std::string::npos);
  EXPECT_NE(log.find("Request NETMAIL\\10.MSG kept"), std::string::npos);
  EXPECT_EQ(log.find("NETMAIL\\20.MSG kept"), std::string::npos);
  // The sysop must get a message that names the kept request; a log line alone is not enough.
  bool sysop_told = false;
  for (const Reply& reply : node.replies("10.MSG"))
    if (reply.to == "Sysop" && reply.text.find("NETMAIL\\10.MSG") != std::string::npos)
      sysop_told = true;
  EXPECT_TRUE(sysop_told);

  // Without the limit the next run answers it again and saves the change.
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_FALSE(node.has("10.MSG"));
  // There is just one link line, so answering the request a second time did not connect the area
  // twice.
  EXPECT_EQ(node.links(), (std::vector<std::string>{"AREA1: Rw 2:5020/200.0"}));
}

}  // namespace
