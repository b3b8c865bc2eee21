// The ledger in TICS: what every toss sent and did not send, LedgerDays, and `brindlex W`.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// Tosses a file through a scratch node, then asks `brindlex W` about it and checks the printed
// line of each link. Most tests go through toss_one, which sets up the node and runs the toss,
// then run_w, which runs the query, and line_of, which picks one link's answer. The ledger in
// TICS/ledger.bxl is the only thing that carries a decision from the toss to the query. The last
// two tests write that file by hand before the run, to control the age of its lines or to leave
// one unfinished.
const std::string zip_bytes = std::string("PK\3\4 a ledgered archive\r\n", 26);

/// NODELIST with links 1 and 4 to serve, 2 that sends, 5 that SeenBy names and 3 asleep.
const std::string ledger_areas =
    "Echo NODELIST\n"
    "Path FILES\\NODELIST\\\n"
    "Rw 2:5020/1\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n"
    "Ro 2:5020/5\n"
    "Sleeping 2:5020/3\n";

/// Runs `brindlex W <word>` in the node.
ProgramResult run_w(const TossNode& node, const std::string& word) {
  // Starts the program directly in the node's directory instead of through node.run(), so the
  // query is the only thing that happens between two looks at the node's files.
  ProgramRun r;
  r.program = brindlex_path();
  r.args = {"W", word};
  r.cwd = node.dir.path;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
  return run_program(r);
}

/// The line of `text` that starts with "  <link>  ", or "".
std::string line_of(const std::string& text, const std::string& link) {
  // The two spaces after the link are part of the match: without them 2:5020/1 would also find the
  // line of 2:5020/10.
  for (const std::string& line : lines_of(text))
    if (line.rfind("  " + link + "  ", 0) == 0) return line;
  return "";
}

/// A node that tossed NODE.ZIP from 2:5020/2 with 2:5020/5 in its SeenBy, by the given road.
void toss_one(TossNode& node, bool outbound) {
  // The areas and globals have to be in place before setup(), and a test that wants a special
  // environment or a busy flag prepares it before calling this function.
  node.areas = ledger_areas;
  if (outbound) {
    node.globals = "Outbound OUTB\\\n";
    make_dirs(node.dir / "outb");
  }
  node.setup();
  TicSpec tic;
  tic.extra = {"SeenBy 2:5020/5"};
  node.deliver("NODE.TIC", tic, &zip_bytes);
  ProgramResult r = node.run();
  // A failed ASSERT_EQ leaves only this function, not the test that called it.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(Ledger, WForAFileSaysWhoGotItByWhichRoadAndWhyTheOthersDidNot) {
  struct Row {
    bool outbound;
    const char* road;
  };
  for (const Row& row : {Row{false, "by file attach, TIC BRDX"}, Row{true, "by OUTBOUND, TIC BRDX"}}) {
    SCOPED_TRACE(row.road);
    TossNode node;
    toss_one(node, row.outbound);
    // The name is asked for in lower case and answered as NODE.ZIP, so the lookup must ignore
    // case.
    ProgramResult w = run_w(node, "node.zip");
    ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
    EXPECT_NE(w.out.find("NODE.ZIP in NODELIST:\n"), std::string::npos) << w.out;
    // One link for each outcome: two are served, and the other three are each passed over for a
    // different reason.
    const std::pair<const char*, const char*> expected[] = {
        {"2:5020/1", row.road},
        {"2:5020/4", row.road},
        {"2:5020/5", "not sent: SeenBy names it"},
        {"2:5020/2", "not sent: the file came from it"},
        {"2:5020/3", "not sent: sleeping in the area"},
    };
    for (const auto& [link, says] : expected) {
      const std::string line = line_of(w.out, link);
      EXPECT_NE(line.find(says), std::string::npos) << link << ": " << w.out;
    }
    // Only the two sends, each once.
    std::size_t sends = 0;
    // The spaces on both sides matter: "not sent: sleeping" has a colon after the word and is not
    // counted, so the five links give 2.
    for (const std::string& line : lines_of(w.out)) sends += line.find(" sent ") != std::string::npos;
    EXPECT_EQ(sends, 2u) << w.out;
    // The TIC it names is the one the link got.
    const std::string one = line_of(w.out, "2:5020/1");
    // Takes everything from the last BRDX to the end of the line, so the TIC's name must come last
    // there. Without a BRDX, substr throws and the test fails.
    const std::string tic = one.substr(one.rfind("BRDX"));
    EXPECT_TRUE(file_exists(node.dir / ("TICS/" + tic))) << tic;
  }
}

TEST(Ledger, WForALinkListsWhatItGotAndChangesNothing) {
  TossNode node;
  toss_one(node, false);
  // Both files are read after the toss and before the first query, so any byte a query adds or
  // changes shows in the comparisons at the end.
  const std::string log_before = read_file(node.dir / "brindlex.log");
  const std::string ledger_before = read_file(node.dir / "TICS/ledger.bxl");
  struct Row {
    const char* word;
    const char* says;
  };
  // An address without a zone finds the same link as the full one. A link that got nothing and a
  // file the ledger does not know are ordinary answers with exit code 0; the 90 days apply because
  // no LedgerDays is set.
  for (const Row& row : {Row{"2:5020/4", "NODE.ZIP in NODELIST  sent "},
                         Row{"5020/4", "NODE.ZIP in NODELIST  sent "},
                         Row{"2:5020/5", "2:5020/5 got nothing in the last 90 days."},
                         Row{"NOSUCH.ZIP", "The ledger names no file NOSUCH.ZIP."}}) {
    ProgramResult w = run_w(node, row.word);
    EXPECT_EQ(w.exit_code, 0) << row.word << w.err;
    EXPECT_NE(w.out.find(row.says), std::string::npos) << row.word << ": " << w.out;
  }
  // The malformed address must be reported as such with exit code 2, not looked up as a file name.
  ProgramResult bad = run_w(node, "2:50x0/4");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("is not the address of a link"), std::string::npos) << bad.err;
  EXPECT_EQ(read_file(node.dir / "brindlex.log"), log_before);
  EXPECT_EQ(read_file(node.dir / "TICS/ledger.bxl"), ledger_before);
}

