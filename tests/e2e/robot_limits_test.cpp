// What keeps the robot from talking to robots and from flooding: requests in a robot's name go
// unanswered, a request earns at most 8 answers and an address at most 16 in a run.
#include <gtest/gtest.h>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

// Compared character for character with the subject of a help reply, so the version in it has to
// follow the program's.
const std::string help_subject = "Brindlex 1.11 help";
// Starts with a space because the tests put the number in front, as in "12" + request_left_out.
// The wording is the plural one and does not fit a count of 1.
const std::string request_left_out = " answers to %HELP, %LIST, %QUERY, %UNLINKED or %INFO were left "
                                     "out: at most 8 "
                                     "are sent for one request.\n";

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Moves on by one character after each hit, so overlapping matches would be counted as well.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

/// The messages brindlex wrote: numbers above `last_request`.
std::vector<Reply> written_after(const RobotNode& node, int last_request) {
  // The empty name makes replies() leave nothing out, so requests still in the directory come back
  // too and only their number tells them apart. last_request must therefore be the highest number
  // stored before the run.
  std::vector<Reply> out;
  for (const Reply& reply : node.replies(""))
    if (reply.number > last_request) out.push_back(reply);
  return out;
}

// Keeps the number order of replies(), so comparing the result with a list checks the count and
// the order of the answers at once.
std::vector<std::string> subjects_of(const std::vector<Reply>& replies) {
  std::vector<std::string> out;
  for (const Reply& reply : replies) out.push_back(reply.subject);
  return out;
}

// Runs four sender names, two of them FILEMGR in different case, with the right and the wrong
// password, because the name alone must decide.
TEST(RobotLimits, ARequestInARobotsNameIsDeletedUnanswered) {
  for (const char* from : {"Brindlex", "zodidi", "FILEMGR", "fIlEmGr"}) {
    for (const char* password : {"secret", "WRONG"}) {
      SCOPED_TRACE(std::string(from) + " " + password);
      RobotNode node;
      node.areas = "Free AREA1\nDesc First\n";
      node.setup();
      const std::string ctl_before = node.ctl();
      // The text holds a change and two commands that would be answered, so carrying out any of it
      // would show in the control file or in NETMAIL.
      node.put_request("10.MSG", request_bytes("+AREA1\r\n%HELP\r\n%LIST\r\n", password,
                                               "FileMgr", 100, from));
      ProgramResult r = node.run();
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      // Looks at the directory itself, so the request and any reply would both be seen here.
      EXPECT_TRUE(list_dir(node.dir / "NETMAIL").empty()) << "nothing written, request gone";
      EXPECT_EQ(node.ctl(), ctl_before);
      const std::string log = node.log();
      EXPECT_NE(log.find("Request NETMAIL\\10.MSG from the robot name " + std::string(from) +
                         " (2:5020/200.0) deleted unanswered\r\n"),
                std::string::npos)
          << log;
      // No command line in the log means that the text was not even scanned for commands.
      EXPECT_EQ(log.find(" Cmd:"), std::string::npos);
    }
  }
}

TEST(RobotLimits, TwentyHelpsGetEightAnswersAndAFinalReplyThatTellsTheRest) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  node.request(repeated("%HELP\r\n", 20));
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  std::vector<Reply> replies = node.replies();
  // Eight help replies, then the final reply that counts the other 20 - 8 = 12.
  std::vector<std::string> subjects(8, help_subject);
  subjects.push_back("Brindlex reply");
  EXPECT_EQ(subjects_of(replies), subjects);
  ASSERT_EQ(replies.size(), 9u);
  EXPECT_EQ(replies.back().text, test_template + "12" + request_left_out);
  EXPECT_EQ(replies.back().to, link_name);
  const std::string log = node.log();
  // The cap holds back answers, not commands: all 20 are logged although 12 of them sent nothing.
  EXPECT_EQ(occurrences(log, " Cmd: %HELP\r\n"), 20u) << "every command is still carried out";
  const std::string logged = "Request NETMAIL\\10.MSG: 12" + request_left_out;
  // The reply text ends in LF but the log line in CRLF, so the last character is cut off and the
  // log's own line end is put in its place.
  EXPECT_NE(log.find(logged.substr(0, logged.size() - 1) + "\r\n"), std::string::npos)
      << log;
}

// The eight answers are used up by the %QUERY just before +AREA2. The %HELP, %QUERY and %LIST
// after it are the 3 left out, while +AREA2 and +AREA3 still take effect.
TEST(RobotLimits, EveryCommandIsCarriedOutWhileTheAnswersAreCapped) {
  RobotNode node;
  node.areas = "Free AREA1\nDesc One\nFree AREA2\nDesc Two\nEcho AREA3\nDesc Three\n";
  node.setup();
  node.request("%LIST\r\n+AREA1\r\n%QUERY\r\n%HELP\r\n%LIST\r\n%QUERY\r\n%HELP\r\n%LIST\r\n"
               "%QUERY\r\n+AREA2\r\n%HELP\r\n%QUERY\r\n+AREA3\r\n%LIST\r\n");
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  // AREA2 and AREA3 were asked for after the cap was reached. The Free areas give Rw and the Echo
  // area gives Ro.
  EXPECT_EQ(node.links(), (std::vector<std::string>{"AREA1: Rw 2:5020/200.0",
                                                    "AREA2: Rw 2:5020/200.0",
                                                    "AREA3: Ro 2:5020/200.0"}));
  std::vector<Reply> replies = node.replies();
  const std::string reply = "Brindlex reply";
  EXPECT_EQ(subjects_of(replies),
            (std::vector<std::string>{reply, reply, help_subject, reply, reply, help_subject,
                                      reply, reply, reply}));
  // Fatal on failure, because replies 7 and 8 are indexed below.
  ASSERT_EQ(replies.size(), 9u);
  // The eighth answer, the third %QUERY, came after +AREA1 and before +AREA2.
  EXPECT_NE(replies[7].text.find("*AREA1           Read/Write One\n"), std::string::npos);
  // An answer shows the state at its place in the text, not the state at the end of the request.
  EXPECT_EQ(replies[7].text.find("AREA2"), std::string::npos);
  // The final reply gathers the result of every change in request order and puts the count of
  // missing answers last.
  EXPECT_EQ(replies[8].text, test_template + msg("RDWR", {"AREA1"}) + msg("RDWR", {"AREA2"}) +
                                 msg("RDONLY", {"AREA3"}) + "3" + request_left_out);
}

