// %RESEND and %RESCAN end to end: which files go again to the requester, by both roads, with
// a TIC of their own, and what the reply says of those that do not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;
using robot_e2e::msg;

namespace {

// The two ways a file can leave the node here. ResendNode turns outbound into an Outbound line and
// an OUTB directory, and sent_to() later tells the roads apart by whether that directory exists.
enum class Road { attach, outbound };

/// Link 4 is Ro in NODELIST and Rw in SOFT, not in OTHER; link 3 sleeps in NODELIST.
const std::string resend_areas =
    "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/1\nRo 2:5020/4\nSleeping 2:5020/3\n"
    "Echo SOFT\nPath FILES\\SOFT\\\nRw 2:5020/1\nRw 2:5020/4\n"
    "Echo OTHER\nPath FILES\\OTHER\\\nRw 2:5020/1\n"
    "Echo MANY\nPath FILES\\MANY\\\nRw 2:5020/4\n";

// The ages and names below carry the cases. In SOFT, TOOL.ZIP is 2 days old, README.TXT 3 and
// OLD-SOFT.ZIP 9, so a limit of 5 days takes the first two. README.TXT lies in both NODELIST and
// SOFT, which makes the bare name ambiguous, and MANY holds ten PART files, two more than one
// %RESEND sends.
struct ResendNode : TossNode {
  explicit ResendNode(Road road) {
    areas = resend_areas;
    if (road == Road::outbound) {
      // This assigns the whole of globals, so a test on this road that assigns it again loses the
      // Outbound line.
      globals = "Outbound OUTB\\\n";
      make_dirs(dir / "OUTB");
    }
    const long long now = std::time(nullptr);
    put("NODELIST", "NODELIST.001", now - 30 * 86400);
    put("NODELIST", "NODELIST.008", now - 20 * 86400);
    put("NODELIST", "NODELIST.015", now - 10 * 86400);
    put("NODELIST", "README.TXT", now - 40 * 86400);
    put("SOFT", "README.TXT", now - 3 * 86400);
    put("SOFT", "TOOL.ZIP", now - 2 * 86400);
    put("SOFT", "OLD-SOFT.ZIP", now - 9 * 86400);
    put("OTHER", "SECRET.ZIP", now);
    for (char c = 'A'; c <= 'J'; ++c) put("MANY", std::string("PART") + c + ".ZIP", now);
  }