TEST(Ledger, ABusyLinkIsQueuedNotSent) {
  TossNode node;
  node.env = {{"BRINDLEX_BUSY_WAIT", "1"}};
  make_dirs(node.dir / "outb");
  // The flag's name is the link's net and node in hexadecimal, four digits each: 5020 is 139c and
  // 4 is 0004, so only 2:5020/4 is busy. It must exist before the toss starts.
  write_file(node.dir / "outb/139c0004.bsy", "binkd session");
  toss_one(node, true);
  ProgramResult w = run_w(node, "NODE.ZIP");
  const std::string four = line_of(w.out, "2:5020/4");
  EXPECT_NE(four.find("queued "), std::string::npos) << w.out;
  EXPECT_NE(four.find("the link was busy (TIC BRDX"), std::string::npos) << w.out;
  EXPECT_EQ(four.find(" sent "), std::string::npos) << w.out;
  // One busy link must not hold up the others.
  EXPECT_NE(line_of(w.out, "2:5020/1").find("sent "), std::string::npos) << w.out;
}

TEST(Ledger, WOnANodeThatNeverRanWritesNothing) {
  TossNode node;
  // Only setup() is called and no toss is run, so a log, a TICS directory or a lock file found
  // below could come only from the query.
  node.setup();
  ProgramResult w = run_w(node, "NODE.ZIP");
  EXPECT_EQ(w.exit_code, 0) << w.err;
  EXPECT_FALSE(file_exists(node.dir / "brindlex.log"));
  EXPECT_FALSE(dir_exists(node.dir / "TICS"));
  EXPECT_FALSE(file_exists(node.dir / ".brindlex.lock"));
}

TEST(Ledger, ARefusedTicIsALineForItsSender) {
  TossNode node;
  node.areas = ledger_areas;
  node.setup();
  TicSpec tic;
  // A wrong password refuses the TIC, yet the run itself still ends with exit code 0.
  tic.pw = "WRONG";
  node.deliver("NODE.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  ProgramResult w = run_w(node, "NODE.ZIP");
  EXPECT_NE(line_of(w.out, "2:5020/2").find("refused its TIC"), std::string::npos) << w.out;
  // Nothing was sent, and the ledger knows of no other link's decision.
  EXPECT_EQ(w.out.find(" sent "), std::string::npos) << w.out;
}

// Builds one ledger line by hand: time in seconds, event, area, file, link and detail, separated
// by tabs. It must keep to the layout the program reads, or the ages tested below mean nothing.
std::string line_at(long long seconds, const std::string& file) {
  return std::to_string(seconds) + "\tsent\tNODELIST\t" + file + "\t2:5020/1\tattach BRDX0001.TIC\n";
}

TEST(Ledger, LinesOlderThanLedgerDaysAreDroppedOnceARun) {
  const long long now = static_cast<long long>(std::time(nullptr));
  const long long day = 86400;
  struct Row {
    const char* globals;
    long long old_age;    ///< days
    long long young_age;  ///< days
    bool old_dropped;
  };
  // With the default of 90 days, a line of 100 days goes and one of 80 stays; with LedgerDays 5,
  // 10 days goes and 2 stays. In the third row nothing is too old. The ages keep days away from
  // the limit, so the time the test takes cannot tip a result.
  for (const Row& row : {Row{"", 100, 80, true}, Row{"LedgerDays 5\n", 10, 2, true},
                         Row{"", 80, 10, false}}) {
    SCOPED_TRACE(row.globals + std::to_string(row.old_age));
    TossNode node;
    node.globals = row.globals;
    node.setup();
    make_dirs(node.dir / "TICS");
    const std::string old_line = line_at(now - row.old_age * day, "OLD.ZIP");
    const std::string young_line = line_at(now - row.young_age * day, "YOUNG.ZIP");
    // A line cut by a killed run is dropped with the old ones; a whole one after it stays.
    write_file(node.dir / "TICS/ledger.bxl", old_line + young_line + "12");
    ASSERT_EQ(node.run().exit_code, 0);
    const std::string ledger = read_file(node.dir / "TICS/ledger.bxl");
    // Nothing is delivered, so the run adds no lines and the whole file can be compared. When no
    // line is too old, the file stays as it was, even with its cut end.
    if (row.old_dropped)
      EXPECT_EQ(ledger, young_line);
    else
      EXPECT_EQ(ledger, old_line + young_line + "12");
  }
}

TEST(Ledger, ALineCutByAKillIsClosedBeforeTheNextLines) {
  TossNode node;
  node.areas = ledger_areas;
  node.setup();
  make_dirs(node.dir / "TICS");
  // The fragment has no line end. If the run appended straight after it, its own first line would
  // be glued to "sen" and lost to the query.
  write_file(node.dir / "TICS/ledger.bxl", "123\tsen");
  TicSpec tic;
  node.deliver("NODE.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  ProgramResult w = run_w(node, "NODE.ZIP");
  // The first line of this run is whole, and so is every one after it.
  EXPECT_NE(line_of(w.out, "2:5020/2").find("the file came from it"), std::string::npos) << w.out;
  EXPECT_NE(line_of(w.out, "2:5020/1").find(" sent "), std::string::npos) << w.out;
  EXPECT_NE(line_of(w.out, "2:5020/4").find(" sent "), std::string::npos) << w.out;
}

}  // namespace
