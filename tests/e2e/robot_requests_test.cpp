// The request pass end to end: how a request's text is scanned, checked and answered.
#include <gtest/gtest.h>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

// The tags overlap: FOO begins FOOBAR, DEF ends ABC-DEF, and ALLFILES begins with ALL. The rows of
// the scan table depend on this. Node 200 starts out linked in AREA2 and DEF, and in AREA1 it only
// has its notes off.
const std::string scan_areas =
    "Echo AREA1\nDesc First\nNoMail 2:5020/200\n"
    "Echo AREA2\nDesc Second\nRw 2:5020/200\n"
    "Free FOO\nDesc Foo\n"
    "Free FOOBAR\nDesc Foobar\n"
    "Free ABC-DEF\nDesc Dashed\n"
    "Free DEF\nDesc Def\nRw 2:5020/200\n"
    "Echo ALLFILES\nDesc All files\n";

// The link lines of scan_areas as links() returns them, to be kept in step with it. Lines that
// stood in the file read 2:5020/200, while lines the program writes read 2:5020/200.0, so the
// ending shows which ones a run has touched.
const std::vector<std::string> scan_links_before = {
    "AREA1: NoMail 2:5020/200", "AREA2: Rw 2:5020/200", "DEF: Rw 2:5020/200"};

// +ALL also rewrites the links that were there: AREA2 goes from Rw to Ro because it is an Echo
// area, and DEF gets the .0 form. The NoMail line of AREA1 stays beside its new link. The list
// holds 7 connections, 4 of them Rw, which agrees with the 7 and 4 given to the ALL message.
const std::vector<std::string> links_after_plus_all = {
    "AREA1: NoMail 2:5020/200", "AREA1: Ro 2:5020/200.0", "AREA2: Ro 2:5020/200.0",
    "FOO: Rw 2:5020/200.0",     "FOOBAR: Rw 2:5020/200.0", "ABC-DEF: Rw 2:5020/200.0",
    "DEF: Rw 2:5020/200.0",     "ALLFILES: Ro 2:5020/200.0"};

// Query commands are answered where they stand in the text, while the results of + and - are
// collected into one reply at the end. The replies are therefore in a fixed order, and the query
// shows the changes made before it.
TEST(RobotRequest, RightPasswordAnswersQueryAtOnceThenTheCollectedReply) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  node.request("+AREA1\r\n-AREA2\r\n%QUERY\r\n");
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  std::vector<Reply> replies = node.replies();
  // Fatal on failure, because both replies are indexed below.
  ASSERT_EQ(replies.size(), 2u);
  // The %QUERY reply comes first, made when AREA1 was connected and AREA2 already left.
  std::string query = test_template +
                      msg("QUERY", {link_name, link_text, separator_line}) +
                      "*AREA1           Read Only  First !\n"
                      "*DEF             Read/Write Def\n" +
                      separator_line + msg("CONNECTED", {2, 0});
  // AREA1 is marked with "!" because its NoMail line outlived the connect. AREA2 is missing since
  // it was left one line earlier, so the count is 2 connected and 0 passive.
  EXPECT_EQ(replies[0].text, query);
  EXPECT_EQ(replies[1].text,
            test_template + msg("RDONLY", {"AREA1"}) + msg("DISCON", {"AREA2"}));
  // Both replies go back along the request's own path, with sender and receiver exchanged.
  for (const Reply& reply : replies) {
    EXPECT_EQ(reply.subject, "Brindlex reply");
    EXPECT_EQ(reply.to, link_name);
    EXPECT_EQ(reply.from, "Brindlex");
    EXPECT_EQ(reply.dest_node, 200u);
    EXPECT_EQ(reply.orig_node, 100u);
  }
  // The disconnect removed the AREA2 line, and the connect put its new line after the NoMail line
  // of AREA1.
  EXPECT_EQ(node.links(), (std::vector<std::string>{"AREA1: NoMail 2:5020/200",
                                                    "AREA1: Ro 2:5020/200.0",
                                                    "DEF: Rw 2:5020/200"}));
  std::string log = node.log();
  EXPECT_NE(log.find(msg("MGR")), std::string::npos);
  // The commands are logged one after another in the order of the text, with nothing between them.
  EXPECT_NE(log.find(" Cmd: +AREA1\r\n Cmd: -AREA2\r\n Cmd: %QUERY\r\n"), std::string::npos);
  // The log shows the commands, but the password from the subject must not appear in it.
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

