// Runs of one node that meet: several started at once, a run killed while the next starts, a
// run that finds the node's lock held, and runs stopped by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/crash_node.h"

namespace {

using namespace crash_e2e;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string waiting_line_start =
    "Another brindlex run is working in this node; waiting up to ";
const std::string interrupted_line =
    "The run was interrupted by a signal; the next run finishes what it began.";

std::string road_name(const testing::TestParamInfo<Road>& row) {
  return row.param == Road::attach ? "FileAttach" : "Outbound";
}

/// Runs the programs all at once (released together from one latch), each in its own thread.
std::vector<ProgramResult> at_once(const std::vector<std::function<ProgramResult()>>& runs) {
  std::vector<ProgramResult> results(runs.size());
  std::latch start(static_cast<std::ptrdiff_t>(runs.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = runs[i]();
    });
  for (std::thread& t : threads) t.join();
  return results;
}

/// Runs the faulty build (with no faults, an ordinary run) with any arguments in the node.
ProgramResult run_with(const CrashNode& node, const std::vector<std::string>& args,
                       const Env& env = {}) {
  ProgramRun r;
  r.program = faults_path();
  r.args = args;
  r.cwd = node.dir.path;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}, {"BRINDLEX_BUSY_WAIT", "0"},
           {"BRINDLEX_LOCK_WAIT", "30"}};
  r.env.insert(r.env.end(), env.begin(), env.end());
  return run_program(r);
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

/// Extra TICs of area SOFT from 2:5020/2, each to go to links 1 and 4.
std::vector<std::string> add_soft_tics(CrashNode& node, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    TicSpec t;
    t.area = "SOFT";
    t.file = "EXTRA" + std::to_string(i) + ".ZIP";
    t.desc = "Extra file " + std::to_string(i);
    node.deliver("X" + std::to_string(i) + ".TIC", t, "extra bytes " + std::to_string(i) + "\n");
    files.push_back(t.file);
  }
  return files;
}

/// Log lines that only a failure, a lost race or an interrupted run writes.
const std::vector<std::string> trouble_marks = {
    "Error", "error", "Cannot", "cannot", "BADTICS", "not in the inbound", "differs",
    "Taking up again", "not whole", "kept", "still works", "interrupted"};

