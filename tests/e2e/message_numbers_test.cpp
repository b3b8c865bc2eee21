// A netmail directory whose every message number is taken: the run says so once, what it could
// not write stays owed or waiting, and a later run with numbers free does it. The sysop gets one
// note per run that holds every report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/robot_node.h"
#include "tests/e2e/toss_node.h"

namespace {

const std::string zip_bytes = std::string("PK\3\4 a small archive\r\n\x1a\xff", 24);

/// A stored message to somebody else, which neither the robot nor a test reads as its own.
const std::string filler = robot_e2e::request_bytes("", "", "Somebody Else", 7, "Sender", 8);

/// Takes every message number from 2 to 32767 in `netmail` (1.MSG is never written by
/// brindlex) except `keep`, which is already there: links of one filler message, which are made
/// faster than files.
void take_every_number(const std::string& netmail, const std::string& keep = "") {
  const std::string first = netmail + "/2.MSG";
  write_file(first, filler);
  for (int n = 3; n <= 32767; ++n) {
    const std::string name = std::to_string(n) + ".MSG";
    if (name == keep) continue;
    ASSERT_EQ(::link(first.c_str(), (netmail + "/" + name).c_str()), 0) << name;
  }
}

/// What a tosser that packs the netmail does: the fillers go, `keep` stays.
void pack_netmail(const std::string& netmail, const std::string& keep = "") {
  for (int n = 2; n <= 32767; ++n) {
    const std::string name = std::to_string(n) + ".MSG";
    if (name != keep) ::unlink((netmail + "/" + name).c_str());
  }
}

std::size_t lines_holding(const std::vector<std::string>& log, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

/// Records of the toss left in TICS (their extension is .bxr).
std::vector<std::string> records_in(const toss_e2e::TossNode& node) {
  std::vector<std::string> out;
  for (const std::string& name : node.list("TICS"))
    if (name.ends_with(".bxr")) out.push_back(name);
  return out;
}

const std::vector<unsigned> receivers = {4, 5, 6};

const std::string three_link_area =
    "Echo NODELIST\nDesc Nodelists of the zone\nPath FILES\\NODELIST\\\n"
    "Rw 2:5020/2\nRo 2:5020/4\nRo 2:5020/5\nRo 2:5020/6\n";

struct GoneRow {
  const char* verb;                 ///< F tosses only; E answers the robot's mail first
  std::vector<std::string> files;   ///< tossed in one run
};

TEST(NumbersGone, TheTossSaysSoOnceKeepsItsSendsOwedAndALaterRunSendsThem) {
  const std::vector<GoneRow> rows = {
      {"F", {"NODE.ZIP"}},
      {"E", {"NODE.ZIP", "NEWS.ZIP"}},
  };
  for (const GoneRow& row : rows) {
    SCOPED_TRACE(row.verb);
    toss_e2e::TossNode node;
    node.areas = three_link_area;
    node.setup();
    for (std::size_t i = 0; i < row.files.size(); ++i) {
      toss_e2e::TicSpec tic;
      tic.file = row.files[i];
      tic.desc = "File " + std::to_string(i);
      node.deliver("T" + std::to_string(i) + ".TIC", tic, &zip_bytes);
    }
    const std::string netmail = node.dir / "NETMAIL";
    take_every_number(netmail);

    ProgramResult first = node.run(row.verb);
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    const std::vector<std::string> log = node.log();
    EXPECT_EQ(lines_holding(log, "No free message number in "), 1u);
    EXPECT_EQ(lines_holding(log, "Error sending"), 0u);
    EXPECT_EQ(lines_holding(log, "stays owed to"), row.files.size());
    for (const std::string& file : row.files) {
      EXPECT_TRUE(node.logged(file + " stays owed to 3 links for want of a message number; "
                              "the next run sends it."));
      // The rest of the run goes on: the file is stored and described.
      EXPECT_EQ(read_file(node.dir / ("FILES/NODELIST/" + file)), zip_bytes);
      EXPECT_NE(read_file(node.dir / "FILES/NODELIST/FILES.BBS").find(file), std::string::npos);
    }
    EXPECT_EQ(list_dir(netmail).size(), 32766u) << "nothing was written into NETMAIL";
    EXPECT_TRUE(node.list("IN").empty());
    // No TIC is made that nothing sends; the record keeps the links owed.
    std::vector<std::string> tics = node.list("TICS");
    EXPECT_EQ(tics, records_in(node));
    ASSERT_EQ(records_in(node).size(), 1u);
    const std::string record = read_file(node.dir / ("TICS/" + records_in(node)[0]));
    EXPECT_EQ(record.find("Served"), std::string::npos) << record;

    pack_netmail(netmail);
    ProgramResult second = node.run(row.verb);
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    for (unsigned link : receivers)
      EXPECT_EQ(node.attaches_to(link).size(), 2 * row.files.size()) << link;
    for (const std::string& file : row.files)
      for (unsigned link : receivers)
        EXPECT_TRUE(node.logged(file + " is still owed to 2:5020/" + std::to_string(link) +
                                ".0: it is sent now."))
            << file << " " << link;
    EXPECT_TRUE(records_in(node).empty());
    EXPECT_EQ(node.list("TICS").size(), receivers.size() * row.files.size());
    EXPECT_TRUE(node.notes().empty());
  }
}

struct RequestRow {
  const char* text;
  const char* reply_holds;     ///< in the later run's reply
  bool changes_ctl;
};

TEST(NumbersGone, ARobotRequestStaysUnansweredAndALaterRunAnswersIt) {
  const std::vector<RequestRow> rows = {
      {"%LIST\r", "AREA1", false},
      {"+AREA1\r", "AREA1", true},
  };
  for (const RequestRow& row : rows) {
    SCOPED_TRACE(row.text);
    robot_e2e::RobotNode node;
    node.areas = "Echo AREA1\nDesc First\nRw 2:5020/300\n";
    node.setup();
    node.request(row.text);
    const std::string request = read_file(node.dir / "NETMAIL/10.MSG");
    const std::string ctl = node.ctl();
    const std::string netmail = node.dir / "NETMAIL";
    take_every_number(netmail, "10.MSG");

    ProgramResult first = node.run("M");
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_EQ(read_file(node.dir / "NETMAIL/10.MSG"), request) << "unanswered and unmarked";
    EXPECT_EQ(node.ctl(), ctl) << "its commands wait with it";
    EXPECT_EQ(list_dir(netmail).size(), 32766u);
    const std::string log = node.log();
    EXPECT_NE(log.find("No free message number in "), std::string::npos) << log;
    EXPECT_NE(log.find("1 request waits for a later run: no message number is free in "),
              std::string::npos)
        << log;

    pack_netmail(netmail, "10.MSG");
    ProgramResult second = node.run("M");
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_FALSE(node.has("10.MSG"));
    const std::vector<robot_e2e::Reply> replies = node.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].dest_node, 200u);
    EXPECT_NE(replies[0].text.find(row.reply_holds), std::string::npos) << replies[0].text;
    EXPECT_EQ(node.ctl() != ctl, row.changes_ctl);
  }
}

