// Our table-driven CRC-32 against the system zlib's crc32 on the same in-memory data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "robot/echo/file_crc.h"

namespace {

// Times two CRC-32 functions over one shared random buffer and reports bytes per second, for 1 MiB
// and for 64 MiB. The buffer only grows, and each growth refills it from the same seed, so both
// benchmarks read equal bytes. It may be longer than asked for, which is why each benchmark passes
// its own size on.
const std::vector<unsigned char>& test_data(std::size_t size) {
  static std::vector<unsigned char> data;
  if (data.size() < size) {
    std::mt19937 gen(1);
    data.resize(size);
    for (auto& b : data) b = static_cast<unsigned char>(gen());
  }
  return data;
}

void BM_crc32_update(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto& data = test_data(size);
  for (auto _ : state) {
    std::uint32_t reg = crc32_update(0, data.data(), size);
    // Without this the optimiser could drop the unused result and the call with it.
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

void BM_zlib_crc32(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto& data = test_data(size);
  for (auto _ : state) {
    uLong reg = crc32(0L, data.data(), static_cast<uInt>(size));
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

}  // namespace

BENCHMARK(BM_crc32_update)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_zlib_crc32)->Arg(1 << 20)->Arg(64 << 20);

BENCHMARK_MAIN();