/// What a node must hold after its work was done exactly once, with no run disturbed: each
/// file sent to each of its links once, described once, the request answered once, the sysop
/// told of the created area once and of nothing else, nothing left over. The problems found
/// ("" none).
std::vector<std::string> done_exactly_once(const CrashNode& node,
                                           const std::vector<std::string>& extra_files) {
  std::vector<Expected> wanted = expected_files;
  for (const std::string& f : extra_files) wanted.push_back({f, "SOFT", {1, 4}});
  std::vector<std::string> problems;
  const auto sent = deliveries(node, problems);
  std::set<std::pair<unsigned, std::string>> due;
  // On the OUTBOUND road the file that waits for the sleeper stays as it was.
  if (node.road == Road::outbound) wanted.push_back({"OLD.ZIP", "QUIET", {6}});
  for (const Expected& e : wanted)
    for (unsigned link : e.links) {
      due.insert({link, e.file});
      const auto it = sent.find({link, e.file});
      const Delivery d = it == sent.end() ? Delivery{} : it->second;
      if (d.with_tic != 1 || d.file_sent != 1)
        problems.push_back(e.file + " to 2:5020/" + std::to_string(link) + ": " +
                           std::to_string(d.with_tic) + " with its TIC, " +
                           std::to_string(d.file_sent) + " sent");
    }
  for (const auto& [key, d] : sent)
    if (!due.count(key))
      problems.push_back(key.second + " sent to 2:5020/" + std::to_string(key.first));

  std::map<std::string, int> described;
  for (const auto& [path, bytes] : node.files()) {
    if (upper(path).size() < 9 || upper(path).substr(path.size() - 9) != "FILES.BBS") continue;
    for (const std::string& line : lines_of(bytes))
      for (const Expected& e : wanted)
        if (line.compare(0, e.file.size() + 1, e.file + " ") == 0) ++described[e.file];
  }
  for (const Expected& e : wanted)
    if (described[e.file] != 1 && e.file != "OLD.ZIP")
      problems.push_back(e.file + " described " + std::to_string(described[e.file]) + " times");

  const std::string ctl = read_file(node.dir / "brindlex.ctl");
  if (occurrences(ctl, "\r\nEcho NEWAREA\r\n") != 1)
    problems.push_back("Echo NEWAREA is not once in brindlex.ctl");
  if (occurrences(ctl, "\r\nEcho OFFERED\r\n") != 1)
    problems.push_back("Echo OFFERED is not once in brindlex.ctl");
  // Once in NODELIST, once in the area passed on to the uplink.
  if (occurrences(ctl, "\r\nRo 2:5020/5\r\n") + occurrences(ctl, "\r\nRo 2:5020/5.0\r\n") != 2)
    problems.push_back("the subscriptions of 2:5020/5 are not once each in brindlex.ctl");

  // The sysop hears of the created area once, and of nothing else.
  int replies = 0, requests = 0, asked = 0, area_notes = 0, sleep_notes = 0, sleep_told = 0;
  for (const StoredMessage& m : stored_messages(node.dir / "NETMAIL")) {
    const NetmailHeader& h = m.header;
    if (h.toUserName == "Link Sysop") ++replies;
    if (h.toUserName == "Sysop" && h.destNode == 6) ++sleep_told;
    if (h.toUserName == "FileMgr" && h.destNode == 100) ++requests;
    if (h.toUserName == "FileMgr" && h.destNode == 1) ++asked;
    if (h.toUserName != toss_e2e::sysop_name) continue;
    // A run's reports to the sysop come in one note, one after the other.
    const std::string& text = m.text;
    bool known = false;
    if (text.find("NEWAREA") != std::string::npos &&
        text.find("the area is created") != std::string::npos) {
      ++area_notes;
      known = true;
    }
    if (node.road == Road::outbound && text.find("AutoSleep: 2:5020/6.0 ") != std::string::npos) {
      ++sleep_notes;
      known = true;
    }
    if (!known) problems.push_back("a note to the sysop: " + text);
  }
  if (replies != 1) problems.push_back("the request got " + std::to_string(replies) + " replies");
  if (requests != 0) problems.push_back("the request is still in the netmail directory");
  if (asked != 1) problems.push_back("the uplink was asked " + std::to_string(asked) + " times");
  if (area_notes != 1)
    problems.push_back(std::to_string(area_notes) + " notes to the sysop of the created area");
  const int sleeps = node.road == Road::outbound ? 1 : 0;
  if (sleep_notes != sleeps || sleep_told != sleeps)
    problems.push_back("2:5020/6 put to sleep: " + std::to_string(sleep_notes) +
                       " notes to the sysop, " + std::to_string(sleep_told) + " to the link");

  if (!list_dir(node.dir / "IN").empty()) problems.push_back("the inbound is not empty");
  if (!node.records().empty()) problems.push_back("a record is left in TICS");
  for (const std::string& line : lines_of(read_file(node.dir / "brindlex.log")))
    for (const std::string& mark : trouble_marks)
      if (line.find(mark) != std::string::npos) problems.push_back("logged: " + line);
  return problems;
}

