// The robot pass as it grows: N requests in one run must cost N times one request (O(N)), and a
// %LIST must cost the same per area listed, with a fixed number of directory listings per run
// (none per request). Each round starts up on a fresh node as "brindlex M" does (not timed),
// then times the pass and its end step: write-back, flush, the requests deleted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/durable.h"
#include "robot/core/lists.h"
#include "robot/echo/echo_run.h"
#include "robot/netmail/robot_pass.h"
#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace fs = std::filesystem;

namespace {

/// Requesting links of every node: the benchmarks of N requests use the first N.
constexpr int link_count = 200;
/// Areas of the node for the N-request runs.
constexpr int request_areas = 50;

std::string area_name(int a) {
  char name[16];
  std::snprintf(name, sizeof name, "AREA%04d", a);
  return name;
}

std::string link_address(int i) { return "2:5022/" + std::to_string(i + 1); }

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

/// brindlex.ctl of node 2:5020/1: `areas` Echo areas fed by 2:5020/2, each read by `readers`
/// links in turn (0: link i reads area i % areas only).
std::string config_text(int areas, int readers = 0) {
  std::string text =
      "Address 2:5020/1\nSysop Bench Sysop\nLogFile brindlex.log\nInbound IN\nNetmail "
      "NETMAIL\nPasswords passwd.lst\nUplink 2:5020/2\n\n";
  for (int a = 0; a < areas; ++a) {
    text += "Echo " + area_name(a) + "\nDesc Area number " + std::to_string(a) +
            "\nPath FILES\\" + area_name(a) + "\\\nRw 2:5020/2\n";
    if (readers == 0)
      for (int i = a; i < link_count; i += areas) text += "Ro " + link_address(i) + "\n";
    for (int k = 0; k < readers; ++k)
      text += "Ro " + link_address((a * readers + k) % link_count) + "\n";
  }
  return crlf(text);
}

std::string passwords_text() {
  std::string text = "2:5020/2 UPLINKPW\n";
  for (int i = 0; i < link_count; ++i)
    text += link_address(i) + " PW" + std::to_string(i + 1) + "\n";
  return crlf(text);
}

/// A request to the robot of 2:5020/1 from link i (2:5022/i+1), as a mailer stores it.
std::string request_bytes(int i, const std::string& text) {
  std::string h(190, '\0');
  const std::string from = "Link Sysop", to = "FileMgr", pw = "PW" + std::to_string(i + 1);
  h.replace(0, from.size(), from);
  h.replace(36, to.size(), to);
  h.replace(72, pw.size(), pw);
  h.replace(144, 19, "01 Jan 24  10:00:00");
  auto put = [&h](std::size_t off, unsigned v) {
    h[off] = static_cast<char>(v & 0xFF);
    h[off + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put(166, 1);                                 // to node 1
  put(168, static_cast<unsigned>(i + 1));      // from node i+1
  put(172, 5022);                              // from net
  put(174, 5020);                              // to net
  put(176, 2);
  put(178, 2);
  put(186, 0x0101);
  return h + crlf(text) + std::string(1, '\0');
}

/// A scratch node, the process's current directory while it lives.
struct ScratchNode {
  std::string dir, old_cwd;
  bool ok = false;

  ScratchNode() {
    // On tmpfs when there is one: a flush then costs the robot's work, not the disk's queue.
    std::string tmpl = fs::is_directory("/dev/shm") ? "/dev/shm/bxrobot.XXXXXX" : "/tmp/bxrobot.XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    old_cwd = fs::current_path().string();
    // The catalogue and the help text beside this program, as beside brindlex.
    setenv("BRINDLEX_HOME", fs::read_symlink("/proc/self/exe").parent_path().c_str(), 1);
    unsetenv("BRINDLEX_DRIVES");
    dos_environment_changed();
    fs::current_path(dir);
    ok = fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "brindlex.msg");
  }
  ~ScratchNode() {
    if (dir.empty()) return;
    fs::current_path(old_cwd);
    fs::remove_all(dir);
    unsetenv("BRINDLEX_HOME");
    dos_reset_for_tests();
  }

  /// Everything of the last round goes; the node is written anew.
  void reset(const std::string& ctl) const {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    fs::create_directories(dir + "/NETMAIL");
    fs::create_directories(dir + "/IN");
    write("brindlex.ctl", ctl);
    write("passwd.lst", passwords_text());
  }

  void write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(dir + "/" + relative, std::ios::binary) << bytes;
  }

  /// Stored messages in NETMAIL, and how many of the numbers [first, last] are still there.
  int messages(int first, int last, int& left) const {
    int all = 0;
    left = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/NETMAIL")) {
      const std::string name = entry.path().filename().string();
      if (name.size() < 4 || name.substr(name.size() - 4) != ".MSG") continue;
      ++all;
      const int n = std::atoi(name.c_str());
      if (n >= first && n <= last) ++left;
    }
    return all;
  }
};

