// The main of a fuzz target in the ordinary test build: it feeds every file named on the command
// line, or found directly inside a folder named there, to LLVMFuzzerTestOneInput once, in name
// order. So CI replays each target's corpus under the test build's sanitizers without a second
// compiler. Exits non-zero when there was nothing to replay, since an empty or misplaced corpus
// would otherwise pass without testing anything. Like every test program it runs in homes of
// its own, and fails when the caller's changed meanwhile.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/ProgramSandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& argument) {
  std::error_code ec;
  if (!std::filesystem::is_directory(argument, ec)) return {argument};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argument, ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

int replay(int argc, char** argv) {
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& path : inputsOf(argv[i])) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
      }
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
      // A null pointer for an empty input, as libFuzzer may pass, so targets cope with it.
      LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
      ++replayed;
    }
  }
  if (replayed == 0) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  std::printf("replayed %zu inputs\n", replayed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return platform::testing::ProgramSandbox::run(argv[0], [&] { return replay(argc, argv); });
}