/// The id of the brindlex run that holds the node's lock, as its lock file names it; 0 until
/// one does (or after `seconds`).
pid_t lock_holder(const CrashNode& node, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string note = read_file(node.dir / ".brindlex.lock");
    if (note.compare(0, 9, "brindlex ") == 0 && note.back() == '\n') {
      const pid_t pid = static_cast<pid_t>(std::atol(note.c_str() + 9));
      // Only a process that is our brindlex is ever signalled.
      if (pid > 0 && read_file("/proc/" + std::to_string(pid) + "/cmdline").find("brindlex") !=
                         std::string::npos)
        return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

/// True once the node's log holds a line with `part` (false after `seconds`).
bool wait_for_log(const CrashNode& node, const std::string& part, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(node.dir / "brindlex.log").find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class Runs : public testing::TestWithParam<Road> {};

TEST_P(Runs, ThreeEventsStartedAtOnceDoTheWorkExactlyOnce) {
  int waited = 0;
  for (int round = 0; round < 5; ++round) {
    CrashNode node(GetParam());
    const std::vector<std::string> extra = add_soft_tics(node, 7);
    const auto event = [&] { return node.run(); };
    const std::vector<ProgramResult> results = at_once({event, event, event});
    for (const ProgramResult& r : results) {
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_LE(occurrences(r.out, waiting_line_start), 1) << r.out;
      waited += occurrences(r.out, waiting_line_start);
    }
    EXPECT_EQ(done_exactly_once(node, extra), std::vector<std::string>{})
        << "round " << round << "\n" << read_file(node.dir / "brindlex.log");
  }
  // Otherwise the runs never met and the test proved nothing.
  EXPECT_GT(waited, 0);
}

TEST_P(Runs, RobotAndTossAtOnceBothChangeTheConfiguration) {
  for (int round = 0; round < 5; ++round) {
    CrashNode node(GetParam());
    const std::vector<ProgramResult> results =
        at_once({[&] { return node.run({}, "M"); }, [&] { return node.run({}, "F"); }});
    for (const ProgramResult& r : results) ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string ctl = read_file(node.dir / "brindlex.ctl");
    const std::size_t nodelist = ctl.find("\r\nEcho NODELIST\r\n");
    const std::size_t soft = ctl.find("\r\nEcho SOFT\r\n");
    const std::size_t fifth = ctl.find("\r\nRo 2:5020/5", nodelist);
    EXPECT_TRUE(nodelist != std::string::npos && fifth < soft) << "round " << round << "\n" << ctl;
    EXPECT_EQ(occurrences(ctl, "\r\nEcho NEWAREA\r\n"), 1) << "round " << round << "\n" << ctl;
    // Once in NODELIST, once in the area passed on to the uplink.
    EXPECT_EQ(occurrences(ctl, "\r\nRo 2:5020/5"), 2) << "round " << round << "\n" << ctl;
    EXPECT_FALSE(file_exists(node.dir / "NETMAIL/2.MSG")) << "round " << round;
    EXPECT_EQ(list_dir(node.dir / "IN"), std::vector<std::string>{}) << "round " << round;
  }
}

TEST_P(Runs, ARunKilledAtAnyMomentLeavesNoLockAndTheNextFinishesTheWork) {
  // How long a whole run takes here, to spread the kills over it.
  long long run_us = 0;
  {
    CrashNode node(GetParam());
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(node.run().exit_code, 0);
    run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now() - begin).count();
  }
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  int killed_rounds = 0;
  for (int round = 0; round < 16; ++round) {
    CrashNode node(GetParam());
    ProgramResult first;
    std::thread runner([&] { first = node.run(); });
    const pid_t pid = lock_holder(node);
    if (pid > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (run_us + 1)));
      kill(pid, SIGKILL);
    }
    runner.join();
    ASSERT_GT(pid, 0) << "the run never took the lock\n" << first.out << first.err;
    ASSERT_TRUE(first.exit_code == 0 || first.exit_code == 128 + SIGKILL) << first.exit_code;
    if (first.exit_code != 0) ++killed_rounds;

    const ProgramResult next = node.run({{"BRINDLEX_LOCK_WAIT", "1"}});
    EXPECT_EQ(next.exit_code, 0) << "seed " << seed << " round " << round << "\n" << next.out;
    EXPECT_EQ(next.out.find(waiting_line_start), std::string::npos) << next.out;
    EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{})
        << "seed " << seed << " round " << round << "\n" << next.out;
  }
  std::printf("random kills: %d of 16 runs killed before their end (seed %u)\n", killed_rounds,
              seed);
  EXPECT_GT(killed_rounds, 0) << "no kill came before the run ended";
}