  /// A stored file of an area, listed in its FILES.BBS, last changed at `when`.
  void put(const std::string& area, const std::string& name, long long when) {
    const std::string sub = "FILES/" + area;
    make_dirs(dir / sub);
    const std::string path = dir / (sub + "/" + name);
    write_file(path, "bytes of " + name + "\n");
    // The times are set after the file is written, since writing would make it new again. Access
    // and modification time both get `when`.
    const timespec times[2] = {{static_cast<std::time_t>(when), 0},
                               {static_cast<std::time_t>(when), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    const std::string list = dir / (sub + "/FILES.BBS");
    // The present list is read while the argument is built, before write_file() runs, so the lines
    // of files put earlier stay.
    write_file(list, read_file(list) + crlf(name + " The file " + name + "\n"));
  }

  /// A request from 2:5020/<from> with its password.
  void ask(const std::string& text, unsigned from = 4, const std::string& pw = "ROPW") {
    // The file name is the same on each call, so several commands for one run go into one text,
    // with \r between them. The tests look for this name afterwards to see that the request was
    // taken.
    write_file(dir / "NETMAIL/10.MSG",
               robot_e2e::request_bytes(text, pw, "FileMgr", 100, "Link Sysop", from));
  }

  /// The stored files sent to 2:5020/<link> ("AREA/NAME"), sorted, and the TICs sent with them.
  std::vector<std::string> sent_to(unsigned link, std::vector<std::string>* tics = nullptr) const {
    std::vector<std::string> paths;
    if (dir_exists(dir / "OUTB")) {
      // Characters 4 to 7 of the name are read as a hexadecimal node number: 0004 is link 4, 000A
      // would be link 10. The other characters are not looked at.
      for (const std::string& n : list_dir(dir / "OUTB"))
        if (std::strtoul(n.substr(4, 4).c_str(), nullptr, 16) == link)
          for (const std::string& line : lines_of(read_file(dir / ("OUTB/" + n))))
            if (!line.empty()) paths.push_back(line);
    } else {
      for (const Mail& m : attaches_to(link)) paths.push_back(m.header.subject);
    }
    std::vector<std::string> files;
    const std::string files_host = dir / "FILES/";
    for (std::string path : paths) {
      // In an outbound list a '^' before the path asks for the file to be deleted once it is sent.
      // It has to go before the path is compared or opened.
      if (!path.empty() && path[0] == '^') path.erase(0, 1);
      if (path.compare(0, files_host.size(), files_host) == 0)
        files.push_back(path.substr(files_host.size()));
      else if (tics != nullptr)
        tics->push_back(read_file(path));
    }
    // The order of a directory listing is not fixed. The expected lists must be in this same byte
    // order, as OLD-SOFT.ZIP, README.TXT, TOOL.ZIP.
    std::sort(files.begin(), files.end());
    return files;
  }

  /// The one reply to the request, after the template.
  std::string reply() const {
    // The template's 15 characters are cut off by length, so the expected texts begin right after
    // it.
    for (const Mail& m : mails())
      if (m.header.toUserName == "Link Sysop") return m.text.substr(std::string("Template line\n\n").size());
    return "<no reply>";
  }
};

struct ResendCase {
  const char* name;
  std::string text;
  unsigned from;
  // The password that goes with `from`, as SLEEPPW for link 3. The value WRONG also makes the test
  // leave out its checks of the reply and of the removed request.
  std::string pw;
  std::vector<std::string> sent;  ///< "AREA/NAME" sent to the requester
  std::string reply;
};

// gtest finds this through the type of the argument, so it must stay in the namespace of
// ResendCase. Failures then show the name of the case instead of raw bytes.
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }

// The reply to PART*.ZIP: of the ten files A to J the first eight are named, then RESMORE gives
// the 2 left out and the limit of 8. Another number of PART files in ResendNode changes the 2.
std::string parts_sent() {
  std::string lines;
  for (char c = 'A'; c <= 'H'; ++c)
    lines += msg("RESENT", {"MANY", std::string("PART") + c + ".ZIP"});
  return lines + msg("RESMORE", {2, 8});
}

// `last` is included: 'H' gives the eight names from PARTA to PARTH, already in the order that
// sent_to() sorts into.
std::vector<std::string> parts(char last) {
  std::vector<std::string> out;
  for (char c = 'A'; c <= last; ++c) out.push_back(std::string("MANY/PART") + c + ".ZIP");
  return out;
}

// SECRET.ZIP exists, but link 4 is not connected to OTHER: by name alone it is answered like a
// missing file, and RESNOTCON comes when the area is named. README.TXT is in two areas of link 4,
// so without an area nothing is sent and the reply lists both.
const ResendCase resend_cases[] = {
    {"ByNameAlone", "%RESEND TOOL.ZIP\r", 4, "ROPW", {"SOFT/TOOL.ZIP"},
     msg("RESENT", {"SOFT", "TOOL.ZIP"})},
    {"LetterCaseAndAreaGiven", "%resend nodelist.008 nodelist\r", 4, "ROPW",
     {"NODELIST/NODELIST.008"}, msg("RESENT", {"NODELIST", "NODELIST.008"})},
    {"APassiveLinkGetsItToo", "%RESEND NODELIST.015\r", 3, "SLEEPPW",
     {"NODELIST/NODELIST.015"}, msg("RESENT", {"NODELIST", "NODELIST.015"})},
    {"ADashInTheNameIsNoDisconnect", "%RESEND OLD-SOFT.ZIP\r", 4, "ROPW",
     {"SOFT/OLD-SOFT.ZIP"}, msg("RESENT", {"SOFT", "OLD-SOFT.ZIP"})},
    {"NotConnectedIsNotFound", "%RESEND SECRET.ZIP\r", 4, "ROPW", {},
     msg("RESNONE", {"SECRET.ZIP"})},
    {"NotConnectedToTheAreaNamed", "%RESEND SECRET.ZIP OTHER\r", 4, "ROPW", {},
     msg("RESNOTCON", {"OTHER"})},
    {"NotThere", "%RESEND GONE.ZIP\r", 4, "ROPW", {}, msg("RESNONE", {"GONE.ZIP"})},
    {"TwoAreas", "%RESEND README.TXT\r", 4, "ROPW", {},
     msg("RESTWO", {"README.TXT", "NODELIST, SOFT", "README.TXT"})},
    {"TwoAreasButOneNamed", "%RESEND README.TXT SOFT\r", 4, "ROPW", {"SOFT/README.TXT"},
     msg("RESENT", {"SOFT", "README.TXT"})},
    {"APathIsNoName", "%RESEND ..\\OTHER\\SECRET.ZIP\r", 4, "ROPW", {},
     msg("RESBADNAME", {"..\\OTHER\\SECRET.ZIP"})},
    {"MoreThanEight", "%RESEND PART*.ZIP\r", 4, "ROPW", parts('H'), parts_sent()},
    {"WrongPasswordSendsNothing", "%RESEND TOOL.ZIP\r", 4, "WRONG", {}, "<no reply>"},
    {"NoName", "%RESEND\r", 4, "ROPW", {}, msg("RESUSAGE", {"%RESEND", "%RESEND"})},
};

class Resend : public testing::TestWithParam<ResendCase> {};

TEST_P(Resend, SendsWhatTheLinkMayHaveByBothRoads) {
  const ResendCase& c = GetParam();
  // A run changes the node, so each road gets a fresh one.
  for (const Road road : {Road::attach, Road::outbound}) {
    SCOPED_TRACE(road == Road::attach ? "file attach" : "OUTBOUND");
    ResendNode node(road);
    node.setup();
    node.ask(c.text, c.from, c.pw);
    const ProgramResult r = node.run("M");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> tics;
    // This call also fills `tics` for the checks below, which want one TIC for each file sent.
    EXPECT_EQ(node.sent_to(c.from, &tics), c.sent) << r.out;
    EXPECT_EQ(tics.size(), c.sent.size());
    for (const std::string& tic : tics) {
      EXPECT_NE(tic.find("To 2:5020/" + std::to_string(c.from)), std::string::npos) << tic;
      EXPECT_NE(tic.find("\r\nCrc "), std::string::npos) << tic;
    }
    if (c.pw != "WRONG") {
      EXPECT_EQ(node.reply(), c.reply);
      EXPECT_FALSE(file_exists(node.dir / "NETMAIL/10.MSG"));
    }
    // No list changes (a "-SOFT" inside a name disconnects nothing).
    EXPECT_NE(node.ctl().find("Echo SOFT\r\nPath FILES\\SOFT\\\r\nRw 2:5020/1\r\nRw 2:5020/4\r\n"),
              std::string::npos)
        << node.ctl();
    // Nobody else gets anything, and no record of the sends stays.
    EXPECT_EQ(node.sent_to(1), std::vector<std::string>{});
    for (const std::string& n : list_dir(node.dir / "TICS"))
      EXPECT_EQ(n.find(".bxr"), std::string::npos) << n;
  }
}

// The name of a case becomes part of the test's name, where gtest takes letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Requests, Resend, testing::ValuesIn(resend_cases),
                         [](const testing::TestParamInfo<ResendCase>& row) {
                           return std::string(row.param.name);
                         });

// Plain tests can share the name Resend because the suite with parameters is registered as
// Requests/Resend. The description expected here is the one put() wrote to FILES.BBS.
TEST(Resend, TheTicNamesTheAreaTheFileAndItsDescription) {
  ResendNode node(Road::attach);
  node.setup();
  node.ask("%RESEND TOOL.ZIP\r");
  ASSERT_EQ(node.run("M").exit_code, 0);
  std::vector<std::string> tics;
  node.sent_to(4, &tics);
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_NE(tics[0].find("Area SOFT\r\n"), std::string::npos) << tics[0];
  EXPECT_NE(tics[0].find("File TOOL.ZIP\r\n"), std::string::npos) << tics[0];
  EXPECT_NE(tics[0].find("Desc The file TOOL.ZIP\r\n"), std::string::npos) << tics[0];
  EXPECT_NE(tics[0].find("Pw ROPW\r\n"), std::string::npos) << tics[0];
}

struct RescanCase {
  const char* name;
  std::string text;
  std::vector<std::string> sent;
  std::string reply;
};

void PrintTo(const RescanCase& c, std::ostream* os) { *os << c.name; }

// README.TXT is the oldest file of NODELIST and still goes, as no other file is a newer issue of
// it. An area that does not exist gets the same answer as one the link is not connected to.
const RescanCase rescan_cases[] = {
    // NODELIST.001 and .008 are older issues of NODELIST.015.
    {"OnlyTheNewestOfAChain", "%RESCAN NODELIST\r",
     {"NODELIST/NODELIST.015", "NODELIST/README.TXT"}, msg("RESCANNED", {"NODELIST", 2})},
    {"DaysLimit", "%RESCAN SOFT 5\r", {"SOFT/README.TXT", "SOFT/TOOL.ZIP"},
     msg("RESCANNED", {"SOFT", 2})},
    {"AllDays", "%RESCAN soft\r", {"SOFT/OLD-SOFT.ZIP", "SOFT/README.TXT", "SOFT/TOOL.ZIP"},
     msg("RESCANNED", {"SOFT", 3})},
    {"NotConnected", "%RESCAN OTHER\r", {}, msg("RESNOTCON", {"OTHER"})},
    {"DaysNotANumber", "%RESCAN SOFT ten\r", {}, msg("RESCANUSAGE", {"%RESCAN", "%RESCAN"})},
    {"NoCommandInALongerWord", "%RESCANNED SOFT\r", {}, "<no reply>"},
    {"NoArea", "%RESCAN NOSUCH\r", {}, msg("RESNOTCON", {"NOSUCH"})},
};

class Rescan : public testing::TestWithParam<RescanCase> {};

TEST_P(Rescan, SendsTheAreasNewestFiles) {
  const RescanCase& c = GetParam();
  ResendNode node(Road::attach);
  node.setup();
  node.ask(c.text);
  const ProgramResult r = node.run("M");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(node.sent_to(4), c.sent) << r.out;
  EXPECT_EQ(node.reply(), c.reply);
}

INSTANTIATE_TEST_SUITE_P(Requests, Rescan, testing::ValuesIn(rescan_cases),
                         [](const testing::TestParamInfo<RescanCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(Rescan, AFileTheReplacesOfANewerOneNamedIsNotSent) {
  ResendNode node(Road::attach);
  node.globals = "DupeDays 30\n";
  node.setup();
  // The dupe record remembers that TOOL.ZIP came with "Replaces OLD-SOFT.ZIP".
  make_dirs(node.dir / "TICS");
  // The name after the tab is the one TOOL.ZIP replaces. Without this line OLD-SOFT.ZIP would go
  // too, as in the case AllDays.
  write_file(node.dir / "TICS/tossed.bxd",
             std::to_string(std::time(nullptr)) + " 17 0000ABCD SOFT TOOL.ZIP\tOLD-SOFT.ZIP\n");
  node.ask("%RESCAN SOFT\r");
  ASSERT_EQ(node.run("M").exit_code, 0);
  EXPECT_EQ(node.sent_to(4), (std::vector<std::string>{"SOFT/README.TXT", "SOFT/TOOL.ZIP"}));
}

// 64 files for one %RESCAN, and 64 for one system in a run whatever it asks for after them.
TEST(Rescan, AtMost64FilesAndTheReplySaysHowToGetTheRest) {
  ResendNode node(Road::outbound);
  const long long now = std::time(nullptr);
  // Names without digits: none is an issue of another.
  std::vector<std::string> names;
  // The two letters count in base 26: 0 gives BULKAA.ZIP, 26 gives BULKBA.ZIP and 69 gives
  // BULKCR.ZIP.
  for (int i = 0; i < 70; ++i)
    names.push_back(std::string("BULK") + static_cast<char>('A' + i / 26) +
                    static_cast<char>('A' + i % 26) + ".ZIP");
  // The times rise with i, from 100 to 31 seconds ago, so these files are older than the ten PART
  // files. The newest 64 of the 80 are those ten and the BULK files 16 to 69.
  for (int i = 0; i < 70; ++i) node.put("MANY", names[static_cast<std::size_t>(i)], now - 100 + i);
  node.setup();
  node.ask("%RESCAN MANY\r%RESEND TOOL.ZIP\r");
  ASSERT_EQ(node.run("M").exit_code, 0);
  const std::vector<std::string> sent = node.sent_to(4);
  EXPECT_EQ(sent.size(), 64u);
  // The sixteen oldest of the area's 80 files are left out.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "MANY/" + names[static_cast<std::size_t>(i)]), 0);
  // 80 less 64 gives the 16 of RESCANMORE. The %RESCAN has used up the run's 64 files, so the
  // %RESEND after it sends nothing and RESRUNCAP counts its 1 file.
  EXPECT_EQ(node.reply(), msg("RESCANNED", {"MANY", 64}) +
                              msg("RESCANMORE", {16, "MANY", 64, "MANY"}) +
                              msg("RESRUNCAP", {1, 64}));
}

// The second command names the area but means the same stored file.
TEST(Resend, AFileAskedForTwiceInARunGoesOnce) {
  ResendNode node(Road::attach);
  node.setup();
  node.ask("%RESEND TOOL.ZIP\r%RESEND TOOL.ZIP SOFT\r");
  ASSERT_EQ(node.run("M").exit_code, 0);
  EXPECT_EQ(node.sent_to(4), std::vector<std::string>{"SOFT/TOOL.ZIP"});
}

}  // namespace