/// An area whose directory's host path is too long for the subject of a file attach: every
/// link's send is refused with a report of its own.
std::string deep_area(const std::vector<unsigned>& links) {
  std::string area = "Echo DEEP\nPath FILES\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\\n"
                     "Rw 2:5020/2\n";
  for (unsigned link : links) area += "Ro 2:5020/" + std::to_string(link) + "\n";
  return area;
}

TEST(SysopNote, OneNotePerRunHoldsEveryReportOneAfterTheOther) {
  struct Row {
    std::vector<unsigned> links;
  };
  for (const Row& row : {Row{{4}}, Row{{4, 5, 6}}}) {
    toss_e2e::TossNode node;
    node.areas = deep_area(row.links);
    node.setup();
    toss_e2e::TicSpec tic;
    tic.area = "DEEP";
    node.deliver("DEEP.TIC", tic, &zip_bytes);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    std::vector<std::string> reports;
    for (const std::string& line : node.log())
      if (line.find("longer than 71 characters, NODE.ZIP not sent to") != std::string::npos)
        reports.push_back(line.substr(line.find("Path ")));
    ASSERT_EQ(reports.size(), row.links.size()) << r.out;
    std::string text;
    for (const std::string& report : reports) text += (text.empty() ? "" : "\n") + report + "\n";
    const std::vector<toss_e2e::Mail> notes = node.notes();
    ASSERT_EQ(notes.size(), 1u);
    // One report: the note of one failure as it always was, the line alone.
    EXPECT_EQ(notes[0].text, text);
  }
}

}  // namespace