TEST_P(Runs, ARunKilledInTheMiddleOfItsOperationsLeavesNoLock) {
  std::size_t operations = 0;
  {
    CrashNode node(GetParam());
    const std::string trace = node.dir / "trace";
    ASSERT_EQ(node.run({{"BRINDLEX_FAULT_TRACE", trace}}).exit_code, 0);
    operations = traced_ops(read_file(trace)).size();
  }
  ASSERT_GT(operations, 10u);
  CrashNode node(GetParam());
  const ProgramResult killed =
      node.run({{"BRINDLEX_FAULT_KILL_AT", std::to_string(operations / 2)}});
  ASSERT_EQ(killed.exit_code, 128 + SIGKILL);
  // The killed run's name stays in the lock file; its lock went with it.
  EXPECT_EQ(read_file(node.dir / ".brindlex.lock").compare(0, 9, "brindlex "), 0);
  const ProgramResult next = node.run({{"BRINDLEX_LOCK_WAIT", "1"}});
  EXPECT_EQ(next.exit_code, 0) << next.out;
  EXPECT_EQ(next.out.find(waiting_line_start), std::string::npos) << next.out;
  EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{}) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Roads, Runs, testing::Values(Road::attach, Road::outbound), road_name);

/// The node's lock, held by this test process while the object lives.
struct HeldLock {
  int fd = -1;
  explicit HeldLock(const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~HeldLock() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(NodeLock, ARunThatFindsTheLockHeldWaitsThenEndsChangingNothing) {
  const std::vector<std::vector<std::string>> rows = {
      {"E"}, {"F"}, {"M"}, {"R", "2:5020/2", "+ALL"}};
  for (const auto& args : rows) {
    const std::string& verb = args[0];
    CrashNode node(Road::attach);
    HeldLock lock(node.dir / ".brindlex.lock");
    ASSERT_GE(lock.fd, 0);
    auto before = node.files();
    const ProgramResult r = run_with(node, args, {{"BRINDLEX_LOCK_WAIT", "1"}});
    EXPECT_EQ(r.exit_code, 2) << verb << "\n" << r.out << r.err;
    EXPECT_EQ(occurrences(r.out, waiting_line_start + "1 seconds for it to end...\n"), 1)
        << verb << "\n" << r.out;
    const std::vector<std::string> log = lines_of(read_file(node.dir / "brindlex.log"));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Another brindlex run still works in this node after 1 seconds: this "
                       "run ends and changes nothing."}))
        << verb;
    auto after = node.files();
    after.erase("brindlex.log");
    EXPECT_EQ(after, before) << verb;
  }
}

TEST(NodeLock, AWaitingRunGoesOnOnceTheLockIsFree) {
  CrashNode node(Road::attach);
  auto lock = std::make_unique<HeldLock>(node.dir / ".brindlex.lock");
  ASSERT_GE(lock->fd, 0);
  ProgramResult r;
  std::thread runner([&] { r = node.run(); });
  // Some time for the run to reach the lock; whether it did or not, it must do the work.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  lock.reset();
  runner.join();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_LE(occurrences(r.out, waiting_line_start), 1) << r.out;
  EXPECT_EQ(done_exactly_once(node, {}), std::vector<std::string>{}) << r.out;
}

