// Announcements of stored files: netmail, an echomail packet (read back here and tossed by
// Debian's crashmail), a file; the areas the masks match; nothing when nothing was stored; a
// run killed before it announced leaves it to the next, which announces once.
#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "robot/core/constants.h"
#include "tests/e2e/hatch_node.h"
#include "tests/e2e/robot_node.h"
#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// A second area beside the node's default ones, so that grouping by area and the choice by mask
// have something to tell apart. Its Desc text is repeated in the heading that expected_text
// builds.
const std::string weekly_area =
    "Echo WEEKLY\nDesc Weekly files\nPath FILES\\WEEKLY\\\nRw 2:5020/2\nRo 2:5020/4\n";

/// One file of a run: its TIC and bytes.
struct Arrival {
  // Has to be NODELIST or WEEKLY: expected_text gives the WEEKLY heading to any other name.
  std::string area;
  std::string file;
  std::string desc;
  std::string bytes;
  // Each entry becomes an LDesc line of the TIC and, in the announcement, an indented line below
  // the description.
  std::vector<std::string> ldesc;
};

// The order matters. The WEEKLY file stands between two NODELIST files, so an announcement in
// plain arrival order would fail: DIFF.ZIP must be listed under NODELIST, ahead of WEEK.ZIP, which
// arrived before it.
const std::vector<Arrival> arrivals = {
    {"NODELIST", "NODE.ZIP", "Nodelist of this week", "nodelist bytes",
     {"Zone 2 nodelist", "compiled Friday"}},
    {"WEEKLY", "WEEK.ZIP", "Weekly news", "weekly", {}},
    {"NODELIST", "DIFF.ZIP", "Nodediff", "diff bytes here", {"The diff"}},
};

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &t);
  return buffer;
}

/// What an announcement says of `areas`' files (LF line ends).
std::string expected_text(const std::vector<std::string>& areas) {
  std::string out;
  for (const std::string& area : areas) {
    // A blank line goes between areas but not after the last one; the tests add the closing blank
    // line of the file target themselves.
    if (!out.empty()) out += "\n";
    out += area == "NODELIST" ? "Area NODELIST: Nodelists of the zone\n" : "Area WEEKLY: Weekly files\n";
    out += separator_line + "\n";
    for (const Arrival& a : arrivals) {
      if (a.area != area) continue;
      // The first arrival gives "  NODE.ZIP  14 bytes  ", the date and "  from 2:5020/2", then its
      // description on a line indented by four spaces. The size is counted from the delivered
      // bytes, so changing them needs no change here.
      out += "  " + a.file + "  " + std::to_string(a.bytes.size()) + " bytes  " + today() +
             "  from 2:5020/2\n    " + a.desc + "\n";
      for (const std::string& l : a.ldesc) out += "    " + l + "\n";
    }
  }
  return out;
}

// A node with the announce lines of the test and an empty PKTS directory. The constructor finishes
// the set-up, so a test only delivers and runs; env and program can still be changed between runs.
struct AnnounceNode : TossNode {
  explicit AnnounceNode(const std::string& announce) {
    globals = announce;
    areas = default_areas + weekly_area;
    make_dirs(dir / "PKTS");
    setup();
  }
  // Delivers the arrivals as T1.TIC to T3.TIC in list order, which is the order expected_text
  // counts on. A test that adds a TIC of its own needs another name, such as T9.TIC.
  void deliver_all() {
    int n = 0;
    for (const Arrival& a : arrivals) {
      TicSpec t;
      t.area = a.area;
      t.file = a.file;
      t.desc = a.desc;
      for (const std::string& line : a.ldesc) t.extra.push_back("LDesc " + line);
      deliver("T" + std::to_string(++n) + ".TIC", t, &a.bytes);
    }
  }
  // Picks by subject, so other netmail lying in the node does not disturb the counts.
  std::vector<Mail> announcements() const {
    std::vector<Mail> out;
    for (const Mail& m : mails())
      if (m.header.subject == "New files") out.push_back(m);
    return out;
  }
  // Drops the carriage returns, so that a file with DOS line ends can be compared with the LF text
  // of expected_text.
  std::string file_text(const std::string& name) const {
    std::string lf;
    for (char c : read_file(dir / name))
      if (c != '\r') lf += c;
    return lf;
  }
};

