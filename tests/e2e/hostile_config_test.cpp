// What uplinks and links can make brindlex.ctl and the TICs sent on grow to: new areas against
// the size brindlex reads back and against MaxNewAreas, robot changes of a full brindlex.ctl,
// and TICs flooded with LDesc or SeenBy lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/robot_node.h"
#include "tests/e2e/toss_node.h"

namespace {

using namespace toss_e2e;

/// The limit of brindlex.ctl lowered for these runs (the test build's BRINDLEX_FAULT_READ_LIMIT),
/// so that files near it stay small; the shipped limit is 256 MiB.
constexpr std::size_t read_limit = 1048576;
const std::vector<std::pair<std::string, std::string>> lowered_limit = {
    {"BRINDLEX_FAULT_READ_LIMIT", std::to_string(read_limit)}};
const std::string archive = std::string("PK\3\4 a small archive\r\n", 22);

const std::string separator = ";" + std::string(77, '-') + "\n";
/// The trailer of a write-back at its longest time stamp.
const std::string trailer =
    ";Areas written by Brindlex version 1.11 Linux, a FidoNet file-echo robot\n"
    ";Time: 23:59:59 31/12/9999\n";

/// The test node's areas as a write-back writes them.
const std::string written_defaults =
    "Echo NODELIST\nDesc Nodelists of the zone\nPath FILES\\NODELIST\\\nRw 2:5020/1\n"
    "Rw 2:5020/2\nRo 2:5020/4\nSleeping 2:5020/3\n" + separator +
    "Transit BIGFILES\nDesc Large files passed on\nRw 2:5020/2\nRo 2:5020/4\n" + separator;

/// The areas `before`, then an area FILLER of many links, then the trailer, all as a
/// write-back writes them, so that brindlex.ctl (its size given by `size_of` for the areas) is
/// exactly `room` bytes short of the limit.
template <typename SizeOf>
std::string filled_areas(const std::string& before, std::size_t room, SizeOf size_of) {
  auto areas = [&](std::size_t links, std::size_t pad) {
    std::string text = before + "Echo FILLER\nDesc x" + std::string(pad, 'x') +
                       "\nPath FILES\\FILLER\\\n";
    for (std::size_t n = 1; n <= links; ++n) {
      const std::string number = std::to_string(n);
      text += "Rw 2:5021/" + std::string(7 - number.size(), '0') + number + "\n";
    }
    return text + separator + trailer;
  };
  // Each link line takes 19 bytes with its CR LF; the description takes up the rest.
  const std::size_t base = size_of(areas(0, 0));
  const std::size_t left = read_limit - room - base;
  return areas(left / 19, left % 19);
}

/// brindlex.ctl of `node` made `room` bytes short of the limit.
void fill_ctl(TossNode& node, std::size_t room) {
  node.areas = filled_areas(written_defaults, room, [&](const std::string& areas) {
    const std::string kept = node.areas;
    node.areas = areas;
    const std::size_t size = node.ctl_text().size();
    node.areas = kept;
    return size;
  });
}

/// A TIC of the uplink for the new area NEW<i>, with its file.
void deliver_new_area(TossNode& node, int i) {
  TicSpec tic;
  tic.area = "NEWAREA" + std::to_string(i);
  tic.file = "NEW" + std::to_string(i) + ".ZIP";
  tic.from = tic.origin = "2:5020/1";
  tic.pw = "UPPW";
  tic.extra = {"Areadesc " + std::string(70, 'd')};
  node.deliver("NEW" + std::to_string(i) + ".TIC", tic, &archive);
}

/// How many of the areas NEWAREA<i> brindlex.ctl holds.
int new_areas_in(const std::string& ctl, int tics) {
  int found = 0;
  for (int i = 0; i < tics; ++i)
    if (ctl.find("\r\nEcho NEWAREA" + std::to_string(i) + "\r\n") != std::string::npos) ++found;
  return found;
}

int logged_count(const TossNode& node, const std::string& part) {
  int count = 0;
  for (const std::string& line : node.log())
    if (line.find(part) != std::string::npos) ++count;
  return count;
}

const std::string too_long_reason = "Its lines would make brindlex.ctl longer than the 1,048,576 "
                                    "bytes brindlex reads, so it is not created.";

TEST(HostileConfig, AFloodOfNewAreasNeverMakesBrindlexCtlLongerThanItReads) {
  struct Row {
    const char* what;
    std::size_t room;  ///< bytes short of the limit before the run
    int tics;
    bool all_made;     ///< every area fits
    bool none_made;    ///< no area fits
  };
  const Row rows[] = {
      {"no room left", 150, 6, false, true},
      {"room for a few", 3000, 30, false, false},
      {"room for all", 60000, 30, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.program = BRINDLEX_FAULTS_BIN;
    node.env = lowered_limit;
    fill_ctl(node, row.room);
    node.setup();
    ASSERT_EQ(node.ctl().size(), read_limit - row.room);
    for (int i = 0; i < row.tics; ++i) deliver_new_area(node, i);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::string ctl = node.ctl();
    EXPECT_LE(ctl.size(), read_limit);
    const int made = new_areas_in(ctl, row.tics);
    const int refused = logged_count(node, too_long_reason);
    EXPECT_EQ(made + refused, row.tics);
    if (row.all_made) {
      EXPECT_EQ(refused, 0);
    }
    if (row.none_made) {
      EXPECT_EQ(made, 0);
    }
    if (!row.all_made && !row.none_made) {
      EXPECT_GT(made, 0);
      EXPECT_GT(refused, 0);
    }
    // Each refused TIC is in BADTICS with its file left in the inbound; none waits to loop.
    EXPECT_EQ(node.list("BADTICS").size(), static_cast<std::size_t>(refused));
    for (const std::string& name : node.list("IN")) EXPECT_TRUE(ends_with(name, ".ZIP")) << name;
    EXPECT_EQ(node.list("IN").size(), static_cast<std::size_t>(refused));

    // The next run reads what this one wrote, and a further new area is refused as well.
    deliver_new_area(node, 100);
    r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_FALSE(node.logged_part("longer than 1,048,576 bytes"));
    EXPECT_LE(node.ctl().size(), read_limit);
  }
}

TEST(HostileConfig, MaxNewAreasLimitsTheAreasOneRunCreates) {
  struct Row {
    const char* what;
    std::string globals;
    int tics;
    int made;
    std::string reason;
  };
  const Row rows[] = {
      {"two allowed, three brought", "MaxNewAreas 2\n", 3, 2,
       "This run has created 2 areas, as many as MaxNewAreas allows, so it is not created."},
      {"none allowed", "MaxNewAreas 0\n", 2, 0, "MaxNewAreas is 0: no area is created here."},
      {"the default of 50", "", 51, 50,
       "This run has created 50 areas, as many as MaxNewAreas allows, so it is not created."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.globals = row.globals;
    node.setup();
    for (int i = 0; i < row.tics; ++i) deliver_new_area(node, i);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    EXPECT_EQ(new_areas_in(node.ctl(), row.tics), row.made);
    const int refused = row.tics - row.made;
    EXPECT_EQ(logged_count(node, row.reason), refused);
    EXPECT_EQ(node.list("BADTICS").size(), static_cast<std::size_t>(refused));
    // Refused as for an unknown area: its own reason follows the unknown-area line.
    int unknown = 0;
    for (const std::string& line : node.log())
      if (line.find(row.reason) != std::string::npos &&
          line.find(" is not configured here. ") != std::string::npos &&
          ends_with(line, msg("BADTIC")))
        ++unknown;
    EXPECT_EQ(unknown, refused);
  }
}

/// A configured area near the limit for the robot: the link 2:5020/200 asks to join it.
TEST(HostileConfig, ARobotChangeThatWouldPassTheLimitIsRefusedInItsReply) {
  struct Row {
    const char* what;
    std::size_t room;
    std::string command;
    bool changed;
  };
  const Row rows[] = {
      {"+AREA with room", 4000, "+MINE\r", true},
      {"+AREA without room", 4, "+MINE\r", false},
      {"%+ALL without room", 4, "%+ALL\r", false},
      {"%PASSIVE without room", 4, "%PASSIVE\r", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    robot_e2e::RobotNode node;
    node.program = BRINDLEX_FAULTS_BIN;
    node.env = lowered_limit;
    std::string mine = "Echo MINE\nDesc Mine\nPath FILES\\MINE\\\n";
    if (std::string(row.command).find("PASSIVE") != std::string::npos) mine += "Rw 2:5020/200\n";
    node.areas = filled_areas(mine + separator, row.room, [&](const std::string& areas) {
      const std::string kept = node.areas;
      node.areas = areas;
      const std::size_t size = node.ctl_text().size();
      node.areas = kept;
      return size;
    });
    node.setup();
    ASSERT_EQ(node.ctl().size(), read_limit - row.room);
    ASSERT_LE(node.ctl().size(), read_limit);
    const std::vector<std::string> before = node.links();
    node.request(row.command);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::vector<robot_e2e::Reply> replies = node.replies();
    std::string reply_text;
    std::string notes;
    for (const robot_e2e::Reply& reply : replies)
      (reply.to == "Link Sysop" ? reply_text : notes) += reply.text;
    EXPECT_LE(node.ctl().size(), read_limit);
    if (row.changed) {
      EXPECT_TRUE(node.links() != before);
      EXPECT_EQ(reply_text.find("brindlex.ctl would grow longer"), std::string::npos)
          << reply_text;
    } else {
      // The link lists stay as they were (a write-back may still renew the time line).
      EXPECT_TRUE(node.links() == before) << node.log();
      EXPECT_NE(reply_text.find("not changed: brindlex.ctl would grow longer than the 1,048,576 "
                                "bytes it may hold."),
                std::string::npos)
          << reply_text;
      EXPECT_NE(node.log().find("brindlex.ctl would be longer than"), std::string::npos);
      EXPECT_NE(notes.find("brindlex.ctl would be longer than"), std::string::npos) << notes;
      // The request is answered and goes: no later run answers it again.
      EXPECT_FALSE(node.has("10.MSG"));
    }
  }
}

/// The lines of `text` that begin with `keyword`.
std::vector<std::string> lines_with(const std::string& text, const std::string& keyword) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text))
    if (line.rfind(keyword, 0) == 0) out.push_back(line);
  return out;
}

TEST(HostileConfig, AMegabyteTicOfLDescLinesIsCappedEverywhereItGoes) {
  struct Row {
    const char* what;
    std::string line;  ///< each LDesc line, repeated until the TIC is near 1 MiB
  };
  const Row rows[] = {
      {"short lines", "LDesc x"},
      {"long lines", "LDesc " + std::string(2000, 'l')},
      {"lines with LF ends only", "LDesc y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.setup();
    TicSpec tic;
    tic.from = tic.origin = "2:5020/1";
    tic.pw = "UPPW";
    const bool lf_only = std::string(row.what).find("LF") != std::string::npos;
    std::string body;
    const std::string end = lf_only ? "\n" : "\r\n";
    while (body.size() + row.line.size() + 2 < read_limit - 400) body += row.line + end;
    tic.extra = {body.substr(0, body.size() - end.size())};
    node.deliver("BIG.TIC", tic, &archive);
    ASSERT_LE(read_file(node.dir / "IN/BIG.TIC").size(), read_limit);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // FILES.BBS: the head line and 63 more, each no longer than 255 characters and its head.
    const std::string files_bbs = read_file(node.dir / "FILES/NODELIST/FILES.BBS");
    const std::vector<std::string> entry = lines_of(files_bbs);
    EXPECT_EQ(entry.size(), 64u);
    for (const std::string& line : entry) EXPECT_LE(line.size(), 255u + 32u);

    // The covering note of each link, and each TIC sent on.
    for (unsigned link : {2u, 4u}) {
      const std::vector<Mail> attaches = node.attaches_to(link);
      ASSERT_EQ(attaches.size(), 2u) << link;
      EXPECT_LT(attaches[0].text.size(), 64u * 256u + 4096u) << link;
    }
    const std::vector<std::string> tics = node.list("TICS");
    ASSERT_EQ(tics.size(), 2u);
    for (const std::string& name : tics) {
      const std::string sent = read_file(node.dir / ("TICS/" + name));
      EXPECT_LE(sent.size(), read_limit);
      const std::vector<std::string> ldesc = lines_with(sent, "LDesc ");
      EXPECT_EQ(ldesc.size(), 64u) << name;
      for (const std::string& line : ldesc) EXPECT_LE(line.size(), 6u + 255u);
    }
  }
}

TEST(HostileConfig, ATicWhoseCopiesCouldPassTheReadLimitIsRefused) {
  struct Row {
    const char* what;
    std::string line;
    std::size_t bytes;  ///< how much of the TIC the lines fill
    bool refused;
  };
  const Row rows[] = {
      {"SeenBy lines near 1 MiB", "SeenBy 2:5020/9999", read_limit - 400, true},
      {"Path lines near 1 MiB", "Path 2:5020/9999 1700000000 x", read_limit - 400, true},
      {"a hundred SeenBy lines", "SeenBy 2:5020/9999", 100 * 20, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.setup();
    TicSpec tic;
    tic.from = tic.origin = "2:5020/1";
    tic.pw = "UPPW";
    std::string body;
    while (body.size() + row.line.size() + 2 < row.bytes) body += row.line + "\n";
    body.pop_back();
    tic.extra = {body};
    node.deliver("WIDE.TIC", tic, &archive);
    ASSERT_LE(read_file(node.dir / "IN/WIDE.TIC").size(), read_limit);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    for (const std::string& name : node.list("TICS"))
      EXPECT_LE(read_file(node.dir / ("TICS/" + name)).size(), read_limit) << name;
    if (row.refused) {
      EXPECT_TRUE(node.logged_part("The TIC WIDE.TIC is refused: sent on to the area's links "
                                   "with our Path and SeenBy lines it could be longer than 1 MiB."));
      EXPECT_EQ(node.list("BADTICS").size(), 1u);
      EXPECT_TRUE(node.list("TICS").empty());
      EXPECT_EQ(read_file(node.dir / "IN/NODE.ZIP"), archive);
    } else {
      EXPECT_EQ(node.list("TICS").size(), 2u);
      EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
    }
  }
}

}  // namespace
