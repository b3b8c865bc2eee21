// brindlex R: the sysop's robot commands for a link from the shell. The link lists afterwards,
// the replies on standard output, no netmail written, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

// Starts brindlex in the node's directory, with BRINDLEX_HOME pointing to the home inside it, so
// the node must have been set up before.
ProgramResult run_r(const RobotNode& node, const std::vector<std::string>& args) {
  ProgramRun r;
  r.program = brindlex_path();
  r.args = args;
  r.cwd = node.dir.path;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
  return run_program(r);
}

/// The replies printed between their marker lines: the subject line, then the text.
std::vector<std::string> printed_replies(const std::string& out) {
  std::vector<std::string> replies;
  const std::string open = "==== Reply ";
  // Each round cuts out one reply: "==== Reply ...: Subject ====", a line end, "Text" and "====
  // End of reply " become Subject, a line end and Text.
  for (std::size_t at = out.find(open); at != std::string::npos; at = out.find(open, at + 1)) {
    const std::size_t head_end = out.find(" ====\n", at);
    // The space belongs to the search: a colon inside an address such as 2:5020/200.0 does not
    // match.
    const std::size_t colon = out.find(": ", at);
    const std::size_t end = out.find("==== End of reply ", head_end);
    // Checked before substr() uses the positions. A reply without its end marker stops the loop,
    // and the list that comes back is then too short for the test.
    if (head_end == std::string::npos || colon == std::string::npos || end == std::string::npos)
      break;
    // The 2 is the length of ": " and the 6 that of " ====\n".
    replies.push_back(out.substr(colon + 2, head_end - colon - 2) + "\n" +
                      out.substr(head_end + 6, end - head_end - 6));
  }
  return replies;
}

// Builds the form that printed_replies() returns for one reply, so the two must change together.
std::string reply(const std::string& body) { return "Brindlex reply\n" + test_template + body; }

// An area line of a %LIST or %QUERY answer. The name is filled up to 16 characters, so ONE gets 13
// spaces. A longer name stays whole, and the size check keeps the unsigned 16 - n.size() from
// wrapping round. `kind` brings its own trailing spaces.
std::string list_line(const char* mark, const std::string& name, const char* kind,
                      const std::string& desc) {
  std::string n = name;
  if (n.size() < 16) n.append(16 - n.size(), ' ');
  return std::string(mark) + n + kind + desc + "\n";
}