// Reads two bytes, low one first: 9C 13 gives 0x139C, which is 5020. Without the casts to unsigned
// char a byte from 0x80 up could turn negative and spoil the result. Both bytes must lie within
// the string.
unsigned u16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1]) << 8);
}

// Reads up to the terminating null, which must be there, and moves the offset past it, so that
// calls in a row read adjacent strings.
std::string c_string(const std::string& b, std::size_t& at) {
  const std::size_t end = b.find('\0', at);
  std::string s = b.substr(at, end - at);
  at = end + 1;
  return s;
}

/// One packed message of a packet, its text with LF line ends.
struct PackedMessage {
  unsigned orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attribute = 0;
  std::string date, to, from, subject, text;
};

// Walks the messages from offset `at`, each opened by a word of value 2, until another word or the
// end of the data stops it. The numeric fields sit at fixed offsets; the strings after them have
// to be read in order, since each one starts where the last ended.
std::vector<PackedMessage> packed_messages(const std::string& b, std::size_t at) {
  std::vector<PackedMessage> out;
  while (at + 2 <= b.size() && u16(b, at) == 2) {
    PackedMessage m;
    m.orig_node = u16(b, at + 2);
    m.dest_node = u16(b, at + 4);
    m.orig_net = u16(b, at + 6);
    m.dest_net = u16(b, at + 8);
    m.attribute = u16(b, at + 10);
    // Seven words of two bytes make up the fixed part; the one at offset 12 is not checked.
    at += 14;
    // The date takes a fixed 20 bytes, 19 characters and a null, so it is cut by length and not by
    // c_string.
    m.date = b.substr(at, 19);
    EXPECT_EQ(b[at + 19], '\0');
    at += 20;
    m.to = c_string(b, at);
    m.from = c_string(b, at);
    m.subject = c_string(b, at);
    m.text = c_string(b, at);
    for (char& c : m.text)
      if (c == '\r') c = '\n';
    out.push_back(m);
  }
  // After the last message exactly two zero bytes must remain: a missing end mark fails here, and
  // so does anything that follows it.
  EXPECT_EQ(b.substr(at), std::string(2, '\0'));
  return out;
}

// One target of each kind. The netmail mask fits NODELIST only, while the other two take every
// area, so a mask applied to the wrong target would show.
const std::string all_targets =
    "Announce NODE* Netmail 2:5020/7 Joe Sysop\n"
    "Announce * File ANNOUNCE.TXT\n"
    "Announce * Echo FILES.ANN\n"
    "AnnouncePackets PKTS\\\n";