// Even the %QUERY goes unanswered, and the control file stays the same byte for byte, so neither
// the + nor the - before it was carried out.
TEST(RobotRequest, WrongPasswordGetsOnlyTheViolationReport) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  std::string ctl_before = node.ctl();
  node.request("+AREA1\r\n-AREA2\r\n%QUERY\r\n", "WRONG");
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].subject, msg("SECVIOLATION", {program_name, program_version}));
  EXPECT_EQ(replies[0].text, test_template + msg("ILLEGALPWD", {link_name, link_text}));
  EXPECT_EQ(node.ctl(), ctl_before);
  EXPECT_EQ(node.log().find(" Cmd:"), std::string::npos);
  // A wrong password is kept out of the log as well, since it may be a mistyped right one.
  EXPECT_EQ(node.log().find("WRONG"), std::string::npos);
}

// One request and all that it should leave behind. The links are the full list in file order, so a
// change in an area the row does not mention fails it too.
struct ScanCase {
  const char* name;
  std::string text;
  std::string password;
  std::vector<std::string> links;   ///< link lines of brindlex.ctl afterwards
  std::vector<std::string> subjects;  ///< every reply in order
  std::string final_reply;          ///< text of the last reply after the template ("" none)
};

// Makes gtest name the row on a failure instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class RobotScan : public testing::TestWithParam<ScanCase> {};

TEST_P(RobotScan, ChangesAndReplies) {
  const ScanCase& c = GetParam();
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  node.request(c.text, c.password);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  // Compares the whole list, so the untouched lines must keep their original spelling as well.
  EXPECT_EQ(node.links(), c.links);
  std::vector<Reply> replies = node.replies();
  std::vector<std::string> subjects;
  for (const Reply& reply : replies) subjects.push_back(reply.subject);
  EXPECT_EQ(subjects, c.subjects);
  // An empty final_reply only skips the check of the text, as the subjects above have already
  // fixed how many replies there are.
  if (!c.final_reply.empty()) {
    // Stops the test before back() would be called on an empty vector.
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back().text, test_template + c.final_reply);
  }
}

const std::string help_subject = "Brindlex 1.11 help";

// In MailStarPlus, "*" makes AREA2 passive, and the later "+" still belongs to %MAIL, so AREA1
// loses its NoMail line and gets no link. In DashInName, +ABC-DEF first connects ABC-DEF, then its
// "-DEF" is read again as a command and drops the link to DEF. In ShorterNameFirst, FOOBARX agrees
// with FOO over 3 characters, and that wins although FOOBAR agrees over 6.
INSTANTIATE_TEST_SUITE_P(
    Texts, RobotScan,
    testing::Values(
        // No LF: nothing calls for a check, so not even a wrong password is noticed.
        ScanCase{"NoLineEnd", "Hello", "WRONG", scan_links_before, {}, ""},
        // CR-only line ends: only the command characters count; a bare name does nothing.
        ScanCase{"CrOnly", "+FOO\r%LIST\rFOOBAR\r", "secret",
                 {"AREA1: NoMail 2:5020/200", "AREA2: Rw 2:5020/200", "FOO: Rw 2:5020/200.0",
                  "DEF: Rw 2:5020/200"},
                 {"Brindlex reply", "Brindlex reply"},
                 msg("RDWR", {"FOO"})},
        // %MAIL, then a line holding a name: mail on for it, no connect.
        ScanCase{"MailThenName", "%MAIL\nAREA1\n", "secret",
                 {"AREA2: Rw 2:5020/200", "DEF: Rw 2:5020/200"},
                 {"Brindlex reply"},
                 msg("MAIL+", {"AREA1"})},
        // %MAIL, then -AREA2 on the next line: the LF ended the mail mode.
        ScanCase{"MailThenMinusOnNextLine", "%MAIL\n-AREA2\n", "secret",
                 {"AREA1: NoMail 2:5020/200", "DEF: Rw 2:5020/200"},
                 {"Brindlex reply"},
                 msg("DISCON", {"AREA2"})},
        // "*" neither uses nor ends the mail mode.
        ScanCase{"MailStarPlus", "%MAIL*AREA2+AREA1", "secret",
                 {"AREA2: Sleeping 2:5020/200.0", "DEF: Rw 2:5020/200"},
                 {"Brindlex reply"},
                 msg("PASS1", {"AREA2"}) + msg("MAIL+", {"AREA1"})},
        // A second "%" ends the mail mode: %+ALL connects.
        ScanCase{"MailPercentPlusAll", "%MAIL%+ALL", "secret", links_after_plus_all,
                 {"Brindlex reply"},
                 msg("ALL", {7, 4})},
        // A tag that an area has is that area, also when it begins with ALL.
        ScanCase{"PlusAllFiles", "+ALLFILES\n", "secret",
                 {"AREA1: NoMail 2:5020/200", "AREA2: Rw 2:5020/200", "DEF: Rw 2:5020/200",
                  "ALLFILES: Ro 2:5020/200.0"},
                 {"Brindlex reply"},
                 msg("RDONLY", {"ALLFILES"})},
        // Otherwise the ALL test looks at three characters only.
        ScanCase{"PlusAllNew", "+ALLNEW\n", "secret", links_after_plus_all,
                 {"Brindlex reply"},
                 msg("ALL", {7, 4})},
        // The "-" inside a name starts a disconnect.
        ScanCase{"DashInName", "+ABC-DEF\n", "secret",
                 {"AREA1: NoMail 2:5020/200", "AREA2: Rw 2:5020/200",
                  "ABC-DEF: Rw 2:5020/200.0"},
                 {"Brindlex reply"},
                 msg("RDWR", {"ABC-DEF"}) + msg("DISCON", {"DEF"})},
        // A tag that no area has exactly is compared over each name's length: FOO first.
        ScanCase{"ShorterNameFirst", "+FOOBARX\n", "secret",
                 {"AREA1: NoMail 2:5020/200", "AREA2: Rw 2:5020/200", "FOO: Rw 2:5020/200.0",
                  "DEF: Rw 2:5020/200"},
                 {"Brindlex reply"},
                 msg("RDWR", {"FOO"})},
        // %HELP twice: two help replies; without a line end nothing asks for the password.
        ScanCase{"HelpTwice", "%HELP %help", "secret", scan_links_before,
                 {help_subject, help_subject}, ""},
        // Without the right password a request gets one help reply, however many it asks.
        ScanCase{"HelpTwiceWithoutThePassword", "%HELP %help", "WRONG", scan_links_before,
                 {help_subject}, ""},
        // A quoted line is scanned like any other.
        ScanCase{"QuotedLine", " LS> +AREA1\r\n", "secret",
                 {"AREA1: NoMail 2:5020/200", "AREA1: Ro 2:5020/200.0", "AREA2: Rw 2:5020/200",
                  "DEF: Rw 2:5020/200"},
                 {"Brindlex reply"},
                 msg("RDONLY", {"AREA1"})}),
    [](const testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.name); });

