// Writing stored messages into a netmail directory that already holds many files: the cost per
// message must not grow with the number of files there (one scan per run, then counting on).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "robot/echo/echo_run.h"
#include "robot/netmail/netmail.h"

namespace {

void BM_WriteNetmailIntoFullDirectory(benchmark::State& state) {
  const int existing = static_cast<int>(state.range(0));
  const int per_run = 200;
  char tmpl[] = "/tmp/bxbench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string dir = tmpl;
  const std::string netmail = dir + "/NETMAIL";
  std::filesystem::create_directories(netmail);
  // Other mail that lies there, numbered far above what the runs will write.
  for (int n = 0; n < existing; ++n) {
    int fd = ::open((netmail + "/" + std::to_string(20000 + n) + ".MSG").c_str(),
                    O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
  }
  FidoAddress own;
  own.zone = 2;
  own.net = 5020;
  own.node = 100;
  FidoAddress link = own;
  link.node = 200;

  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : std::filesystem::directory_iterator(netmail)) {
      // Remove what the last round wrote; keep the files that were there before.
      const int number = std::atoi(entry.path().filename().string().c_str());
      if (number < 20000 || number >= 20000 + existing) std::filesystem::remove(entry.path());
    }
    RunRecords run_records;
    EchoRun& run = run_records.echo;
    run.base.settings.log_file = dir + "/brindlex.log";
    run.base.settings.netmail_dir = netmail + "/";
    state.ResumeTiming();
    for (int i = 0; i < per_run; ++i)
      benchmark::DoNotOptimize(write_netmail(run.netmail, "Brindlex", own, "Link", link,
                                             "/srv/fido/files/X.ZIP", "A file for you.\n",
                                             NetmailKind::file_attach));
  }
  state.SetItemsProcessed(state.iterations() * per_run);
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_WriteNetmailIntoFullDirectory)->Arg(0)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