TEST(Announce, EveryTargetAnnouncesTheStoredFilesByAreaInArrivalOrder) {
  AnnounceNode node(all_targets);
  node.deliver_all();
  const ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // Netmail: only the areas its mask matches.
  const std::vector<Mail> mails = node.announcements();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].header.toUserName, "Joe Sysop");
  EXPECT_EQ(mails[0].header.fromUserName, program_name);
  EXPECT_EQ(mails[0].header.destNode, 7);
  EXPECT_EQ(mails[0].header.destNet, 5020);
  EXPECT_EQ(mails[0].text, expected_text({"NODELIST"}));

  // File: every area, the first file's area first.
  EXPECT_EQ(node.file_text("ANNOUNCE.TXT"), expected_text({"NODELIST", "WEEKLY"}) + "\n");

  // The packet: one, 8 hex digits, a type 2+ header of our main address to itself.
  const std::vector<std::string> packets = list_dir(node.dir / "PKTS");
  ASSERT_EQ(packets.size(), 1u);
  const std::string& name = packets[0];
  ASSERT_EQ(name.size(), 12u) << name;
  // The first character that is no hex digit must be at index 8, the dot, which proves that the
  // eight before it are hex digits.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdefABCDEF"), 8u) << name;
  EXPECT_EQ(upper(name.substr(8)), ".PKT");
  const std::string b = read_file(node.dir / ("PKTS/" + name));
  // The messages start at offset 58 and the end mark takes two bytes, so a packet without a
  // message would be 60 bytes long. This also keeps the fixed offsets below within the data.
  ASSERT_GT(b.size(), 60u);
  struct Field {
    std::size_t at;
    unsigned value;
  };
  // Offsets and values of two-byte words. The sender and receiver values come in equal pairs
  // because the packet goes from the node to itself. The word at 40 is the one at 44 with its
  // bytes swapped: 0x0100 against 1.
  const Field fields[] = {{0, 100},  {2, 100},     {18, 2},  {20, 5020}, {22, 5020}, {34, 2},
                          {36, 2},   {38, 0},      {40, 0x0100}, {44, 1},  {46, 2},    {48, 2},
                          {50, 0},   {52, 0}};
  for (const Field& f : fields) EXPECT_EQ(u16(b, f.at), f.value) << "offset " << f.at;
  EXPECT_EQ(static_cast<unsigned char>(b[24]), 0xFEu);
  EXPECT_EQ(b.substr(26, 8), std::string(8, '\0'));
  const std::vector<PackedMessage> messages = packed_messages(b, 58);
  ASSERT_EQ(messages.size(), 1u);
  const PackedMessage& m = messages[0];
  EXPECT_EQ(m.orig_node, 100u);
  EXPECT_EQ(m.dest_node, 100u);
  EXPECT_EQ(m.orig_net, 5020u);
  EXPECT_EQ(m.attribute, 0u);
  // The time itself varies, so only the separators are checked: in a date such as "01 Jan 24
  // 12:00:00" the characters at 2, 6, 9 and 10 are spaces.
  EXPECT_EQ(m.date.substr(2, 1) + m.date.substr(6, 1) + m.date.substr(9, 2), "    ") << m.date;
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.from, program_name);
  EXPECT_EQ(m.subject, "New files");
  const std::vector<std::string> lines = lines_of(m.text);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "AREA:FILES.ANN");
  // rfind from position 0 tests for a prefix; what follows the address in the MSGID is left open.
  EXPECT_EQ(lines[1].rfind("\1MSGID: 2:5020/100 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "\1PID: " + program_name + " " + program_version);
  const std::string pid_line = "\1PID: " + program_name + " " + program_version + "\n";
  const std::size_t body_at = m.text.find(pid_line) + pid_line.size();
  // The body already ends with a line end, so the one that opens this tail makes a blank line
  // before the tear line.
  const std::string tail = "\n--- " + program_name + " " + program_version + "\n * Origin: " +
                           sysop_name + " (2:5020/100)\nSEEN-BY: 5020/100\n\1PATH: 5020/100\n";
  // Without this check the length computed below could wrap around for a text that is too short.
  ASSERT_GE(m.text.size(), body_at + tail.size());
  EXPECT_EQ(m.text.substr(body_at, m.text.size() - body_at - tail.size()),
            expected_text({"NODELIST", "WEEKLY"}));
  EXPECT_EQ(m.text.substr(m.text.size() - tail.size()), tail);

  // Nothing owed is left behind.
  EXPECT_FALSE(file_exists(node.dir / "TICS/announce.bxa"));
}

TEST(Announce, TheMasksChooseTheAreas) {
  struct Row {
    const char* mask;
    std::vector<std::string> areas;  // none: no announcement at all
  };
  // The rows show that case does not matter (node*), that a question mark stands for one
  // character, and that a mask must cover the whole name: WEEK does not match WEEKLY.
  const Row rows[] = {
      {"*", {"NODELIST", "WEEKLY"}},
      {"node*", {"NODELIST"}},
      {"WEEKLY", {"WEEKLY"}},
      {"?EEKL?", {"WEEKLY"}},
      {"WEEK", {}},
      {"BIGFILES", {}},  // a Transit area stores nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mask);
    AnnounceNode node(std::string("Announce ") + row.mask + " File ANNOUNCE.TXT\n");
    node.deliver_all();
    // This file is delivered for every row, so the row with * also proves that a Transit area
    // stays out of the text although its name matches.
    TicSpec t;
    t.area = "BIGFILES";
    t.file = "BIG.ZIP";
    const std::string big = "big";
    node.deliver("T9.TIC", t, &big);
    ASSERT_EQ(node.run().exit_code, 0);
    if (row.areas.empty())
      EXPECT_FALSE(file_exists(node.dir / "ANNOUNCE.TXT"));
    else
      EXPECT_EQ(node.file_text("ANNOUNCE.TXT"), expected_text(row.areas) + "\n");
    EXPECT_FALSE(file_exists(node.dir / "TICS/announce.bxa"));
  }
}

TEST(Announce, ARunThatStoredNothingAnnouncesNothing) {
  struct Row {
    const char* what;
    bool deliver;
  };
  for (const Row row : {Row{"an empty inbound", false}, Row{"a TIC with a bad password", true}}) {
    SCOPED_TRACE(row.what);
    AnnounceNode node(all_targets);
    if (row.deliver) {
      TicSpec t;
      // The refused TIC does not make the run fail: the exit code is still 0, and only the lack of
      // output tells that nothing was stored.
      t.pw = "WRONG";
      const std::string bytes = "x";
      node.deliver("T1.TIC", t, &bytes);
    }
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_TRUE(node.announcements().empty());
    EXPECT_FALSE(file_exists(node.dir / "ANNOUNCE.TXT"));
    EXPECT_TRUE(list_dir(node.dir / "PKTS").empty());
    EXPECT_FALSE(file_exists(node.dir / "TICS/announce.bxa"));
  }
}

TEST(Announce, ARunKilledBeforeItAnnouncedLeavesItToTheNextWhichAnnouncesOnce) {
  // Killed right before the first operation on each target in turn.
  struct Row {
    const char* what;
    const char* touches;  // a part of the host path of the target's first operation
  };
  const Row rows[] = {
      {"before the netmail", "/NETMAIL/"},
      {"before the file", "/ANNOUNCE.TXT"},
      {"before the packet", "/PKTS/"},
  };
  // Number of the first operation on each target, found by a traced run and used below as the
  // point to kill at. That works because each later node is set up and fed in the same way. 0
  // means not found.
  long long first_at[3] = {0, 0, 0};
  {
    AnnounceNode traced(all_targets);
    traced.deliver_all();
    const std::string trace = traced.dir / "trace";
    traced.env = {{"BRINDLEX_FAULT_TRACE", trace}};
    traced.program = BRINDLEX_FAULTS_BIN;
    ASSERT_EQ(traced.run().exit_code, 0);
    // Lines are counted only once the journal has been touched, since earlier steps of the run may
    // use the same paths for other reasons.
    bool journal = false;
    for (const std::string& line : lines_of(read_file(trace))) {
      if (line.find("announce.bxa") != std::string::npos) journal = true;
      if (!journal) continue;
      for (int i = 0; i < 3; ++i)
        if (first_at[i] == 0 && line.find(rows[i].touches) != std::string::npos)
          first_at[i] = std::atoll(line.c_str());
    }
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].what);
    ASSERT_GT(first_at[i], 0);
    AnnounceNode node(all_targets);
    node.deliver_all();
    node.program = BRINDLEX_FAULTS_BIN;
    node.env = {{"BRINDLEX_FAULT_KILL_AT", std::to_string(first_at[i])}};
    // 137 is the usual code for a process ended by signal 9.
    EXPECT_EQ(node.run().exit_code, 128 + 9);
    // What is owed must be on disk before the first target is touched, or the next run could not
    // know of it.
    EXPECT_TRUE(file_exists(node.dir / "TICS/announce.bxa"));
    node.env.clear();
    const ProgramResult next = node.run();
    ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
    const std::vector<Mail> mails = node.announcements();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].text, expected_text({"NODELIST"}));
    EXPECT_EQ(node.file_text("ANNOUNCE.TXT"), expected_text({"NODELIST", "WEEKLY"}) + "\n");
    const std::vector<std::string> packets = list_dir(node.dir / "PKTS");
    ASSERT_EQ(packets.size(), 1u);
    // A packet written twice could also show as two messages in one file, so the messages are
    // counted as well as the files.
    EXPECT_EQ(packed_messages(read_file(node.dir / ("PKTS/" + packets[0])), 58).size(), 1u);
    EXPECT_FALSE(file_exists(node.dir / "TICS/announce.bxa"));
    // A third run has nothing more to say.
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_EQ(node.announcements().size(), 1u);
    EXPECT_EQ(list_dir(node.dir / "PKTS").size(), 1u);
  }
}