struct ShellCase {
  const char* name;
  std::string areas;
  std::vector<std::string> commands;  ///< the arguments after the address
  // A line that was there before keeps its spelling, as 2:5020/300, while one the robot adds
  // carries the point, as 2:5020/200.0.
  std::vector<std::string> links;     ///< link lines of brindlex.ctl afterwards
  // Empty means that the run must print its "No reply" line instead.
  std::vector<std::string> replies;   ///< printed: subject line, then the text
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class RobotShell : public testing::TestWithParam<ShellCase> {};

TEST_P(RobotShell, ChangesBrindlexCtlAndPrintsTheReplies) {
  const ShellCase& c = GetParam();
  RobotNode node;
  node.areas = c.areas;
  node.setup();
  std::vector<std::string> args = {"R", "2:5020/200"};
  args.insert(args.end(), c.commands.begin(), c.commands.end());
  const ProgramResult r = run_r(node, args);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(node.links(), c.links);
  EXPECT_EQ(printed_replies(r.out), c.replies) << r.out;
  if (c.replies.empty()) {
    EXPECT_NE(r.out.find("==== No reply to 2:5020/200.0 ====\n"), std::string::npos) << r.out;
  }
  // No netmail is read or written.
  EXPECT_EQ(list_dir(node.dir / "NETMAIL"), std::vector<std::string>{});
  // The log gives both addresses with their point, though the argument was 2:5020/200.
  EXPECT_NE(node.log().find("Commands of the sysop for 2:5020/200.0 (at 2:5020/100.0), from "
                            "the shell\r\n"),
            std::string::npos);
}

const std::string list_head =
    msg("LIST", {"Sysop", "2:5020/200.0", separator_line});

// The kind of an area decides the access: +ALL connects the Free area ONE as Rw and the Echo area
// TWO as Ro, and leaves the Private one alone. In ListThenConnect the list still shows TWO with a
// "+", because it is answered before the connection is made.
INSTANTIATE_TEST_SUITE_P(
    Commands, RobotShell,
    testing::Values(
        ShellCase{"PlusAreaConnects", "Free AREA\n", {"+AREA"}, {"AREA: Rw 2:5020/200.0"},
                  {reply(msg("RDWR", {"AREA"}))}},
        ShellCase{"MinusAreaDisconnects", "Free AREA\nRw 2:5020/200\nRw 2:5020/300\n",
                  {"-AREA"}, {"AREA: Rw 2:5020/300"}, {reply(msg("DISCON", {"AREA"}))}},
        ShellCase{"PlusAllConnectsEveryOpenArea", "Free ONE\nEcho TWO\nPrivate SECRET\n",
                  {"+ALL"}, {"ONE: Rw 2:5020/200.0", "TWO: Ro 2:5020/200.0"},
                  {reply(msg("ALL", {2, 1}))}},
        ShellCase{"PrivateAreaRefused", "Private SECRET\n", {"+SECRET"}, {},
                  {reply(msg("NOTCON"))}},
        // %LIST answers at once; the lines of the commands that change lists come last.
        ShellCase{"ListThenConnect", "Free ONE\nFree TWO\n", {"%LIST", "+TWO"},
                  {"TWO: Rw 2:5020/200.0"},
                  {reply(list_head + list_line("+", "ONE", "Free     ", "New file area") +
                         list_line("+", "TWO", "Free     ", "New file area") + separator_line +
                         msg("ACCESS", {2})),
                   reply(msg("RDWR", {"TWO"}))}},
        // Each argument is one line: an area name alone connects on every line but the first,
        // as in a netmail's text.
        ShellCase{"BareNameAfterTheFirstLine", "Free ONE\nFree TWO\n", {"ONE", "TWO"},
                  {"TWO: Rw 2:5020/200.0"}, {reply(msg("RDWR", {"TWO"}))}},
        ShellCase{"NothingToAnswer", "Free AREA\n", {"*AREA"}, {}, {}},
        // The answer caps hold: eight %QUERY answers, then the final reply says one was left out.
        ShellCase{"AnswerCaps", "Free AREA\nRw 2:5020/200\n",
                  std::vector<std::string>(9, "%QUERY"), {"AREA: Rw 2:5020/200"},
                  [] {
                    // Nine %QUERY are sent. Eight get this same answer, and the last reply counts
                    // the one left over, 9 - 8 = 1.
                    std::vector<std::string> out(
                        8, reply(msg("QUERY", {"Sysop", "2:5020/200.0", separator_line}) +
                                 list_line("*", "AREA", "Read/Write ", "New file area") +
                                 separator_line +
                                 msg("CONNECTED", {1, 0})));
                    out.push_back(reply("1 answer to %HELP, %LIST, %QUERY, %UNLINKED or %INFO was left out: at "
                                        "most 8 are sent for one request.\n"));
                    return out;
                  }()}),
    [](const testing::TestParamInfo<ShellCase>& row) { return std::string(row.param.name); });

// An address the robot does not know may still ask for help and ends with exit code 0, while +AREA
// from the same address is an error in the table further down. The verb is in lower case here,
// which must work too.
TEST(RobotShell, AStrangerGetsTheHelpAsTheRobotWouldGiveIt) {
  RobotNode node;
  node.areas = "Free AREA\n";
  node.setup();
  const ProgramResult r = run_r(node, {"r", "2:5020/999", "%HELP"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<std::string> replies = printed_replies(r.out);
  ASSERT_EQ(replies.size(), 1u) << r.out;
  // rfind() with position 0 can match at the very start alone. The number in the text has to
  // follow the version the program prints.
  EXPECT_EQ(replies[0].rfind("Brindlex 1.11 help\n", 0), 0u) << replies[0];
  // The help quotes the request as if it had come by netmail, from Sysop at the stranger's address
  // to BRINDLEX at the node's.
  EXPECT_NE(replies[0].find("From: Sysop (2:5020/999.0)\n  To: BRINDLEX (2:5020/100.0)\n"),
            std::string::npos)
      << replies[0];
  EXPECT_EQ(list_dir(node.dir / "NETMAIL"), std::vector<std::string>{});
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;     ///< the start of the error output
  bool run_begins;       ///< the lock is taken and the error logged
};

// The rows fall into two groups. Missing arguments and a line end in a command are found before
// the run begins, so neither lock file nor log appears. A bad address or a stranger is found once
// the lock is taken, and the error is logged as well as printed.
TEST(RobotShell, BadInputEndsWithExitTwoAndChangesNothing) {
  const std::vector<ErrorCase> rows = {
      {"NoAddress", {"R"}, "brindlex R needs the address of a link and at least one command.\n"
                           "Usage: brindlex R <address> <command>...\n", false},
      {"NoCommand", {"R", "2:5020/200"},
       "brindlex R needs the address of a link and at least one command.\n", false},
      {"LineEndInACommand", {"R", "2:5020/200", "+AREA\n-AREA"},
       "brindlex R: a command holds a line end; each argument is one line.\n", false},
      {"NotAnAddress", {"R", "2:5020/2x", "+AREA"},
       "brindlex R: 2:5020/2x is not the address of a link", true},
      {"AddressOutOfRange", {"R", "2:5020/70000", "+AREA"},
       "brindlex R: 2:5020/70000 is not the address of a link", true},
      // The robot refuses a stranger's request at its first command that needs a password.
      {"Stranger", {"R", "2:5020/999", "+AREA"},
       "brindlex R: 2:5020/999.0 has no entry in the password file: the robot answers it %HELP "
       "only",
       true},
  };
  for (const ErrorCase& row : rows) {
    SCOPED_TRACE(row.name);
    RobotNode node;
    node.areas = "Free AREA\n";
    node.setup();
    // Read after setup() and before the run, so that the comparison below shows a change made by
    // the run alone.
    const std::string ctl = node.ctl();
    const ProgramResult r = run_r(node, row.args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_EQ(r.err.rfind(row.error, 0), 0u) << r.err;
    EXPECT_EQ(node.ctl(), ctl);
    EXPECT_EQ(list_dir(node.dir / "NETMAIL"), std::vector<std::string>{});
    // The lock file stays behind after a run that took it, so its presence tells how far the run
    // came.
    EXPECT_EQ(file_exists(node.dir / ".brindlex.lock"), row.run_begins);
    // The log is searched for the first line of the error. An expected text without a line end
    // makes find() return npos, and substr() then takes it whole.
    const std::string first_line = row.error.substr(0, row.error.find('\n'));
    if (row.run_begins) {
      EXPECT_NE(node.log().find(first_line), std::string::npos) << node.log();
    } else {
      EXPECT_FALSE(file_exists(node.dir / "brindlex.log"));
    }
  }
}

TEST(RobotShell, TheHelpNamesTheVerb) {
  RobotNode node;
  node.setup();
  const ProgramResult r = run_r(node, {"?"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The line end and two spaces before R tie the match to the start of a line, so an R elsewhere
  // in the help does not count.
  EXPECT_NE(r.out.find("\n  R  run robot commands for a link"), std::string::npos) << r.out;
}

}  // namespace