// The %LIST is over the cap and would send nothing, yet it must still lead to the password check,
// or the +AREA1 after it would go through.
TEST(RobotLimits, AnAnswerLeftOutStillChecksThePassword) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  // Without a line end nothing asks for the password before the ninth command, %LIST; without
  // the right password only the first %HELP is answered.
  node.request(repeated("%HELP ", 8) + "%LIST\r\n+AREA1\r\n", "WRONG");
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_FALSE(node.has("10.MSG"));
  std::vector<Reply> replies = node.replies();
  // Eight helps were asked for, but the wrong password leaves one, followed by the violation
  // report.
  std::vector<std::string> subjects{help_subject};
  subjects.push_back(msg("SECVIOLATION", {program_name, program_version}));
  EXPECT_EQ(subjects_of(replies), subjects);
  EXPECT_EQ(node.links(), std::vector<std::string>{});
}

// The first request uses 8 of the 16 answers. The second sends 7 helps and its final reply, which
// makes 16, so one %HELP is left out. The third finds nothing left and stays in the directory for
// the next run.
TEST(RobotLimits, AnAddressGetsSixteenAnswersInARunAndItsNextRequestWaits) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  const std::string eight_helps = repeated("%HELP\r\n", 8);
  node.request(eight_helps, "secret", "10.MSG");
  node.request(eight_helps, "secret", "11.MSG");
  node.request(eight_helps, "secret", "12.MSG");
  // Comes from node 300 with the password that setup() writes for it, and is numbered after the
  // waiting request to show that the waiting one does not block it.
  node.put_request("13.MSG",
                   request_bytes(eight_helps, "other", "Brindlex", 100, "Other Sysop", 300));
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  EXPECT_FALSE(node.has("11.MSG"));
  EXPECT_TRUE(node.has("12.MSG"));
  EXPECT_FALSE(node.has("13.MSG"));
  // Both links' replies lie in one directory, so they are told apart by their destination node.
  std::vector<Reply> to_link, to_other;
  for (const Reply& reply : written_after(node, 13))
    (reply.dest_node == 200 ? to_link : to_other).push_back(reply);
  // The second request had 7 answers left: one is kept back for its final reply.
  std::vector<std::string> subjects(15, help_subject);
  subjects.push_back("Brindlex reply");
  EXPECT_EQ(subjects_of(to_link), subjects);
  ASSERT_EQ(to_link.size(), 16u);
  EXPECT_EQ(to_link.back().text,
            test_template + "1 answer to %HELP, %LIST, %QUERY, %UNLINKED or %INFO was left "
                            "out: at most 16 answers go to one address in one run.\n");
  // Another address is not held back by the first one's answers.
  EXPECT_EQ(subjects_of(to_other), std::vector<std::string>(8, help_subject));
  EXPECT_NE(node.log().find("Request NETMAIL\\12.MSG of 2:5020/200.0 waits for the next run: "
                            "16 answers went to that address in this run.\r\n"),
            std::string::npos)
      << node.log();

  // The next run answers the one that waited, in full.
  const int last = to_other.back().number;
  // The count of 16 starts anew with each run. The numbers of the first run's replies serve as the
  // boundary, since 13.MSG was answered last.
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_FALSE(node.has("12.MSG"));
  std::vector<Reply> next = written_after(node, last);
  EXPECT_EQ(subjects_of(next), std::vector<std::string>(8, help_subject));
  for (const Reply& reply : next) EXPECT_EQ(reply.dest_node, 200u);
}

// A robot of another make that answers every report with a request that holds a command: one
// report in the run, and its requests are deleted, none waits to be answered again.
TEST(RobotLimits, ViolationReportsCountAndEndAPingPong) {
  RobotNode node;
  node.areas = "Free AREA1\n";
  node.setup();
  // 17 requests are one more than the 16 answers an address may get, and node 400 has no line in
  // the password file. If each drew a report of its own, the last one would be left waiting.
  for (int i = 0; i < 17; ++i)
    node.put_request(std::to_string(10 + i) + ".MSG",
                     request_bytes("+AREA1\r\nYour request was refused\r\n", "", "Brindlex",
                                   100, "AllFix", 400));
  ASSERT_EQ(node.run().exit_code, 0);
  // Nothing is excluded here, so a size of 1 shows both that a single report was written and that
  // the requests are gone.
  std::vector<Reply> written = node.replies("");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].subject, msg("SECVIOLATION", {program_name, program_version}));
  EXPECT_EQ(written[0].to, "AllFix");
  for (int i = 0; i < 17; ++i) EXPECT_FALSE(node.has(std::to_string(10 + i) + ".MSG")) << i;
  EXPECT_NE(node.log().find("1 requests without a right password were deleted unanswered"),
            std::string::npos)
      << node.log();
}

}  // namespace
