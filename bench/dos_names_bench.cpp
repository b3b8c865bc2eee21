// Creating new files in a directory that already holds many: the cost per file must not grow
// with the directory (the name index answers case-insensitive lookups).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "robot/platform/dos.h"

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

}  // namespace

BENCHMARK_MAIN();