// A help reply is the one answer compared here without the template in front: it is the help file
// and then an example filled in with the asker's name and both addresses.
TEST(RobotRequest, HelpReplyHoldsTheHelpFileAndTheExampleRequest) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  node.request("%HELP\r\n");
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies();
  ASSERT_EQ(replies.size(), 1u);
  std::string help;
  // The file is read raw, so its CRs are dropped to match the LF text that stored_messages() gives
  // for a reply.
  for (char c : read_file(source_dir() + "/data/Brindlex.hlp"))
    if (c != '\r') help += c;
  EXPECT_EQ(replies[0].text, help + "\nFrom: Link Sysop (2:5020/200.0)\n  To: FILEMGR (2:5020/100.0)\n"
                                    "Subj: <your password>\n" +
                                 separator_line + "\n%LIST\n+ALL\n%QUERY\n");
}

// Every covering-note form the help text teaches, written as it teaches it, switches the
// notes only: no subscription changes.
TEST(RobotRequest, TheHelpTextsNoteFormsSwitchOnlyTheNotes) {
  // Ties the documentation to the behaviour: the form must stand in the help file, and the request
  // written that way must have the listed effect.
  struct NoteForm {
    std::string form;  ///< as the help file shows it
    std::string text;  ///< the request written that way
    std::vector<std::string> links;
  };
  const std::string help = read_file(source_dir() + "/data/Brindlex.hlp");
  // Switching notes on removes a NoMail line and switching them off adds one before the area's
  // link line. With %MAIL-ALL all seven areas end up with such a line, but AREA1 keeps the one it
  // had, without .0, and gets no second one. The Rw lines of AREA2 and DEF stay as they were in
  // every row.
  for (const NoteForm& row : std::vector<NoteForm>{
           {"%MAIL+AREA", "%MAIL+AREA1\r\n", {"AREA2: Rw 2:5020/200", "DEF: Rw 2:5020/200"}},
           {"%MAIL-AREA", "%MAIL-AREA2\r\n",
            {"AREA1: NoMail 2:5020/200", "AREA2: NoMail 2:5020/200.0", "AREA2: Rw 2:5020/200",
             "DEF: Rw 2:5020/200"}},
           {"%MAIL+ALL", "%MAIL+ALL\r\n", {"AREA2: Rw 2:5020/200", "DEF: Rw 2:5020/200"}},
           {"%MAIL-ALL", "%MAIL-ALL\r\n",
            {"AREA1: NoMail 2:5020/200", "AREA2: NoMail 2:5020/200.0", "AREA2: Rw 2:5020/200",
             "FOO: NoMail 2:5020/200.0", "FOOBAR: NoMail 2:5020/200.0",
             "ABC-DEF: NoMail 2:5020/200.0", "DEF: NoMail 2:5020/200.0", "DEF: Rw 2:5020/200",
             "ALLFILES: NoMail 2:5020/200.0"}}}) {
    SCOPED_TRACE(row.form);
    // The form must begin a help line after two spaces and be followed by a space, so that
    // %MAIL+AREA is not found merely as part of a longer word.
    EXPECT_NE(help.find("\n  " + row.form + " "), std::string::npos);
    RobotNode node;
    node.areas = scan_areas;
    node.setup();
    node.request(row.text);
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_EQ(node.links(), row.links);
  }
}

