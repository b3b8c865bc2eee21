// Links that send what they should not: names of the node's own files, files other areas or
// other TICs still need, links and pipes, files changed behind the toss's back, and floods of
// refusals. Nothing of theirs deletes, replaces or takes what they did not bring.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string good_bytes = "PK\3\4 the real archive\r\n";
const std::string evil_bytes = "PK\3\4 the attacker's bytes\r\n";
const std::string list_bytes = "OLD.ZIP   An entry of the area\r\n";

/// How many log lines hold `part`.
int log_count(const TossNode& node, const std::string& part) {
  int n = 0;
  for (const std::string& line : node.log())
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

/// What a link's TIC with a File of the node's own is refused for.
struct KeptNameCase {
  std::string area;
  std::string file;
  std::string problem;
};

TEST(HostileToss, AFileNamedLikeTheAreasListOrANodeFileIsRefusedAtOnce) {
  const std::string list = "it is the name of the area's description list";
  const std::string own = "it is the name of a file that brindlex keeps";
  const std::vector<KeptNameCase> cases = {
      {"NODELIST", "files.bbs", list},     {"DOCS", "Index.Txt", list},
      {"NODELIST", "BRINDLEX.CTL", own},   {"NODELIST", "brindlex.log", own},
      {"NODELIST", "brindlex.sid", own},   {"NODELIST", "TOSSED.BXD", own},
      {"NODELIST", "passwords.lst", own},  {"NODELIST", "BRDX1234.BXR", own},
  };
  for (const KeptNameCase& c : cases) {
    SCOPED_TRACE(c.file);
    TossNode node;
    node.areas += "Echo DOCS\nPath FILES\\DOCS\\\nFilesBbs INDEX.TXT\nRw 2:5020/2\nRo 2:5020/4\n";
    node.setup();
    write_file(node.dir / "FILES/NODELIST/FILES.BBS", list_bytes);
    write_file(node.dir / "FILES/DOCS/INDEX.TXT", list_bytes);
    TicSpec tic;
    tic.area = c.area;
    tic.file = c.file;
    tic.crc = hex(zip_crc(evil_bytes));
    node.deliver("EVIL.TIC", tic, &evil_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    const std::string report =
        "The File " + c.file + " of TIC EVIL.TIC is refused: " + c.problem + ". " + msg("BADTIC");
    EXPECT_TRUE(node.logged(report)) << read_file(node.dir / "brindlex.log");
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_EQ(node.list("IN"), std::vector<std::string>{c.file});
    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/FILES.BBS"), list_bytes);
    EXPECT_EQ(read_file(node.dir / "FILES/DOCS/INDEX.TXT"), list_bytes);
    EXPECT_EQ(node.list("FILES/NODELIST"), std::vector<std::string>{"FILES.BBS"});
    EXPECT_TRUE(node.attaches_to(4).empty());
    // The password is never looked at: no violation report either way.
    EXPECT_TRUE(node.violations().empty());
  }
}

TEST(HostileToss, TheRefusalsOfARunAreOneNoteToTheSysop) {
  for (const int count : {3, 400}) {
    SCOPED_TRACE(count);
    TossNode node;
    node.setup();
    std::vector<std::string> reports;
    for (int i = 0; i < count; ++i) {
      const std::string name = "T" + std::to_string(1000 + i);
      TicSpec tic;
      tic.file = name + ".ZIP";
      tic.to = "2:5020/999";
      node.deliver(name + ".TIC", tic, &good_bytes);
      reports.push_back(msg("BADAKA", {name + ".TIC", "2:5020/999"}) + msg("BADTIC"));
    }
    ASSERT_EQ(node.run().exit_code, 0);

    for (const std::string& report : reports) EXPECT_TRUE(node.logged(report));
    EXPECT_EQ(node.list("BADTICS").size(), reports.size());
    ASSERT_EQ(node.notes().size(), 1u);
    const std::string text = node.notes()[0].text;
    if (count == 3) {
      EXPECT_EQ(text, reports[0] + "\n" + reports[1] + "\n" + reports[2] + "\n");
      continue;
    }
    // A flood is told in one note of a bounded size; the log has the rest.
    EXPECT_LT(text.size(), 33000u);
    EXPECT_EQ(text.rfind(reports[0] + "\n" + reports[1] + "\n", 0), 0u);
    const std::size_t told = static_cast<std::size_t>(
        std::count(text.begin(), text.end(), '\n') - 1);
    EXPECT_TRUE(ends_with(text, "\n" + std::to_string(reports.size() - told) +
                                    " further TICs were refused into BADTICS; the log names "
                                    "each.\n"))
        << text.substr(text.size() - 200);
  }
}

TEST(HostileToss, RefusedReplacesOfALinkAreToldInTheRunsOneNote) {
  // A link that may send but is no uplink, with its password: each Replaces is refused and a
  // copy of its TIC kept, yet the sysop hears of them all in one note.
  TossNode node;
  node.setup();
  const int count = 5;
  for (int i = 0; i < count; ++i) {
    const std::string name = "R" + std::to_string(i);
    TicSpec tic;
    tic.file = name + ".ZIP";
    tic.from = tic.origin = "2:5020/2";
    tic.pw = "LINKPW";
    tic.replaces = "OLD.ZIP";
    node.deliver(name + ".TIC", tic, &good_bytes);
  }
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string refusal = msg("NOTUPLINK", {"WARNING:", "2:5020/2", "OLD.ZIP"});
  ASSERT_EQ(node.notes().size(), 1u);
  const std::string text = node.notes()[0].text;
  std::size_t told = 0;
  for (std::size_t at = text.find(refusal); at != std::string::npos;
       at = text.find(refusal, at + 1))
    ++told;
  EXPECT_EQ(told, static_cast<std::size_t>(count)) << text;
  EXPECT_EQ(node.list("BADTICS").size(), static_cast<std::size_t>(count));
}

TEST(HostileToss, ATicThatBadticsCannotTakeIsOnlyLoggedOnEveryRun) {
  TossNode node;
  node.setup();
  write_file(node.dir / "BADTICS", "an ordinary file in the way\r\n");
  for (const std::string name : {"A", "B"}) {
    TicSpec tic;
    tic.file = name + ".ZIP";
    tic.to = "2:5020/999";
    node.deliver(name + ".TIC", tic, &good_bytes);
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_TRUE(node.mails().empty());
    EXPECT_EQ(log_count(node, "Error moving IN\\A.TIC to BADTICS\\ !"), run);
    EXPECT_EQ(log_count(node, "Error moving IN\\B.TIC to BADTICS\\ !"), run);
    EXPECT_EQ(node.list("IN"),
              (std::vector<std::string>{"A.TIC", "A.ZIP", "B.TIC", "B.ZIP"}));
  }
}

/// Two areas that share one directory, and where it is.
struct SharedCase {
  const char* what;
  std::string areas;
  std::string dir;
};

TEST(HostileToss, AFileAnotherAreaStillNeedsIsNeitherReplacedNorDeleted) {
  const std::vector<SharedCase> cases = {
      {"two transit areas",
       "Transit TA\nRw 2:5020/2\nRo 2:5020/4\nTransit TB\nRw 2:5020/5\nRw 2:5020/1\nRo 2:5020/3\n",
       "TRANSIT"},
      {"two areas without a path",
       "Echo TA\nRw 2:5020/2\nRo 2:5020/4\nEcho TB\nRw 2:5020/5\nRw 2:5020/1\nRo 2:5020/3\n",
       "NEWAREAS"},
  };
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.areas = c.areas;
    node.setup();
    const std::string waiting = c.dir + "/BIG.ZIP";
    TicSpec first;
    first.area = "TA";
    first.file = "BIG.ZIP";
    first.crc = hex(zip_crc(good_bytes));
    node.deliver("FIRST.TIC", first, &good_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    ASSERT_EQ(read_file(node.dir / waiting), good_bytes);
    ASSERT_EQ(node.list("TICS").size(), 1u);  // BIG.ZIP waits for 2:5020/4

    // A link of the other area sends its own BIG.ZIP: it waits in the inbound.
    TicSpec other = first;
    other.area = "TB";
    other.from = other.origin = "2:5020/5";
    other.pw = "FIFTHPW";
    other.crc = hex(zip_crc(evil_bytes));
    node.deliver("OTHER.TIC", other, &evil_bytes);
    // The uplink of the other area lets every ZIP go.
    TicSpec sweep;
    sweep.area = "TB";
    sweep.file = "NEW.ZIP";
    sweep.from = sweep.origin = "2:5020/1";
    sweep.pw = "UPPW";
    sweep.replaces = "*.ZIP";
    node.deliver("SWEEP.TIC", sweep, &good_bytes);
    for (int run = 1; run <= 2; ++run) {
      ASSERT_EQ(node.run().exit_code, 0);
      EXPECT_EQ(read_file(node.dir / waiting), good_bytes);
      EXPECT_EQ(read_file(node.dir / "IN/BIG.ZIP"), evil_bytes);
      EXPECT_TRUE(file_exists(node.dir / "IN/OTHER.TIC"));
    }
    EXPECT_EQ(log_count(node, "is still needed by another area; BIG.ZIP of TIC OTHER.TIC waits"),
              2);
    EXPECT_TRUE(node.logged_part("Replaces *.ZIP of SWEEP.TIC keeps"));
    EXPECT_TRUE(file_exists(node.dir / (c.dir + "/NEW.ZIP")));
    EXPECT_EQ(node.attaches_to(3).size(), 2u);  // NEW.ZIP and its TIC only

    // Once the mailer has sent the first area's BIG.ZIP, the other one takes its place.
    for (const std::string& name : node.list("TICS"))
      if (upper(name).ends_with(".TIC")) {
        const std::string text = read_file(node.dir / ("TICS/" + name));
        if (text.find("BIG.ZIP") != std::string::npos) std::remove((node.dir / ("TICS/" + name)).c_str());
      }
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_EQ(read_file(node.dir / waiting), evil_bytes);
    EXPECT_FALSE(file_exists(node.dir / "IN/OTHER.TIC"));
  }
}

TEST(HostileToss, InASharedDirectoryAReplacesDeletesOnlyTheAreasOwnFiles) {
  const struct {
    const char* what;
    bool by_this_area;  ///< OLD.ZIP was tossed into TB (else it lies there for TA's sake)
    bool tics_sent;     ///< the mailer has sent the TICs that named it
    bool deleted;
  } rows[] = {
      {"its TICs still wait", true, false, true},
      {"tossed long ago", true, true, true},
      {"the other area's, sent long ago", false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.areas =
        "Echo TA\nRw 2:5020/2\nRo 2:5020/4\nEcho TB\nRw 2:5020/5\nRw 2:5020/1\nRo 2:5020/3\n";
    node.setup();
    TicSpec old;
    old.area = row.by_this_area ? "TB" : "TA";
    old.file = "OLD.ZIP";
    if (row.by_this_area) {
      old.from = old.origin = "2:5020/5";
      old.pw = "FIFTHPW";
    }
    node.deliver("OLD.TIC", old, &good_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    ASSERT_EQ(read_file(node.dir / "NEWAREAS/OLD.ZIP"), good_bytes);
    if (row.tics_sent)
      for (const std::string& name : node.list("TICS"))
        if (upper(name).ends_with(".TIC")) std::remove((node.dir / ("TICS/" + name)).c_str());

    TicSpec replacing;
    replacing.area = "TB";
    replacing.file = "NEW.ZIP";
    replacing.from = replacing.origin = "2:5020/1";
    replacing.pw = "UPPW";
    replacing.replaces = "OLD.ZIP";
    node.deliver("NEW.TIC", replacing, &evil_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_EQ(read_file(node.dir / "NEWAREAS/NEW.ZIP"), evil_bytes);
    EXPECT_EQ(file_exists(node.dir / "NEWAREAS/OLD.ZIP"), !row.deleted);
    EXPECT_EQ(node.logged_part("Replaces OLD.ZIP of NEW.TIC keeps"), !row.deleted);
  }
}

TEST(HostileToss, AReplacesNeverDeletesAFileTheSameBatchStored) {
  TossNode node;
  node.setup();
  TicSpec fresh;
  fresh.file = "OLD.ZIP";
  fresh.crc = hex(zip_crc(good_bytes));
  fresh.desc = "The new OLD.ZIP";
  node.deliver("A.TIC", fresh, &good_bytes);
  TicSpec replacing;
  replacing.file = "X.ZIP";
  replacing.from = replacing.origin = "2:5020/1";
  replacing.pw = "UPPW";
  replacing.replaces = "OLD.ZIP";
  node.deliver("B.TIC", replacing, &evil_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/OLD.ZIP"), good_bytes);
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/X.ZIP"), evil_bytes);
  const std::string list = read_file(node.dir / "FILES/NODELIST/FILES.BBS");
  EXPECT_NE(list.find("OLD.ZIP"), std::string::npos);
  // Sent again by a link, it is a dupe: the list knows it because it stayed.
  const std::string dupes = read_file(node.dir / "TICS/tossed.bxd");
  EXPECT_NE(dupes.find("OLD.ZIP"), std::string::npos);
}

/// The attacker's TIC for a file that the uplink's TIC brings.
struct ClaimCase {
  const char* what;
  std::string crc;                  ///< "" for no Crc line
  std::string pw = "LINKPW";
  std::vector<std::string> extra;
  bool waits;                       ///< the attacker's TIC stays in the inbound
};

TEST(HostileToss, AnotherTicsRefusalOrMissingCrcNeverTakesOrDeletesTheFile) {
  const std::string right = hex(zip_crc(good_bytes));
  const std::vector<ClaimCase> cases = {
      {"no Crc", "", "LINKPW", {}, true},
      {"Crc 0", "0", "LINKPW", {}, true},
      {"a loop", right, "LINKPW", {"Path 2:5020/100 1700000000 x"}, false},
      {"a wrong password", "", "WRONG", {}, false},
      {"a damaged file", "12345678", "LINKPW", {}, false},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    TicSpec evil;
    evil.file = "NODED313.ZIP";
    evil.crc = c.crc;
    evil.pw = c.pw;
    evil.extra = c.extra;
    evil.desc = "Words of the attacker";
    node.deliver("A.TIC", evil, nullptr);
    TicSpec real;
    real.file = "NODED313.ZIP";
    real.from = real.origin = "2:5020/1";
    real.pw = "UPPW";
    real.crc = right;
    real.desc = "Nodelist of day 313";
    node.deliver("B.TIC", real, &good_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODED313.ZIP"), good_bytes);
    const std::string list = read_file(node.dir / "FILES/NODELIST/FILES.BBS");
    EXPECT_NE(list.find("Nodelist of day 313"), std::string::npos) << list;
    EXPECT_EQ(list.find("attacker"), std::string::npos) << list;
    EXPECT_EQ(node.list("IN"),
              c.waits ? std::vector<std::string>{"A.TIC"} : std::vector<std::string>{});
    EXPECT_EQ(node.list("BADTICS").size(), c.waits ? 0u : 1u);
  }
}

/// A File that is no regular file of its own.
struct OddFileCase {
  const char* what;
  bool fifo;         ///< else a symbolic link to a file outside the inbound
  std::string crc;
};

TEST(HostileToss, AFileThatIsNoRegularFileIsRefusedWhateverItsCrc) {
  const std::vector<OddFileCase> cases = {
      {"a link, Crc 0", false, "0"},
      {"a link, the target's Crc", false, hex(zip_crc(good_bytes))},
      {"a link, no Crc", false, ""},
      {"a pipe", true, "0"},
  };
  for (const OddFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    write_file(node.dir / "secret.txt", good_bytes);
    const std::string file = node.dir / "IN/NODE.ZIP";
    if (c.fifo)
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    else
      ASSERT_EQ(symlink((node.dir / "secret.txt").c_str(), file.c_str()), 0);
    TicSpec tic;
    tic.crc = c.crc;
    node.deliver("ODD.TIC", tic, nullptr);
    ASSERT_EQ(node.run().exit_code, 0);

    EXPECT_TRUE(node.logged("The File NODE.ZIP of TIC ODD.TIC from 2:5020/2 is not a regular "
                            "file (a link, a pipe, a device or a directory); it is not stored. " +
                            msg("BADTIC")))
        << read_file(node.dir / "brindlex.log");
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_EQ(node.list("IN"), std::vector<std::string>{"NODE.ZIP"});
    EXPECT_FALSE(dir_exists(node.dir / "FILES/NODELIST") &&
                 !node.list("FILES/NODELIST").empty());
    EXPECT_TRUE(node.attaches_to(4).empty());
    EXPECT_EQ(read_file(node.dir / "secret.txt"), good_bytes);
  }
}

/// Runs the brindlex built with fault points, killed right before operation `kill_at` (0: not
/// killed), its operations traced into `trace`.
ProgramResult run_with_faults(const TossNode& node, long long kill_at, const std::string& trace) {
  ProgramRun r;
  r.program = BRINDLEX_FAULTS_BIN;
  r.args = {"F"};
  r.cwd = node.dir.path;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}, {"BRINDLEX_FAULT_TRACE", trace}};
  if (kill_at > 0) r.env.push_back({"BRINDLEX_FAULT_KILL_AT", std::to_string(kill_at)});
  return run_program(r);
}

TEST(HostileToss, AFileChangedAfterItsRecordIsCheckedAgainstTheTicsCrc) {
  // Where the file moves into the area, counted on a run that is not killed.
  long long move_at = 0;
  {
    TossNode probe;
    probe.setup();
    TicSpec tic;
    tic.crc = hex(zip_crc(good_bytes));
    probe.deliver("NODE.TIC", tic, &good_bytes);
    ASSERT_EQ(run_with_faults(probe, 0, probe.dir / "trace").exit_code, 0);
    for (const std::string& line : lines_of(read_file(probe.dir / "trace")))
      if (line.find(" rename ") != std::string::npos &&
          line.ends_with("FILES/NODELIST/NODE.ZIP")) {
        move_at = std::stoll(line);
        break;
      }
    ASSERT_GT(move_at, 0);
  }
  const struct {
    const char* what;
    std::string bytes;  ///< what lies in the inbound when the next run takes the record up
    bool stored;
  } rows[] = {
      {"the same bytes", good_bytes, true},
      {"other bytes", evil_bytes, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.setup();
    TicSpec tic;
    tic.crc = hex(zip_crc(good_bytes));
    node.deliver("NODE.TIC", tic, &good_bytes);
    run_with_faults(node, move_at, node.dir / "trace");
    ASSERT_FALSE(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP"));
    // Overwritten in place after its check, as a careless mailer or link would.
    write_file(node.dir / "IN/NODE.ZIP", row.bytes + "\r\n");
    write_file(node.dir / "IN/NODE.ZIP", row.bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    EXPECT_EQ(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP"), row.stored);
    EXPECT_EQ(node.attaches_to(4).size(), row.stored ? 2u : 0u);
    if (row.stored) {
      EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), good_bytes);
      continue;
    }
    EXPECT_EQ(read_file(node.dir / "IN/NODE.ZIP"), evil_bytes);
    EXPECT_TRUE(node.logged_part("The file NODE.ZIP of TIC NODE.TIC from 2:5020/2 is damaged"))
        << read_file(node.dir / "brindlex.log");
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_EQ(node.list("IN"), std::vector<std::string>{"NODE.ZIP"});
  }
}

}  // namespace