TEST(Announce, ANetmailThatFindsNoMessageNumberStaysOwedAndALaterRunWritesItOnce) {
  AnnounceNode node("Outbound OUTB\\\nAnnounce * Netmail 2:5020/7 Joe Sysop\n"
                    "Announce * File ANNOUNCE.TXT\n");
  make_dirs(node.dir / "OUTB");
  node.deliver_all();
  // Every number from 2 to 32767 taken: links of one message to somebody else.
  const std::string netmail = node.dir / "NETMAIL";
  const std::string first = netmail + "/2.MSG";
  write_file(first, robot_e2e::request_bytes("", "", "Somebody Else", 7, "Sender", 8));
  // Hard links fill the 32766 numbers with a single file on disk.
  for (int n = 3; n <= 32767; ++n)
    ASSERT_EQ(::link(first.c_str(), (netmail + "/" + std::to_string(n) + ".MSG").c_str()), 0);

  const ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(node.announcements().empty());
  // A target that cannot be written does not hold up the others.
  EXPECT_EQ(node.file_text("ANNOUNCE.TXT"), expected_text({"NODELIST", "WEEKLY"}) + "\n");
  EXPECT_TRUE(node.logged_part("Announcements to 1 target not written: they stay owed in "));
  EXPECT_TRUE(file_exists(node.dir / "TICS/announce.bxa"));

  for (int n = 2; n <= 32767; ++n) ::unlink((netmail + "/" + std::to_string(n) + ".MSG").c_str());
  // The first pass writes the owed netmail, the second proves that it is not repeated. The file
  // target was served before, so its text must not grow in either pass.
  for (int run = 0; run < 2; ++run) {
    const ProgramResult later = node.run();
    ASSERT_EQ(later.exit_code, 0) << later.out << later.err;
    const std::vector<Mail> mails = node.announcements();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].text, expected_text({"NODELIST", "WEEKLY"}));
    EXPECT_EQ(node.file_text("ANNOUNCE.TXT"), expected_text({"NODELIST", "WEEKLY"}) + "\n");
    EXPECT_FALSE(file_exists(node.dir / "TICS/announce.bxa"));
  }
}

