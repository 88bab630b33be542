// How fast the boost claims memory and the clean claims disk space, each beside the plain way
// of doing the same: a boost round against malloc + memset, a fill step against write(); and a
// whole boost round as the engine sizes it when a warm page cache has to make room.
// Run by hand: it really claims up to 4 GiB of memory and 256 MiB of disk in a temporary folder,
// and the warm-cache round claims most of the machine's memory after reading a 2 GiB file there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/LinuxSystemSource.h"
#include "src/clean/MemBooster.h"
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

// The same claim, asking the kernel's memory stall figures between its steps as a boost round
// does: what the watching costs.
void BM_BoostRoundClaimWatched(benchmark::State& state) {
  const auto bytes = static_cast<uint64_t>(state.range(0) * kMiB);
  tidora::MappedMemoryClaimer claimer;
  const platform::LinuxSystemSource source;
  int64_t asked = 0;
  const auto watch = [&] {
    ++asked;
    auto pressure = source.memoryPressure();
    benchmark::DoNotOptimize(pressure);
    return true;
  };
  for (auto _ : state) {
    if (claimer.claimAndHold(bytes, 0, watch).end != tidora::ClaimEnd::Held) {
      state.SkipWithError("claim failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["asked"] =
      benchmark::Counter(static_cast<double>(asked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoostRoundClaimWatched)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A file of `bytes` on the temporary folder's disk, unlinked at once (only the descriptor keeps
// it), that warm() reads twice so that its pages sit in the active page cache.
class CacheFile {
 public:
  explicit CacheFile(uint64_t bytes) : bytes_(bytes) {
    std::string path = (std::filesystem::temp_directory_path() / "tidora-bench-XXXXXX").string();
    fd_ = ::mkstemp(path.data());
    if (fd_ < 0) return;
    ::unlink(path.c_str());
    std::vector<char> chunk(kMiB, 'c');
    for (uint64_t done = 0; done < bytes_; done += chunk.size()) {
      if (::write(fd_, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
    ::fsync(fd_);  // clean pages, which the kernel may drop
  }
  ~CacheFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void warm() const {
    std::vector<char> chunk(kMiB);
    for (int pass = 0; pass < 2; ++pass) {
      for (uint64_t offset = 0; offset < bytes_; offset += chunk.size()) {
        if (::pread(fd_, chunk.data(), chunk.size(), static_cast<off_t>(offset)) <= 0) return;
      }
    }
  }

 private:
  const uint64_t bytes_;
  int fd_ = -1;
};

uint64_t activeCacheBytes() {
  const auto memory = platform::LinuxSystemSource().memory();
  return memory ? memory->kb.activeFileKb * 1024 : 0;
}

// One boost round as the engine sizes it on this machine, right after a 2 GiB file was read
// twice: the claim reaches into the active cache, which the kernel has to drop to back it.
void BM_BoostRoundWarmCache(benchmark::State& state) {
  const CacheFile file(static_cast<uint64_t>(state.range(0)) * kMiB);
  if (!file.ok()) {
    state.SkipWithError("cannot write the cache file");
    return;
  }
  tidora::MappedMemoryClaimer claimer;
  double claimed = 0, dropped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    file.warm();
    const auto memory = platform::LinuxSystemSource().memory();
    const uint64_t bytes = memory ? tidora::MemBooster::sharedInstance().claimAmount(*memory) : 0;
    const uint64_t cacheBefore = activeCacheBytes();
    state.ResumeTiming();
    if (bytes == 0 || claimer.claimAndHold(bytes, 0, {}).end != tidora::ClaimEnd::Held) {
      state.SkipWithError("nothing to claim, or the claim failed");
      break;
    }
    state.PauseTiming();
    const uint64_t cacheAfter = activeCacheBytes();
    claimed += static_cast<double>(bytes);
    dropped += static_cast<double>(cacheBefore > cacheAfter ? cacheBefore - cacheAfter : 0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(claimed));
  state.counters["claimed_GiB"] =
      benchmark::Counter(claimed / (1 << 30), benchmark::Counter::kAvgIterations);
  state.counters["active_cache_dropped_GiB"] =
      benchmark::Counter(dropped / (1 << 30), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoostRoundWarmCache)
    ->Arg(2048)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
