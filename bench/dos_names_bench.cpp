// Creating new files in a directory that already holds many: the cost per file must not grow
// with the directory (the name index answers case-insensitive lookups).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace {

void BM_CreateInFullDirectory(benchmark::State& state) {
  char tmpl[] = "/tmp/bxbench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("mkdtemp");
    return;
  }
  std::string dir = tmpl;
  setenv("BRINDLEX_DRIVES", ("C=/,D=" + dir).c_str(), 1);
  dos_reset_for_tests();
  const long existing = state.range(0);
  for (long i = 0; i < existing; ++i) {
    std::string name = dir + "/old" + std::to_string(i) + ".tic";
    if (FILE* f = std::fopen(name.c_str(), "w")) std::fclose(f);
  }
  long n = 0;
  for (auto _ : state) {
    char name[32];
    std::snprintf(name, sizeof name, "D:\\BRDX%07ld.TIC", n++);
    if (dos_file_exists(name) || dos_create_exclusive(name, "x") != DosResult::ok)
      state.SkipWithError("create failed");
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(dir);
  unsetenv("BRINDLEX_DRIVES");
  dos_reset_for_tests();
}

BENCHMARK(BM_CreateInFullDirectory)->Arg(10)->Arg(1000)->Arg(20000)->Iterations(2000);

// Messages as the netmail writer puts them: a temporary file, then a rename without replacement
// to the next number. Our own temporary files and renames must leave the index current, so the
// directory is read once and then only now and then (counter "listings", per file).
void BM_CommitTempFilesInFullDirectory(benchmark::State& state) {
  char tmpl[] = "/tmp/bxbench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("mkdtemp");
    return;
  }
  std::string dir = tmpl;
  setenv("BRINDLEX_DRIVES", ("C=/,D=" + dir).c_str(), 1);
  dos_reset_for_tests();
  const long existing = state.range(0);
  for (long i = 0; i < existing; ++i) {
    std::string name = dir + "/" + std::to_string(40000 + i) + ".msg";
    if (FILE* f = std::fopen(name.c_str(), "w")) std::fclose(f);
  }
  long n = 2;
  const long long listings_before = dos_detail::index_counts().listings;
  for (auto _ : state) {
    DosTempFile tmp;
    if (!dos_temp_create("D:\\", "message", tmp) ||
        dos_temp_commit(tmp, "D:\\" + std::to_string(n++) + ".MSG", false) != DosResult::ok)
      state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["listings"] = benchmark::Counter(
      static_cast<double>(dos_detail::index_counts().listings - listings_before),
      benchmark::Counter::kAvgIterations);
  std::filesystem::remove_all(dir);
  unsetenv("BRINDLEX_DRIVES");
  dos_reset_for_tests();
}

BENCHMARK(BM_CommitTempFilesInFullDirectory)->Arg(10)->Arg(1000)->Arg(20000)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
