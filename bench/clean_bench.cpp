// How fast the boost claims memory and the clean claims disk space, each beside the plain way
// of doing the same: a boost round against malloc + memset, a fill step against write().
// Run by hand: it really claims up to 4 GiB of memory and 256 MiB of disk in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/clean/MemoryClaimer.h"
#include "src/clean/StorageCleaner.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

void BM_BoostRoundClaim(benchmark::State& state) {
  const auto bytes = static_cast<uint64_t>(state.range(0) * kMiB);
  tidora::MappedMemoryClaimer claimer;
  for (auto _ : state) {
    if (claimer.claimAndHold(bytes, 0, {}).end != tidora::ClaimEnd::Held) {
      state.SkipWithError("claim failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_BoostRoundClaim)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MallocMemset(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0) * kMiB);
  for (auto _ : state) {
    void* block = std::malloc(bytes);
    if (!block) {
      state.SkipWithError("malloc failed");
      break;
    }
    benchmark::DoNotOptimize(block);
    std::memset(block, 0, bytes);
    benchmark::ClobberMemory();
    std::free(block);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MallocMemset)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh file in a temporary folder for each benchmark; removed at the end.
class ScratchFile {
 public:
  ScratchFile() {
    dir_ = std::filesystem::temp_directory_path() / ("tidora-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    fd_ = ::open((dir_ / "fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  ~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
    std::filesystem::remove_all(dir_);
  }
  int fd() const { return fd_; }
  void truncate() const {
    if (ftruncate(fd_, 0) != 0) std::abort();
  }

 private:
  std::filesystem::path dir_;
  int fd_ = -1;
};

void BM_CleanFillStep(benchmark::State& state) {
  const auto unit = static_cast<uint64_t>(state.range(0) * kMiB);
  ScratchFile file;
  tidora::StorageCleaner cleaner;
  for (auto _ : state) {
    if (!cleaner.fillUnitEachTime(file.fd(), unit)) state.SkipWithError("fill step failed");
    state.PauseTiming();
    file.truncate();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(unit));
}
BENCHMARK(BM_CleanFillStep)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSameBytes(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0) * kMiB);
  ScratchFile file;
  std::vector<char> chunk(kMiB, 0);
  for (auto _ : state) {
    for (size_t done = 0; done < bytes; done += chunk.size()) {
      if (write(file.fd(), chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
        state.SkipWithError("write failed");
        break;
      }
    }
    fdatasync(file.fd());
    state.PauseTiming();
    file.truncate();
    lseek(file.fd(), 0, SEEK_SET);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteSameBytes)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