/// Sends what the robot prints to the console nowhere while `work` runs.
template <typename Work>
void quietly(Work work) {
  std::cout.flush();
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) dup2(null, 1);
  work();
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
  }
  if (null >= 0) close(null);
}

/// The start-up of "brindlex M" in the node: catalogue, brindlex.ctl, addresses, passwords.
bool start_up(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  s.home_dir = dos_home_dir("brindlex.msg");
  if (!load_catalogue(run.base, "brindlex.msg")) return false;
  s.warning_text = message_text(run.base, "WARNING").substr(0, 39);
  const std::string cwd = dos_current_directory();
  const std::string here =
      std::string(1, dos_current_drive()) + ":\\" + (cwd.empty() ? "" : cwd + "\\");
  s.new_areas_dir = here + "NEWAREAS\\";
  s.tics_dir = here + "TICS";
  s.bad_path_dir = here + "BADPATH\\";
  s.transit_dir = here + "TRANSIT\\";
  if (read_configuration(run.base) != FileRead::read) return false;
  if (!dos_ends_in_separator(s.inbound_dir)) s.inbound_dir += '\\';
  if (!dos_ends_in_separator(s.netmail_dir)) s.netmail_dir += '\\';
  for (const std::string& text : s.aka_texts)
    run.base.aka_list.push_back(parse_address(text, FidoAddress{2, 0, 0, 0}));
  return !run.base.aka_list.empty() &&
         read_password_list(s, s.passwords_file, run.base.aka_list.front()) == FileRead::read;
}

/// The pass and the end step of a run, as the driver ends "brindlex M".
void robot_pass(EchoRun& run) {
  quietly([&] {
    RobotPass pass;
    run_robot_pass(run.netmail, pass);
    const bool written = write_back_if_changed(run.base);
    if (flush_before_deleting(run.base)) settle_pending_requests(run.netmail, pass, written);
  });
}

// N requests from N links, every second one +AREA (a change of brindlex.ctl), the others
// %QUERY (an answer listing the link's areas), on a node of 50 areas and 200 links. The
// fit should read O(N); "listings" (directory reads per run) must stay flat as N grows.
void BM_RobotRequests(benchmark::State& state) {
  const int requests = static_cast<int>(state.range(0));
  ScratchNode node;
  if (!node.ok) {
    state.SkipWithError("no scratch node, or no brindlex.msg beside the benchmark");
    return;
  }
  const std::string ctl = config_text(request_areas);
  long long listings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    node.reset(ctl);
    for (int i = 0; i < requests; ++i) {
      const std::string text =
          i % 2 == 0 ? "+" + area_name((i + 1) % request_areas) + "\n" : std::string("%QUERY\n");
      node.write("NETMAIL/" + std::to_string(i + 2) + ".MSG", request_bytes(i, text));
    }
    dos_reset_for_tests();  // a fresh process: no name index, no counts
    RunRecords run_records;
    EchoRun& run = run_records.echo;
    const bool started = start_up(run);
    const long long before = dos_detail::index_counts().listings;
    state.ResumeTiming();
    robot_pass(run);
    state.PauseTiming();
    const long long taken = dos_detail::index_counts().listings - before;
    listings += taken;
    int left = 0;
    const int all = node.messages(2, requests + 1, left);
    if (!started || left != 0 || all != requests)
      state.SkipWithError("not every request was answered once and deleted");
    else if (taken >= requests)
      state.SkipWithError("a directory was read per request");
    state.ResumeTiming();
  }
  state.SetComplexityN(requests);
  state.SetItemsProcessed(state.iterations() * requests);
  state.counters["listings"] =
      benchmark::Counter(static_cast<double>(listings), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RobotRequests)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One %LIST from one link on a node of A areas of 8 links each, as a hub has them: the pass
// looks the link up in each area's lists once. The fit should read O(N) in the areas, the listings stay flat.
void BM_RobotList(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  ScratchNode node;
  if (!node.ok) {
    state.SkipWithError("no scratch node, or no brindlex.msg beside the benchmark");
    return;
  }
  const std::string ctl = config_text(areas, 8);
  long long listings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    node.reset(ctl);
    node.write("NETMAIL/2.MSG", request_bytes(0, "%LIST\n"));
    dos_reset_for_tests();
    RunRecords run_records;
    EchoRun& run = run_records.echo;
    const bool started = start_up(run);
    const long long before = dos_detail::index_counts().listings;
    state.ResumeTiming();
    robot_pass(run);
    state.PauseTiming();
    listings += dos_detail::index_counts().listings - before;
    int left = 0;
    const int all = node.messages(2, 2, left);
    if (!started || left != 0 || all < 1)
      state.SkipWithError("the %LIST was not answered and deleted");
    state.ResumeTiming();
  }
  state.SetComplexityN(areas);
  state.SetItemsProcessed(state.iterations() * areas);
  state.counters["listings"] =
      benchmark::Counter(static_cast<double>(listings), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RobotList)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