TEST(RobotRequest, ForeignAddressStaysWithALogLineOnEveryRun) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  // The password is right and the receiver's name is one the robot answers to. Only the
  // destination node, 999 instead of 100, keeps the request from being handled.
  node.put_request("10.MSG", request_bytes("+AREA1\r\n", "secret", "Brindlex", 999));
  std::string line = msg("JINEJFIX", {5020, 999, 0});
  // The request stays, so each run meets it again and logs it once. The log grows from run to run,
  // which is why run 1 expects 1 line and run 2 expects 2.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_TRUE(node.has("10.MSG"));
    std::string log = node.log();
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
      ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(run));
  }
  // 10.MSG is skipped by default, so an empty list means that the run wrote nothing, not that the
  // request is gone.
  EXPECT_TRUE(node.replies().empty());
  EXPECT_EQ(node.links(), scan_links_before);
}

// A name that merely looks like a robot's and an empty one are both treated as ordinary mail. The
// text and password would connect AREA1 if either message were taken for a request.
TEST(RobotRequest, MailToOtherNamesIsLeftAlone) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  node.put_request("10.MSG", request_bytes("+AREA1\r\n", "secret", "Fix/All"));
  node.put_request("11.MSG", request_bytes("+AREA1\r\n", "secret", ""));
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.has("10.MSG"));
  EXPECT_TRUE(node.has("11.MSG"));
  EXPECT_EQ(node.links(), scan_links_before);
}

TEST(RobotRequest, ControlBytesInNamesAreLoggedAsQuestionMarks) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  // The sender's name carries CR and LF, which would end the log line early and let the rest of
  // the name pass for an entry of its own. The receiver is written in lower case and is still
  // recognised.
  node.put_request("10.MSG", request_bytes("%QUERY\r\n", "secret", "filemgr", 100,
                                           "Evil\r\nForged line"));
  ASSERT_EQ(node.run().exit_code, 0);
  std::string log = node.log();
  // Each control byte becomes one "?", so CR and LF give two and the length of the name does not
  // change.
  EXPECT_NE(log.find("Evil??Forged line"), std::string::npos);
  EXPECT_EQ(log.find("\r\nForged line"), std::string::npos);
}

TEST(RobotRequest, ControlBytesInTheNameCannotStartAKludgeInAReply) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  // A CR followed by byte 1 would start a new line with the mark of a FidoNet kludge. The octal
  // escape ends at the T, so the byte is 1 and TOPT follows as plain text.
  const std::string name = "Evil\r\1TOPT 9";
  node.put_request("10.MSG", request_bytes("%HELP\r\n%LIST\r\n%QUERY\r\n", "secret", "filemgr",
                                           100, name));
  ASSERT_EQ(node.run().exit_code, 0);
  std::vector<Reply> replies = node.replies();
  // The help, the list and the query each put the asker's name into their text, so all three have
  // to be checked.
  ASSERT_EQ(replies.size(), 3u);
  for (const Reply& reply : replies) {
    EXPECT_EQ(reply.to, "Evil??TOPT 9") << "control bytes of the name are shown as '?'";
    EXPECT_NE(reply.text.find("Evil??TOPT 9"), std::string::npos) << reply.text;
  }
  // Reads the stored files raw, because decoding a message could hide the byte that is looked for.
  for (const std::string& file : list_dir(node.dir / "NETMAIL")) {
    std::string bytes = read_file(node.dir / ("NETMAIL/" + file));
    // The search starts at 190, the length of the header, so that only the message text is tested.
    EXPECT_EQ(bytes.find("\1TOPT", 190), std::string::npos) << file;
  }
}

TEST(RobotRequest, EventVerbAnswersRequestsBeforeTossing) {
  RobotNode node;
  node.areas = scan_areas;
  node.setup();
  node.request("+FOO\r\n");
  // The E verb must take in the request pass too: the request is deleted, logged and carried out
  // just as with M.
  ProgramResult r = node.run("E");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  EXPECT_NE(node.log().find(msg("EVENT")), std::string::npos);
  EXPECT_NE(node.log().find(" Cmd: +FOO"), std::string::npos);
  // links() builds a new vector on every call, so the result is kept here. Two calls would give
  // std::find a begin and an end from different vectors.
  std::vector<std::string> links = node.links();
  EXPECT_NE(std::find(links.begin(), links.end(), "FOO: Rw 2:5020/200.0"), links.end());
}

}  // namespace