TEST(Announce, AHatchedFileIsAnnouncedAtTheHatchsEnd) {
  hatch_e2e::HatchNode node;
  node.globals = "Announce NODELIST File C:\\ANNOUNCE.TXT\n";
  node.setup();
  write_file(node.dir / "UP/weekly.zip", "weekly bytes");
  const ProgramResult r = node.hatch(
      {"H", "C:\\UP\\WEEKLY.ZIP", "--area", "NODELIST", "--desc", "Weekly nodelist"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string text;
  for (char c : read_file(node.dir / "ANNOUNCE.TXT"))
    if (c != '\r') text += c;
  // The address is the node's own, 2:5020/100, since the file came from no other system. "weekly
  // bytes" has 12 characters.
  EXPECT_EQ(text, "Area NODELIST: Nodelists of the zone\n" + separator_line +
                      "\n  WEEKLY.ZIP  12 bytes  " + today() +
                      "  from 2:5020/100\n    Weekly nodelist\n\n");
}

// Asks the shell, whose exit code is 0 when the name is found; the output is thrown away.
bool have_program(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(Announce, CrashmailTossesTheEchoAnnouncementIntoItsArea) {
  if (!have_program("crashmail"))
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  AnnounceNode node("Announce * Echo FILES.ANN\nAnnouncePackets PKTS\\\n");
  node.deliver_all();
  ASSERT_EQ(node.run().exit_code, 0);
  ASSERT_EQ(list_dir(node.dir / "PKTS").size(), 1u);

  for (const char* sub : {"cm_in", "cm_out", "cm_tmp", "cm_bad", "cm_net", "ANN"})
    make_dirs(node.dir / sub);
  const std::string& d = node.dir.path;
  // crashmail gets the node's own address and a directory for each area. A message it files under
  // BAD instead of FILES.ANN therefore shows up in cm_bad.
  write_file(node.dir / "crashmail.prefs",
             "SYSOP \"Sysop\"\nLOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 6\n"
             "DUPEFILE \"" + d + "/dupes\" 200\nDEFAULTZONE 2\n"
             "INBOUND \"" + d + "/cm_in\"\nOUTBOUND \"" + d + "/cm_out\"\n"
             "TEMPDIR \"" + d + "/cm_tmp\"\nCREATEPKTDIR \"" + d + "/cm_tmp\"\n"
             "PACKETDIR \"" + d + "/cm_out\"\n"
             "AKA 2:5020/100.0\nDOMAIN \"FidoNet\"\n"
             "NETMAIL \"NETMAIL\" 2:5020/100.0 MSG \"" + d + "/cm_net\"\n"
             "AREA \"BAD\" 2:5020/100.0 MSG \"" + d + "/cm_bad\"\n"
             "AREA \"FILES.ANN\" 2:5020/100.0 MSG \"" + d + "/ANN\"\n");
  ProgramRun toss;
  toss.program = "/usr/bin/crashmail";
  toss.args = {"SETTINGS", d + "/crashmail.prefs", "TOSSDIR", d + "/PKTS", "NOSECURITY"};
  const ProgramResult tossed = run_program(toss);
  ASSERT_EQ(tossed.exit_code, 0) << tossed.out << tossed.err;

  std::vector<std::string> msgs;
  // Only names ending in .MSG count as messages, whatever else the tosser keeps in the directory.
  for (const std::string& n : list_dir(node.dir / "ANN"))
    if (upper(n).size() > 4 && upper(n).substr(upper(n).size() - 4) == ".MSG") msgs.push_back(n);
  ASSERT_EQ(msgs.size(), 1u) << read_file(node.dir / "crashmail.log");
  EXPECT_TRUE(list_dir(node.dir / "cm_bad").empty()) << read_file(node.dir / "crashmail.log");
  const Mail m = decode_stored_message(read_file(node.dir / ("ANN/" + msgs[0])), msgs[0]);
  EXPECT_EQ(m.header.subject, "New files");
  EXPECT_EQ(m.header.toUserName, "All");
  EXPECT_EQ(m.header.fromUserName, program_name);
  std::string lf;
  // The text of a stored message follows its fixed header of 190 bytes. Line ends become LF to
  // match expected_text.
  for (char c : m.raw.substr(190)) lf += c == '\r' ? '\n' : c;
  // Searched for and not compared whole, because the stored text also holds control lines around
  // the body.
  EXPECT_NE(lf.find(expected_text({"NODELIST", "WEEKLY"})), std::string::npos) << lf;
  EXPECT_NE(lf.find(" * Origin: " + sysop_name + " (2:5020/100)"), std::string::npos) << lf;
  // The area is the one the AREA line named, and crashmail took the message as echomail.
  EXPECT_EQ(lf.find("AREA:"), std::string::npos) << lf;
}

}  // namespace
