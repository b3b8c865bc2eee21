// %UNLINKED and %INFO end to end: what each answers, in a message of its own, and that each
// is one answer under the caps.
#include <gtest/gtest.h>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

// Builds one expected row of an area listing. The name is padded to 16 columns, so "ECHO" gets 12
// spaces, and a longer name is kept whole. The kind must arrive already padded by the caller
// ("Echo     " is 9 characters), as nothing here aligns it.
std::string area_line(const char* mark, const std::string& name, const char* kind,
                      const std::string& desc, bool nomail = false) {
  std::string n = name;
  // The size test also keeps 16 - n.size() from wrapping round to a huge unsigned count for a name
  // over 16 characters.
  if (n.size() < 16) n.append(16 - n.size(), ' ');
  return std::string(mark) + n + kind + desc + (nomail ? " !" : "") + "\n";
}

// One row of the tables below. The globals and areas are written with LF only, because RobotNode
// turns them into CRLF when it writes the control file.
struct AnswerCase {
  const char* name;
  std::string globals;
  std::string areas;
  std::string text;
  std::string expected;  ///< the answer after the template
};

// gtest finds this by argument lookup and prints the row's name on a failure instead of a dump of
// the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class RobotAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(RobotAnswer, IsOneMessageAndChangesNothing) {
  const AnswerCase& c = GetParam();
  RobotNode node;
  node.globals = c.globals;
  node.areas = c.areas;
  node.setup();
  // Made for every row, though only the Outbound row names it in its globals.
  make_dirs(node.dir / "OUTB");
  // Has to come after setup(), which writes the control file, and before the run.
  const std::string ctl_before = node.ctl();
  node.request(c.text);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // replies() skips 10.MSG by default, so a request left behind would not show in the count below
  // and needs its own check.
  EXPECT_FALSE(node.has("10.MSG"));
  std::vector<Reply> replies = node.replies();
  // Fatal on failure, because the next lines index the first reply.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, "Brindlex reply");
  EXPECT_EQ(replies[0].text, test_template + c.expected);
  EXPECT_EQ(node.ctl(), ctl_before);
}

// Formatted from the catalogue during static initialisation, so the message file must be readable
// before any test starts.
const std::string unlinked_head = msg("UNLINKED", {link_name, link_text, separator_line});

// Node 200 stands differently in each area: linked in FREE, only its notes off in ECHO, passive in
// SLEEPY, no line at all in SECRET, a guest in GUESTED, and in PASS only node 300 is linked. The
// counts in both tables follow from this, so a new area here changes them.
const std::string standing_areas =
    "Free FREE\nDesc Free one\nRw 2:5020/200\n"
    "Echo ECHO\nDesc Echo one\nNoMail 2:5020/200\n"
    "Echo SLEEPY\nDesc Sleepy\nSleeping 2:5020/200\n"
    "Private SECRET\nDesc Hidden\n"
    "Private GUESTED\nDesc Guests\nGuest 2:5020/200\n"
    "Transit PASS\nDesc Passing\nRw 2:5020/300\n";

// The road is given as a catalogue handle and looked up here, while the notes come in as finished
// text because NOTESSOME takes a number of its own.
std::string info_answer(const std::string& aka, int connected, int passive, const std::string& notes,
                 const std::string& road) {
  return msg("INFO", {link_name, link_text, separator_line, aka, connected, passive, notes,
                      msg(road)});
}

