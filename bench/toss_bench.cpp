// The toss and the transit clean-up as they grow: a toss of N TICs into an area of L links must
// cost the same per file sent (O(N·L)) with a fixed number of directory listings per run, and
// the clean-up of T transit files against K TICs must read each TIC once (O(T + K)).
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
#include "robot/echo/echo_run.h"
#include "robot/echo/tic.h"
#include "robot/echo/toss.h"
#include "robot/echo/transit.h"
#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace fs = std::filesystem;

namespace {

/// A scratch node below /tmp, reached as drive D.
struct ScratchNode {
  std::string dir;
  bool ok = false;

  ScratchNode() {
    char tmpl[] = "/tmp/bxbench.XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    for (const char* sub : {"IN", "FILES", "TICS", "NETMAIL", "TRANSIT"})
      fs::create_directories(dir + "/" + sub);
    setenv("BRINDLEX_DRIVES", ("C=/,D=" + dir).c_str(), 1);
    dos_reset_for_tests();
    ok = true;
  }
  ~ScratchNode() {
    if (!dir.empty()) fs::remove_all(dir);
    unsetenv("BRINDLEX_DRIVES");
    dos_reset_for_tests();
  }

  void empty(const std::string& sub) const {
    for (const auto& entry : fs::directory_iterator(dir + "/" + sub)) fs::remove_all(entry.path());
  }

  void write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(dir + "/" + relative, std::ios::binary) << bytes;
  }
};

FidoAddress address(int zone, int net, int node) {
  FidoAddress a;
  a.zone = static_cast<std::int16_t>(zone);
  a.net = static_cast<std::int16_t>(net);
  a.node = static_cast<std::int16_t>(node);
  return a;
}

/// A run as start-up leaves it: the catalogue beside the program, the node's directories, one
/// area whose files come from 2:5020/2 and go to `links` read-only links.
void prepare_run(EchoRun& run, int links) {
  GlobalSettings& s = run.base.settings;
  s.home_dir = dos_home_dir("brindlex.msg");
  load_catalogue(run.base, "brindlex.msg");
  s.log_file = "D:\\brindlex.log";
  s.inbound_dir = "D:\\IN\\";
  s.netmail_dir = "D:\\NETMAIL\\";
  s.tics_dir = "D:\\TICS";
  s.transit_dir = "D:\\TRANSIT\\";
  s.warning_text = "WARNING:";
  s.aka_texts = {"2:5020/100"};
  run.base.aka_list = {address(2, 5020, 100)};
  s.passwords.push_back({address(2, 5020, 2), "LINKPW"});
  AreaRecord area;
  area.name = "NODELIST";
  area.path = "D:\\FILES\\";
  area.rw_links = {"2:5020/2"};
  for (int i = 1; i <= links; ++i) {
    area.ro_links.push_back("2:5021/" + std::to_string(i));
    s.passwords.push_back({address(2, 5021, i), "PW" + std::to_string(i)});
  }
  s.areas.push_back(area);
}

std::string inbound_tic(int number) {
  return "Area NODELIST\r\nOrigin 2:5020/2\r\nFrom 2:5020/2\r\nTo 2:5020/100\r\nFile F" +
         std::to_string(number) + ".ZIP\r\nDesc File number " + std::to_string(number) +
         "\r\nPath 2:5020/2 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\nSeenBy 2:5020/2\r\n"
         "Pw LINKPW\r\n";
}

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

// Every round is a fresh run over a fresh inbound. items_per_second counts files sent (N·L) per
// second of CPU: it stays flat as N and L grow when nothing is scanned per file. "listings" are
// the directory reads of the name index per run: one per directory, and now and then one more
// while a directory may be changing under it (at most one per short period, so they follow the
// run's duration, not the number of files).
void BM_TossInbound(benchmark::State& state) {
  const int tics = static_cast<int>(state.range(0));
  const int links = static_cast<int>(state.range(1));
  ScratchNode node;
  if (!node.ok) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  long long listings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* sub : {"IN", "FILES", "TICS", "NETMAIL"}) node.empty(sub);
    for (int i = 0; i < tics; ++i) {
      node.write("IN/F" + std::to_string(i) + ".ZIP", "PK\3\4 file " + std::to_string(i));
      node.write("IN/T" + std::to_string(i) + ".TIC", inbound_tic(i));
    }
    RunRecords run_records;
    EchoRun& run = run_records.echo;
    prepare_run(run, links);
    dos_reset_for_tests();  // a fresh process: no name index, no counts
    state.ResumeTiming();
    quietly([&] { toss_inbound(run); });
    state.PauseTiming();
    listings += dos_detail::index_counts().listings;
    if (!fs::is_empty(node.dir + "/IN")) state.SkipWithError("the inbound was not emptied");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * tics * links);
  state.counters["listings"] =
      benchmark::Counter(static_cast<double>(listings), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TossInbound)
    ->Args({25, 4})
    ->Args({100, 4})
    ->Args({400, 4})
    ->Args({100, 1})
    ->Args({100, 16})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// T transit files, each named by one of K = T TICs in TICS: nothing is deleted, so every round
// does the same work. The time per round grows with T + K, not with T·K.
void BM_TransitCleanup(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  ScratchNode node;
  if (!node.ok) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  for (int i = 0; i < files; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    node.write("TRANSIT/" + name, "PK\3\4");
    node.write("TICS/BRDX" + std::to_string(i) + ".TIC",
               "Area BIG\r\nFrom 2:5020/100\r\nTo 2:5021/1\r\nFile " + name + "\r\n");
  }
  RunRecords run_records;
  EchoRun& run = run_records.echo;
  prepare_run(run, 1);
  run.base.settings.tics_dir = "D:\\TICS\\";
  for (auto _ : state) quietly([&] { transit_cleanup(run); });
  if (static_cast<long>(std::distance(fs::directory_iterator(node.dir + "/TRANSIT"),
                                      fs::directory_iterator())) != files)
    state.SkipWithError("a transit file that a TIC names was deleted");
  state.SetItemsProcessed(state.iterations() * 2 * files);
}

BENCHMARK(BM_TransitCleanup)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