TEST(NodeLock, TheHelpNeedsNoLock) {
  const std::vector<std::vector<std::string>> rows = {{}, {"?"}, {"/?"}};
  for (const auto& args : rows) {
    CrashNode node(Road::attach);
    HeldLock lock(node.dir / ".brindlex.lock");
    ASSERT_GE(lock.fd, 0);
    const auto before = node.files();
    const ProgramResult r = run_with(node, args, {{"BRINDLEX_LOCK_WAIT", "5"}});
    const std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.exit_code, 0) << shown << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("Usage: "), std::string::npos) << shown << "\n" << r.out;
    EXPECT_EQ(r.out.find(waiting_line_start), std::string::npos) << shown << "\n" << r.out;
    EXPECT_EQ(node.files(), before) << shown;
  }
}

/// A node whose areas NODELIST and SOFT run a program for each received file that waits until
/// the test lets it go, so that a toss can be caught in the middle.
struct SlowNode : CrashNode {
  std::string go = dir / "go";

  SlowNode() : CrashNode(Road::attach) {
    // Waits for the go file, 30 seconds at most.
    write_file(dir / "slow.sh", "i=0\nwhile [ ! -f '" + go +
                                    "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n");
    std::string ctl = read_file(dir / "brindlex.ctl");
    const std::string exec = "Exec /bin/sh " + (dir / "slow.sh") + "\r\n";
    for (const char* area : {"Echo NODELIST\r\n", "Echo SOFT\r\n"})
      ctl.insert(ctl.find(area) + std::strlen(area), exec);
    write_file(dir / "brindlex.ctl", ctl);
  }

  void let_go() const { write_file(go, ""); }
};

/// True once the child `pid` has ended (a zombie, not yet reaped, or gone).
bool ended(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(") ");
  return close == std::string::npos || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

bool ends_within(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ended(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return ended(pid);
}

struct SignalRow {
  int signal;
  int times;
};

TEST(StopSignals, ARunStoppedDuringTheTossEndsInOrderAndTheNextFinishesIt) {
  // One signal: the program running for a file ends first, then the run in order. A second
  // one ends the run at once, while that program still runs.
  const SignalRow rows[] = {{SIGTERM, 1}, {SIGINT, 1}, {SIGHUP, 1}, {SIGTERM, 2}};
  for (const SignalRow& row : rows) {
    const std::string shown =
        std::string(strsignal(row.signal)) + " x" + std::to_string(row.times);
    SlowNode node;
    ProgramResult stopped;
    std::thread runner([&] { stopped = node.run(); });
    const pid_t pid = lock_holder(node);
    const bool tossing = pid > 0 && wait_for_log(node, "Running /bin/sh ");
    bool ended_at_once = false, alive_after_one = false;
    if (tossing) {
      kill(pid, row.signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      alive_after_one = !ended(pid);
      if (row.times == 2) {
        kill(pid, row.signal);
        ended_at_once = ends_within(pid, 10);
      }
    }
    node.let_go();
    runner.join();
    ASSERT_TRUE(tossing) << shown << ": the toss was not seen\n" << stopped.out << stopped.err;

    EXPECT_EQ(stopped.exit_code, 2) << shown << "\n" << stopped.out << stopped.err;
    EXPECT_TRUE(alive_after_one) << shown << ": the first signal ended the run at once";
    const std::string log = read_file(node.dir / "brindlex.log");
    if (row.times == 1) {
      EXPECT_NE(log.find(interrupted_line), std::string::npos) << shown << "\n" << log;
      // Stopped in the middle: the second slow file was not taken in.
      EXPECT_NE(list_dir(node.dir / "IN"), std::vector<std::string>{}) << shown;
    } else {
      EXPECT_TRUE(ended_at_once) << shown << ": the second signal did not end the run";
    }
    const ProgramResult next = node.run({{"BRINDLEX_LOCK_WAIT", "5"}});
    EXPECT_EQ(next.exit_code, 0) << shown << "\n" << next.out;
    EXPECT_EQ(next.out.find(waiting_line_start), std::string::npos) << shown << "\n" << next.out;
    EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{}) << shown << "\n" << next.out;
  }
}

}  // namespace