// With standing_areas a guest is offered ECHO, GUESTED and PASS, which gives 3, and a friend gets
// SECRET as well, which gives 4. When nothing is left to offer, the heading and the separator go
// too and only the count and the closing line remain.
INSTANTIATE_TEST_SUITE_P(
    Unlinked, RobotAnswer,
    testing::Values(
        // Connected and passive areas are left out, and so is a Private area not open to it.
        AnswerCase{"NeitherFriendNorGuest", "", standing_areas, "%UNLINKED\n",
                   unlinked_head + area_line("+", "ECHO", "Echo     ", "Echo one", true) +
                       area_line("+", "GUESTED", "Private  ", "Guests") +
                       area_line("+", "PASS", "Transit  ", "Passing") + separator_line +
                       msg("UNLINKEDN", {3}) + msg("GUEST", {1})},
        AnswerCase{"FriendSeesEveryPrivateArea", "FRIEND 2:5020/200\n", standing_areas,
                   "%unlinked\n",
                   unlinked_head + area_line("+", "ECHO", "Echo     ", "Echo one", true) +
                       area_line("+", "SECRET", "Private  ", "Hidden") +
                       area_line("+", "GUESTED", "Private  ", "Guests") +
                       area_line("+", "PASS", "Transit  ", "Passing") + separator_line +
                       msg("UNLINKEDN", {4}) + msg("FRIEND")},
        AnswerCase{"ConnectedEverywhere", "UPLINK 2:5020/200\n", "Free FREE\nRw 2:5020/200\n",
                   "%U\n", msg("UNLINKEDN", {0}) + msg("UPLINK", {own_text})}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

// FREE counts as connected and SLEEPY as passive, hence 1 and 1. The NoMail line in ECHO does not
// turn NOTESON into NOTESSOME, since the link is not connected there. A link with no areas at all
// is still told NOTESON.
INSTANTIATE_TEST_SUITE_P(
    Info, RobotAnswer,
    testing::Values(
        AnswerCase{"FileAttach", "", standing_areas, "%INFO\n",
                   info_answer("2:5020/100", 1, 1, msg("NOTESON"), "ROADMAIL")},
        AnswerCase{"Outbound", "OUTBOUND OUTB\\\n", standing_areas, "%INFO\n",
                   info_answer("2:5020/100", 1, 1, msg("NOTESON"), "ROADOUTBOUND")},
        // Notes off in one of its two areas; the UseAKA of an area it gets files from counts.
        AnswerCase{"NotesOffInOneAndAnAreaAka", "AKA 2:5020/101\n",
                   "Free FREE\nRw 2:5020/200\nNoMail 2:5020/200\n"
                   "Echo ECHO\nUseAKA 2:5020/101\nRo 2:5020/200\nFree OTHER\n",
                   "%info\n", info_answer("2:5020/100, 2:5020/101", 2, 0,
                                   msg("NOTESSOME", {1}), "ROADMAIL")},
        AnswerCase{"NotesOffEverywhere", "", "Free FREE\nSleeping 2:5020/200\nNoMail 2:5020/200\n",
                   "%I\n", info_answer("2:5020/100", 0, 1, msg("NOTESOFF"), "ROADMAIL")},
        AnswerCase{"ConnectedToNothing", "", "Free FREE\n", "%INFO\n",
                   info_answer("2:5020/100", 0, 0, msg("NOTESON"), "ROADMAIL")}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

TEST(RobotAnswer, UnlinkedAndInfoAreEachOneAnswerUnderTheCap) {
  RobotNode node;
  node.areas = "Free FREE\n";
  node.setup();
  std::string text;
  // Ten commands of two kinds draw on one shared cap: 8 are answered and 10 - 8 = 2 are counted in
  // the final reply.
  for (int i = 0; i < 5; ++i) text += "%UNLINKED\n%INFO\n";
  node.request(text);
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 9u);  // 8 answers and the final reply that counts the rest
  EXPECT_EQ(replies.back().text,
            test_template + "2 answers to %HELP, %LIST, %QUERY, %UNLINKED or %INFO were left "
                            "out: at most 8 are sent for one request.\n");
}

// Neither command is answered to a wrong password, unlike %HELP. Each text gets a node of its own,
// so one report cannot hide the other.
TEST(RobotAnswer, WithoutThePasswordUnlinkedAndInfoDrawTheReportOnly) {
  for (const char* text : {"%UNLINKED\n", "%INFO\n"}) {
    SCOPED_TRACE(text);
    RobotNode node;
    node.areas = "Free FREE\n";
    node.setup();
    node.request(text, "WRONG");
    ASSERT_EQ(node.run().exit_code, 0);
    std::vector<Reply> replies = node.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, msg("SECVIOLATION", {program_name, program_version}));
  }
}

}  // namespace
