// Crash tests: a run killed at every file-changing operation in turn, or starved by a full disk
// at every write, create, rename and mkdir, and the run after it must finish the work.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/crash_node.h"

namespace {

using namespace crash_e2e;

std::string road_name(const testing::TestParamInfo<Road>& row) {
  return row.param == Road::attach ? "FileAttach" : "Outbound";
}

class CrashSweep : public testing::TestWithParam<Road> {};

/// A problem without its names, so that the sweep's summary counts problems of one kind.
std::string kind_of(const std::string& problem) {
  std::string kind;
  bool in_name = false;
  for (char c : problem) {
    const bool name_char = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '/' || c == ':' || c == '-';
    if (name_char && !in_name && (c < 'A' || c > 'Z' || kind.empty() || kind.back() == ' ')) {
      in_name = true;
      kind += '*';
    } else if (!name_char) {
      in_name = false;
    }
    if (!in_name) kind += c;
  }
  return kind;
}

/// The operations a run without faults makes; `trace`, when given, gets its trace.
std::vector<std::pair<long long, std::string>> operations_of_a_run(Road road,
                                                                   std::string* trace = nullptr) {
  CrashNode node(road);
  const std::string trace_path = node.dir / "trace";
  const ProgramResult r = node.run({{"BRINDLEX_FAULT_TRACE", trace_path}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{}) << r.out;
  const std::string text = read_file(trace_path);
  if (trace != nullptr) *trace = text;
  return traced_ops(text);
}

/// The operations before which a kill leaves a covering note written but not yet noted written
/// in the journal: after a message comes into NETMAIL, up to the journal's next write.
std::set<long long> note_windows(const std::string& trace) {
  std::set<long long> window;
  bool journal_seen = false;
  long long note = 0;  // the last message made since the journal's last write
  for (const std::string& line : lines_of(trace)) {
    const long long n = std::atoll(line.c_str());
    const bool journal = line.size() > 10 && line.compare(line.size() - 10, 10, "/notes.bxn") == 0;
    const bool message = line.find(" rename ") != std::string::npos &&
                         line.find("/NETMAIL/") != std::string::npos &&
                         line.compare(line.size() - 4, 4, ".MSG") == 0;
    if (note != 0) window.insert(n);
    if (journal && line.find(" write ") != std::string::npos) note = 0;
    if (journal) journal_seen = true;
    if (message && journal_seen) note = n;
  }
  return window;
}

TEST_P(CrashSweep, ARunKilledAtAnyOperationIsFinishedByTheNext) {
  std::string trace;
  const auto ops = operations_of_a_run(GetParam(), &trace);
  const std::set<long long> windows = note_windows(trace);
  ASSERT_GT(ops.size(), 50u);
  int failures = 0;
  std::map<std::string, int> kinds;  // points by the kind of what broke there
  for (const auto& [n, op] : ops) {
    CrashNode node(GetParam());
    const ProgramResult killed = node.run({{"BRINDLEX_FAULT_KILL_AT", std::to_string(n)}});
    ASSERT_EQ(killed.exit_code, 128 + 9) << "at " << n << " " << op;
    std::vector<std::pair<std::string, bool>> left;  // a record, and whether it is whole
    for (const std::string& record : node.records())
      left.emplace_back(record, read_file(node.dir / ("TICS/" + record)).find("\nReady\n") !=
                                    std::string::npos);
    const ProgramResult next = node.run();
    ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
    std::vector<std::string> problems = broken_guarantees(node);
    // A note is listed twice only when the kill fell between its writing and its journal line.
    if (GetParam() == Road::outbound && windows.count(n) == 0)
      for (const auto& [key, times] : note_mentions(node))
        if (times != 1)
          problems.push_back(key.second + " listed " + std::to_string(times) +
                             " times in notes to 2:5020/" + std::to_string(key.first));
    // The log of the next run names every TIC that it took up again, and every record that
    // the killed run left half-made (its TIC untouched, taken anew).
    for (const auto& [record, whole] : left) {
      const std::string tic = record.substr(0, record.find('.')) + ".TIC";
      const bool resend = upper(record).rfind(resent_file, 0) == 0;
      if (!whole) {
        if (next.out.find("TICS\\" + record + " is not whole; it is removed.") ==
            std::string::npos)
          problems.push_back("the next run does not say it removed the record " + record);
      } else if (resend) {
        if (next.out.find("Taking up again the resend of " + resent_file) == std::string::npos)
          problems.push_back("the next run does not say it took up the resend of " + resent_file);
      } else if (next.out.find("Taking up again IN\\" + tic) == std::string::npos) {
        problems.push_back("the next run does not say it took up " + tic);
      }
    }
    if (!problems.empty()) ++failures;
    std::set<std::string> point_kinds;
    for (const std::string& p : problems) point_kinds.insert(kind_of(p));
    for (const std::string& k : point_kinds) ++kinds[k];
    EXPECT_EQ(problems, std::vector<std::string>{}) << "killed before operation " << n << " ("
                                                    << op << ")\n" << next.out;
  }
  std::printf("crash sweep: %zu points tried, %d failed\n", ops.size(), failures);
  for (const auto& [kind, count] : kinds) std::printf("  %d x %s\n", count, kind.c_str());
}

TEST_P(CrashSweep, AFullDiskAtAnyWriteIsReportedAndTheNextRunFinishesTheWork) {
  const auto ops = operations_of_a_run(GetParam());
  int tried = 0, failures = 0;
  for (const auto& [n, op] : ops) {
    if (op != "create" && op != "write" && op != "rename" && op != "mkdir") continue;
    ++tried;
    CrashNode node(GetParam());
    const ProgramResult starved = node.run({{"BRINDLEX_FAULT_FAIL_AT", std::to_string(n)}});
    std::vector<std::string> problems;
    const std::string said = starved.out + starved.err;
    // A lock file that cannot be made ends the run before it changes anything.
    const bool stopped_at_start =
        starved.exit_code == 2 && said.find("changes nothing") != std::string::npos;
    if (starved.exit_code != 0 && !stopped_at_start)
      problems.push_back("exit code " + std::to_string(starved.exit_code));
    if (said.find("Error") == std::string::npos && said.find("error") == std::string::npos &&
        said.find("cannot") == std::string::npos && said.find(" not ") == std::string::npos)
      problems.push_back("nothing says what failed");
    const ProgramResult next = node.run();
    if (next.exit_code != 0)
      problems.push_back("the next run ended with " + std::to_string(next.exit_code));
    for (const std::string& p : broken_guarantees(node)) problems.push_back(p);
    if (!problems.empty()) ++failures;
    EXPECT_EQ(problems, std::vector<std::string>{})
        << "disk full at operation " << n << " (" << op << ")\n" << starved.out << starved.err
        << "\n--- next run ---\n" << next.out;
  }
  std::printf("full-disk sweep: %d points tried, %d failed\n", tried, failures);
}

/// The sysop's command of the R sweep: the link 2:5020/2 goes passive in SOFT, which changes
/// brindlex.ctl and none of the deliveries the guarantees expect.
const std::vector<std::string> shell_command = {"R", "2:5020/2", "*SOFT"};

/// How often the link 2:5020/2 stands passive in SOFT, and whether it still stands read/write.
std::pair<int, bool> passive_in_soft(const CrashNode& node) {
  const std::string ctl = read_file(node.dir / "brindlex.ctl");
  const std::size_t soft = ctl.find("Echo SOFT\r\n");
  if (soft == std::string::npos) return {0, false};
  std::size_t end = ctl.find("\r\nEcho ", soft + 1);
  if (end == std::string::npos) end = ctl.size();
  const std::string area = ctl.substr(soft, end - soft);
  int sleeping = 0;
  for (std::size_t at = area.find("\r\nSleeping 2:5020/2"); at != std::string::npos;
       at = area.find("\r\nSleeping 2:5020/2", at + 1))
    ++sleeping;
  return {sleeping, area.find("\r\nRw 2:5020/2") != std::string::npos};
}

TEST_P(CrashSweep, ASysopCommandKilledAtAnyOperationIsDoneWholeByTheNext) {
  std::vector<std::pair<long long, std::string>> ops;
  {
    CrashNode node(GetParam());
    const std::string trace = node.dir / "trace";
    const ProgramResult r = node.run_args(shell_command, {{"BRINDLEX_FAULT_TRACE", trace}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ops = traced_ops(read_file(trace));
  }
  ASSERT_GT(ops.size(), 2u);
  for (const auto& [n, op] : ops) {
    CrashNode node(GetParam());
    const ProgramResult killed =
        node.run_args(shell_command, {{"BRINDLEX_FAULT_KILL_AT", std::to_string(n)}});
    ASSERT_EQ(killed.exit_code, 128 + 9) << "at " << n << " " << op;
    // The sysop sees the kill and gives the command again; then the next event runs.
    // It answers only when the killed run did not save the change.
    const ProgramResult again = node.run_args(shell_command);
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    const ProgramResult next = node.run();
    ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_EQ(passive_in_soft(node), std::make_pair(1, false))
        << "killed before operation " << n << " (" << op << ")";
    EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{})
        << "killed before operation " << n << " (" << op << ")\n" << next.out;
  }
}

TEST_P(CrashSweep, FileListsKilledAtAnyOperationAreWholeAfterTheNextRun) {
  std::vector<std::pair<long long, std::string>> ops;
  std::string all, fresh;
  {
    CrashNode node(GetParam());
    ASSERT_EQ(node.run().exit_code, 0);
    const std::string trace = node.dir / "trace";
    const ProgramResult r = node.run_args({"L"}, {{"BRINDLEX_FAULT_TRACE", trace}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ops = traced_ops(read_file(trace));
    all = read_file(node.dir / "ALLFILES.TXT");
    fresh = read_file(node.dir / "NEWFILES.TXT");
  }
  ASSERT_GT(ops.size(), 2u);
  ASSERT_NE(all.find("NODE.ZIP"), std::string::npos) << all;
  for (const auto& [n, op] : ops) {
    CrashNode node(GetParam());
    ASSERT_EQ(node.run().exit_code, 0);
    const ProgramResult killed = node.run_args({"L"}, {{"BRINDLEX_FAULT_KILL_AT", std::to_string(n)}});
    ASSERT_EQ(killed.exit_code, 128 + 9) << "at " << n << " " << op;
    // A list is there whole or not at all.
    for (const auto& [name, whole] : {std::pair{"ALLFILES.TXT", all}, {"NEWFILES.TXT", fresh}}) {
      if (file_exists(node.dir / name)) {
        EXPECT_EQ(read_file(node.dir / name), whole) << name << " killed before " << n << " " << op;
      }
    }
    const ProgramResult again = node.run_args({"L"});
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(read_file(node.dir / "ALLFILES.TXT"), all) << "killed before " << n << " " << op;
    EXPECT_EQ(read_file(node.dir / "NEWFILES.TXT"), fresh) << "killed before " << n << " " << op;
    EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{})
        << "killed before operation " << n << " (" << op << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, CrashSweep, testing::Values(Road::attach, Road::outbound),
                         road_name);

}  // namespace
