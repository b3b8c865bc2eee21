// The robot commands end to end: link lists afterwards, reply texts, %LIST and %QUERY layouts.
#include <gtest/gtest.h>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

// Builds one expected %LIST row: the mark, the tag filled up to 16 columns, the kind, the
// description. The kind arrives already padded to 9 columns, as in "Free     ", so a row for FREE
// is "*FREE", 12 blanks, "Free     " and then its text. A longer tag is kept whole and pushes the
// rest to the right.
std::string area_line(const char* mark, const std::string& name, const char* kind,
                      const std::string& desc, bool nomail = false) {
  std::string n = name;
  // The guard matters because the subtraction is unsigned: for the 21 characters of
  // A-VERY-LONG-AREA-NAME, 16 - 21 would wrap to a huge count and append would throw.
  if (n.size() < 16) n.append(16 - n.size(), ' ');
  // The NoMail sign comes after the description, at the very end of the row, so it shifts no
  // column.
  return std::string(mark) + n + kind + desc + (nomail ? " !" : "") + "\n";
}

// One row holds a node's configuration, the request sent to it and what must be true afterwards.
// Rows are filled by position and nearly all fields are strings, so a field inserted in the middle
// would still compile while moving the later values into the wrong members.
struct CommandCase {
  // Also used as the test's name by the lambda at the end of each suite, so it must be unique
  // within its suite and hold only characters that GoogleTest accepts in names.
  const char* name;
  std::string globals;
  // Area lines, each followed by the link lines that belong to it: "Echo ECHO\nRo 2:5020/200\n"
  // puts the link into ECHO as read-only.
  std::string areas;
  // The message body. Ordinary words such as "Hello" may stand between commands, and the last line
  // may lack its newline.
  std::string text;
  // The address form tells changed entries from untouched ones: an entry the robot writes ends in
  // the point, 2:5020/200.0, while one it leaves alone keeps the configured 2:5020/200.
  std::vector<std::string> links;  ///< link lines of brindlex.ctl afterwards
  std::string reply;               ///< the collected reply after the template; "" for none
  std::string log_has;             ///< a line the log must hold ("" for no check)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Keeps no state of its own: each row builds a fresh RobotNode, so rows can run in any order or
// alone. The Connect, Standing, ExactTags and Masks suites all run through its one test body.
class RobotCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(RobotCommand, ChangesListsAndReplies) {
  const CommandCase& c = GetParam();
  RobotNode node;
  node.globals = c.globals;
  node.areas = c.areas;
  node.setup();
  node.request(c.text);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The request must be gone after the run even when it was refused or named an area that does not
  // exist.
  EXPECT_FALSE(node.has("10.MSG"));
  // Compares the whole list in file order, so a row also proves that the entries of other links
  // and other areas were not altered.
  EXPECT_EQ(node.links(), c.links);
  std::vector<Reply> replies = node.replies();
  if (c.reply.empty()) {
    EXPECT_TRUE(replies.empty());
  } else {
    // Must be an ASSERT, since the lines below index replies[0], which an empty vector does not
    // have.
    ASSERT_EQ(replies.size(), 1u);
    // All commands of one request are answered in a single message, their texts joined in command
    // order. "%PASSIVE\n%ACTIVE\n" therefore expects the PASSIVE text directly followed by the
    // ACTIVE text.
    EXPECT_EQ(replies[0].text, test_template + c.reply);
    EXPECT_EQ(replies[0].subject, "Brindlex reply");
  }
  if (!c.log_has.empty()) {
    // The line ending is part of the search, so the expected text must finish its log line, while
    // anything may come before it. " Cmd: +FOO" is thus not satisfied by a logged +FOOBAR.
    EXPECT_NE(node.log().find(c.log_has + "\r\n"), std::string::npos);
  }
}

// The access a connect gives: Free areas read/write, Echo areas read-only. In an Echo area an
// uplink, or a link whose entry is Sleeping, gets read/write; an Inactive entry beside the
// Sleeping one brings it back to read-only, and a single Ro entry replaces both. A Guest entry is
// permission only, so it stays in the list next to the new Ro entry.
INSTANTIATE_TEST_SUITE_P(
    Connect, RobotCommand,
    testing::Values(
        CommandCase{"Free", "", "Free AREA\n", "+AREA\n", {"AREA: Rw 2:5020/200.0"},
                    msg("RDWR", {"AREA"}), " Cmd: +AREA"},
        CommandCase{"Echo", "", "Echo AREA\n", "+AREA\n", {"AREA: Ro 2:5020/200.0"},
                    msg("RDONLY", {"AREA"}), " Cmd: +AREA"},
        // Read/write by configuration, but a new connect to an Echo area is read-only.
        CommandCase{"EchoAgain", "", "Echo AREA\nRw 2:5020/200\n", "+AREA\n",
                    {"AREA: Ro 2:5020/200.0"}, msg("RDONLY", {"AREA"}), ""},
        CommandCase{"EchoAsUplink", "UPLINK 2:5020/200\n", "Echo AREA\n", "+AREA\n",
                    {"AREA: Rw 2:5020/200.0"}, msg("RDWR", {"AREA"}), ""},
        CommandCase{"EchoWhileSleeping", "", "Echo AREA\nSleeping 2:5020/200\n", "+AREA\n",
                    {"AREA: Rw 2:5020/200.0"}, msg("RDWR", {"AREA"}), ""},
        CommandCase{"EchoSleepingAndInactive", "",
                    "Echo AREA\nSleeping 2:5020/200\nInactive 2:5020/200\n", "+AREA\n",
                    {"AREA: Ro 2:5020/200.0"}, msg("RDONLY", {"AREA"}), ""},
        // Private and neither friend nor guest: refused, but the command is logged.
        CommandCase{"PrivateRefused", "", "Private SECRET\n", "+SECRET\n", {},
                    msg("NOTCON"), " Cmd: +SECRET"},
        CommandCase{"PrivateAsGuest", "", "Private SECRET\nGuest 2:5020/200\n", "+SECRET\n",
                    {"SECRET: Guest 2:5020/200", "SECRET: Ro 2:5020/200.0"},
                    msg("RDONLY", {"SECRET"}), ""},
        CommandCase{"PrivateAsFriend", "FRIEND 2:5020/200\n", "Private SECRET\n", "Hello\nSECRET\n",
                    {"SECRET: Ro 2:5020/200.0"}, msg("RDONLY", {"SECRET"}), ""},
        CommandCase{"NoSuchArea", "", "Free AREA\n", "+OTHER\n", {}, "", ""}),
    [](const testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// Gives the link 2:5020/200 each of the four standings once, Rw, Ro, Sleeping and Inactive. NEVER
// belongs to another link only, so it must survive every command, and the counts in the replies
// come to 4, not 5.
const std::string standing_areas =
    "Free FREE\nRw 2:5020/200\n"
    "Echo ECHO\nRo 2:5020/200\n"
    "Echo SLEEPY\nSleeping 2:5020/200\n"
    "Echo IDLE\nInactive 2:5020/200\n"
    "Echo NEVER\nRw 2:5020/300\n";

// Sleeping is the paused form of Rw and Inactive that of Ro, which is how %ACTIVE can restore the
// right access: ECHO goes Ro, Inactive, Ro. The PASSIVE count includes areas that were passive
// already, so it is 4 although only FREE and ECHO change. Disconnecting from an area the link is
// not in is still confirmed, while "*" on such an area gets no answer. The log shows the main name
// of a command, %PASSIVE for %PAUSE.
INSTANTIATE_TEST_SUITE_P(
    Standing, RobotCommand,
    testing::Values(
        // Passive and back: every area ends where it was, read/write kept apart.
        CommandCase{"PassiveThenActive", "", standing_areas, "%PASSIVE\n%ACTIVE\n",
                    {"FREE: Rw 2:5020/200.0", "ECHO: Ro 2:5020/200.0", "SLEEPY: Rw 2:5020/200.0",
                     "IDLE: Ro 2:5020/200.0", "NEVER: Rw 2:5020/300"},
                    msg("PASSIVE", {4}) + msg("ACTIVE", {4}), " Cmd: %PASSIVE"},
        CommandCase{"StarAllIsPassive", "", standing_areas, "*ALL\n",
                    {"FREE: Sleeping 2:5020/200.0", "ECHO: Inactive 2:5020/200.0",
                     "SLEEPY: Sleeping 2:5020/200", "IDLE: Inactive 2:5020/200",
                     "NEVER: Rw 2:5020/300"},
                    msg("PASSIVE", {4}), " Cmd: %PASSIVE"},
        CommandCase{"PassiveByName", "", standing_areas, "*ECHO\n",
                    {"FREE: Rw 2:5020/200", "ECHO: Inactive 2:5020/200.0",
                     "SLEEPY: Sleeping 2:5020/200", "IDLE: Inactive 2:5020/200",
                     "NEVER: Rw 2:5020/300"},
                    msg("PASS1", {"ECHO"}), " Cmd: *ECHO"},
        // Not connected there: no reply line, and with nothing else no reply at all.
        CommandCase{"PassiveNotConnected", "", standing_areas, "*NEVER",
                    {"FREE: Rw 2:5020/200", "ECHO: Ro 2:5020/200", "SLEEPY: Sleeping 2:5020/200",
                     "IDLE: Inactive 2:5020/200", "NEVER: Rw 2:5020/300"},
                    "", " Cmd: *NEVER"},
        CommandCase{"DisconnectNeverConnected", "", standing_areas, "-NEVER\n",
                    {"FREE: Rw 2:5020/200", "ECHO: Ro 2:5020/200", "SLEEPY: Sleeping 2:5020/200",
                     "IDLE: Inactive 2:5020/200", "NEVER: Rw 2:5020/300"},
                    msg("DISCON", {"NEVER"}), " Cmd: -NEVER"},
        CommandCase{"MinusAllLeavesEverything", "", standing_areas, "%-ALL\n",
                    {"NEVER: Rw 2:5020/300"}, msg("NONE"), " Cmd: %-ALL"},
        // In mail mode -ALL adds one NoMail entry per area, however often it comes.
        CommandCase{"MailMinusAllTwice", "", "Free FREE\nEcho ECHO\nNoMail 2:5020/200\n",
                    "%MAIL-ALL\n%MAIL-ALL\n",
                    {"FREE: NoMail 2:5020/200.0", "ECHO: NoMail 2:5020/200"},
                    msg("MAIL-ALL") + msg("MAIL-ALL"), ""},
        CommandCase{"MailPlusAll", "", "Free FREE\nNoMail 2:5020/200\nEcho ECHO\n", "%MAIL+ALL",
                    {}, msg("MAIL+ALL", {2}), ""},
        // %PAUSE and %RESUME are %PASSIVE and %ACTIVE.
        CommandCase{"PauseThenResume", "", standing_areas, "%PAUSE\n%RESUME\n",
                    {"FREE: Rw 2:5020/200.0", "ECHO: Ro 2:5020/200.0", "SLEEPY: Rw 2:5020/200.0",
                     "IDLE: Ro 2:5020/200.0", "NEVER: Rw 2:5020/300"},
                    msg("PASSIVE", {4}) + msg("ACTIVE", {4}), " Cmd: %ACTIVE"},
        CommandCase{"PauseAlone", "", standing_areas, "%pause\n",
                    {"FREE: Sleeping 2:5020/200.0", "ECHO: Inactive 2:5020/200.0",
                     "SLEEPY: Sleeping 2:5020/200", "IDLE: Inactive 2:5020/200",
                     "NEVER: Rw 2:5020/300"},
                    msg("PASSIVE", {4}), " Cmd: %PASSIVE"},
        CommandCase{"PlusAllSkipsPrivate", "", "Free FREE\nPrivate SECRET\nEcho ECHO\n",
                    "%+ALL", {"FREE: Rw 2:5020/200.0", "ECHO: Ro 2:5020/200.0"},
                    msg("ALL", {2, 1}), " Cmd: %+ALL"}),
    [](const testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// FOO and FOOBAR: a tag that an area has is that area; another keeps the comparison over each
// configured tag's length.
const std::string foo_areas = "Free FOO\nRw 2:5020/200\nFree FOOBAR\nRw 2:5020/200\n";
// The same two areas without any link. FOO has to stand before FOOBAR: only then does +FOOBAR show
// that an exact tag beats an earlier area whose tag is merely its beginning.
const std::string foo_empty = "Free FOO\nFree FOOBAR\n";

// FOOBARS is no area's tag, but its first 3 characters equal FOO and its first 6 equal FOOBAR, so
// both areas match. A connect takes just the first in configuration order, FOO, whereas "-" and
// %MAIL- act on both. Replies and log carry the area's configured tag, not what the link typed:
// +fooBar is answered as FOOBAR. %MAIL- puts its NoMail entry ahead of the Rw entry, which stays.
INSTANTIATE_TEST_SUITE_P(
    ExactTags, RobotCommand,
    testing::Values(
        CommandCase{"ConnectExact", "", foo_empty, "+FOOBAR\n", {"FOOBAR: Rw 2:5020/200.0"},
                    msg("RDWR", {"FOOBAR"}), " Cmd: +FOOBAR"},
        CommandCase{"ConnectExactAnyCase", "", foo_empty, "+fooBar\r\n",
                    {"FOOBAR: Rw 2:5020/200.0"}, msg("RDWR", {"FOOBAR"}), ""},
        CommandCase{"ConnectBareLine", "", foo_empty, "Hello\nFOOBAR\n",
                    {"FOOBAR: Rw 2:5020/200.0"}, msg("RDWR", {"FOOBAR"}), ""},
        CommandCase{"ConnectNoExactTagTakesThePrefix", "", foo_empty, "+FOOBARS\n",
                    {"FOO: Rw 2:5020/200.0"}, msg("RDWR", {"FOO"}), " Cmd: +FOO"},
        CommandCase{"DisconnectExact", "", foo_areas, "-FOOBAR\n", {"FOO: Rw 2:5020/200"},
                    msg("DISCON", {"FOOBAR"}), " Cmd: -FOOBAR"},
        CommandCase{"DisconnectNoExactTagTakesEveryPrefix", "", foo_areas, "-FOOBARS\n", {},
                    msg("DISCON", {"FOO"}) + msg("DISCON", {"FOOBAR"}), ""},
        CommandCase{"PassiveExact", "", foo_areas, "*FOOBAR\n",
                    {"FOO: Rw 2:5020/200", "FOOBAR: Sleeping 2:5020/200.0"},
                    msg("PASS1", {"FOOBAR"}), " Cmd: *FOOBAR"},
        CommandCase{"MailOffExact", "", foo_areas, "%MAIL-FOOBAR\n",
                    {"FOO: Rw 2:5020/200", "FOOBAR: NoMail 2:5020/200.0", "FOOBAR: Rw 2:5020/200"},
                    msg("MAIL-", {"FOOBAR"}), ""},
        CommandCase{"MailOffNoExactTagTakesEveryPrefix", "", foo_areas, "%MAIL-FOOBARS\n",
                    {"FOO: NoMail 2:5020/200.0", "FOO: Rw 2:5020/200",
                     "FOOBAR: NoMail 2:5020/200.0", "FOOBAR: Rw 2:5020/200"},
                    msg("MAIL-", {"FOO"}) + msg("MAIL-", {"FOOBAR"}), ""}),
    [](const testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// NODE* meets three different cases here: an area the link is in, one it is not in, and a Private
// one hidden from it. NETWORK is matched by N* but not by NODE*, so it shows when a mask reaches
// too far.
const std::string mask_areas =
    "Echo NODELIST\nRw 2:5020/200\n"
    "Echo NODEDIFF\n"
    "Private NODEPRIV\n"
    "Free NETWORK\nRw 2:5020/200\n";

// A mask must cover the whole tag, in any case of letters: *LIST takes NODELIST only. Connecting
// by mask also renews areas the link already has, so NODELIST drops from Rw to Ro like any new
// connect to an Echo area. "-", %MAIL- and %MAIL+ act only where the link is connected, which is
// why NODEDIFF gets no DISCON line and keeps its NoMail entry. The log adds the number of areas
// taken, 0 included.
INSTANTIATE_TEST_SUITE_P(
    Masks, RobotCommand,
    testing::Values(
        // One line per area taken; the Private area the link may not see is not matched.
        CommandCase{"ConnectMask", "", mask_areas, "+NODE*\n",
                    {"NODELIST: Ro 2:5020/200.0", "NODEDIFF: Ro 2:5020/200.0",
                     "NETWORK: Rw 2:5020/200"},
                    msg("RDONLY", {"NODELIST"}) + msg("RDONLY", {"NODEDIFF"}),
                    " Cmd: +NODE*: 2 areas"},
        CommandCase{"ConnectMaskAsGuest", "",
                    "Echo NODELIST\nPrivate NODEPRIV\nGuest 2:5020/200\n", "+node*",
                    {"NODELIST: Ro 2:5020/200.0", "NODEPRIV: Guest 2:5020/200",
                     "NODEPRIV: Ro 2:5020/200.0"},
                    msg("RDONLY", {"NODELIST"}) + msg("RDONLY", {"NODEPRIV"}), ""},
        CommandCase{"ConnectMaskAsFriend", "FRIEND 2:5020/200\n", "Private NODEPRIV\n",
                    "+N?DE*\n", {"NODEPRIV: Ro 2:5020/200.0"}, msg("RDONLY", {"NODEPRIV"}), ""},
        CommandCase{"ConnectMaskOverWholeTags", "", mask_areas, "+*LIST\n",
                    {"NODELIST: Ro 2:5020/200.0", "NETWORK: Rw 2:5020/200"},
                    msg("RDONLY", {"NODELIST"}), ""},
        CommandCase{"MaskMatchingNothing", "", mask_areas, "+ZZ*\n",
                    {"NODELIST: Rw 2:5020/200", "NETWORK: Rw 2:5020/200"},
                    msg("NOMATCH", {"ZZ*"}), " Cmd: +ZZ*: 0 areas"},
        // A mask that only a Private area matches: nothing is said about that area.
        CommandCase{"MaskMatchingOnlyAPrivateArea", "", mask_areas, "+*PRIV\n",
                    {"NODELIST: Rw 2:5020/200", "NETWORK: Rw 2:5020/200"},
                    msg("NOMATCH", {"*PRIV"}), ""},
        // Only the areas the link stands in are disconnected.
        CommandCase{"DisconnectMask", "", mask_areas, "-NODE*\n", {"NETWORK: Rw 2:5020/200"},
                    msg("DISCON", {"NODELIST"}), " Cmd: -NODE*: 1 areas"},
        CommandCase{"MinusStarIsMinusAll", "", mask_areas + "Echo OTHER\nRw 2:5020/300\n",
                    "-*\n", {"OTHER: Rw 2:5020/300"}, msg("NONE"), " Cmd: %-ALL"},
        // The "-" and "*" inside a mask start no commands of their own.
        CommandCase{"MaskHoldingMinusStar", "", mask_areas, "+NODE*-*\n",
                    {"NODELIST: Rw 2:5020/200", "NETWORK: Rw 2:5020/200"},
                    msg("NOMATCH", {"NODE*-*"}), ""},
        // "*" takes no mask: a row of stars in a text makes nobody passive.
        CommandCase{"StarTakesNoMask", "", mask_areas, "*NODE*\n*****\n",
                    {"NODELIST: Rw 2:5020/200", "NETWORK: Rw 2:5020/200"}, "", ""},
        CommandCase{"MailOffMask", "", mask_areas, "%MAIL-N*\n",
                    {"NODELIST: NoMail 2:5020/200.0", "NODELIST: Rw 2:5020/200",
                     "NETWORK: NoMail 2:5020/200.0", "NETWORK: Rw 2:5020/200"},
                    msg("MAIL-", {"NODELIST"}) + msg("MAIL-", {"NETWORK"}), ""},
        CommandCase{"MailOnMask", "",
                    "Echo NODELIST\nNoMail 2:5020/200\nRw 2:5020/200\nEcho NODEDIFF\n"
                    "NoMail 2:5020/200\n",
                    "%MAIL+NODE*\n", {"NODELIST: Rw 2:5020/200", "NODEDIFF: NoMail 2:5020/200"},
                    msg("MAIL+", {"NODELIST"}), ""}),
    [](const testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// One row for a command that only reports: the configuration and the full reply it must produce.
struct ListCase {
  // The first letter picks the command: a name beginning with Q sends %QUERY, any other sends
  // %LIST. Renaming a row can therefore change what it tests.
  const char* name;
  std::string globals;
  std::string areas;
  std::string expected;  ///< the reply after the template
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class RobotList : public testing::TestWithParam<ListCase> {};

// Compares the reply as one string, so every blank, separator and count is checked along with the
// order of the rows.
TEST_P(RobotList, Layout) {
  const ListCase& c = GetParam();
  RobotNode node;
  node.globals = c.globals;
  node.areas = c.areas;
  node.setup();
  // Taken after setup() and before the run, to be compared at the end: listing must leave the
  // configuration file exactly as it was.
  std::string ctl_before = node.ctl();
  node.request(c.name[0] == 'Q' ? "%QUERY" : "%LIST");
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  std::vector<Reply> replies = node.replies();
  // Stops here if there is no reply, because replies[0] is read next.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, "Brindlex reply");
  EXPECT_EQ(replies[0].text, test_template + c.expected);
  EXPECT_EQ(node.ctl(), ctl_before);
}

// The opening shared by the %LIST rows that show areas. With no areas configured neither this head
// nor a separator is sent, only the ACCESS line with 0.
const std::string list_head = msg("LIST", {link_name, link_text, separator_line});

// In %LIST "*" marks an area the link has an entry in, even a Sleeping one; Guest or NoMail alone
// leaves "+". In %QUERY "*" is for Rw and Ro only, and Sleeping or Inactive gets "+". Hidden
// Private areas are left out of the ACCESS count too: 3 of the 4 in the first row. For a friend
// the FRIEND line stands in place of the GUEST line, even with a Guest entry. QueryStandings
// counts A to D as 4, and F as one guest area although its Guest line comes twice.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RobotList,
    testing::Values(
        ListCase{"ListNeitherFriendNorGuest", "",
                 "Free FREE\nDesc Free one\nRw 2:5020/200\nPrivate SECRET\nDesc Hidden\n"
                 "Echo ECHO\nDesc Echo one\nNoMail 2:5020/200\nTransit PASS\nDesc Passing\n",
                 list_head + area_line("*", "FREE", "Free     ", "Free one") +
                     area_line("+", "ECHO", "Echo     ", "Echo one", true) +
                     area_line("+", "PASS", "Transit  ", "Passing") + separator_line +
                     msg("ACCESS", {3})},
        // A guest of the second Private area sees that one only: the others stay hidden.
        ListCase{"ListGuestOfTheSecond", "",
                 "Private P1\nDesc One\nPrivate P2\nDesc Two\nGuest 2:5020/200\n"
                 "Free OPEN\nDesc Open\nPrivate P4\nDesc Four\n",
                 list_head + area_line("+", "P2", "Private  ", "Two") +
                     area_line("+", "OPEN", "Free     ", "Open") + separator_line +
                     msg("ACCESS", {2}) + msg("GUEST", {1})},
        ListCase{"ListFriendAndUplink", "FRIEND 2:5020/200\nUPLINK 2:5020/200\n",
                 "Private P1\nDesc One\nGuest 2:5020/200\nPrivate A-VERY-LONG-AREA-NAME\n"
                 "Desc Long\nSleeping 2:5020/200\n",
                 list_head + area_line("+", "P1", "Private  ", "One") +
                     area_line("*", "A-VERY-LONG-AREA-NAME", "Private  ", "Long") +
                     separator_line + msg("ACCESS", {2}) + msg("FRIEND") +
                     msg("UPLINK", {own_text})},
        ListCase{"ListNoAreas", "", "", msg("ACCESS", {0})},
        ListCase{"QueryConnectedToNothing", "", "Free FREE\nRw 2:5020/300\n",
                 msg("CONNECTED", {0, 0})},
        ListCase{"QueryStandings", "",
                 "Free A\nDesc a\nRw 2:5020/200\nEcho B\nDesc b\nRo 2:5020/200\n"
                 "Echo C\nDesc c\nSleeping 2:5020/200\nNoMail 2:5020/200\n"
                 "Echo D\nDesc d\nInactive 2:5020/200\nEcho E\nDesc e\n"
                 "Private F\nDesc f\nGuest 2:5020/200\nGuest 2:5020/200\n",
                 msg("QUERY", {link_name, link_text, separator_line}) +
                     "*A               Read/Write a\n*B               Read Only  b\n"
                     "+C               Sleeping   c !\n+D               Inactive   d\n" +
                     separator_line + msg("CONNECTED", {4, 2}) + msg("GUEST", {1})}),
    [](const testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

}  // namespace
