// A fresh folder under the system's temporary folder for a benchmark's stores, removed with
// everything in it when the benchmark ends. Its path is empty when none could be made.
#pragma once

#include <filesystem>

#include "platform/foundation/FileUtil.h"

namespace bench {

class TemporaryFolder {
 public:
  TemporaryFolder()
      : path_(platform::createTemporaryDirectory(std::filesystem::temp_directory_path(),
                                                 "tidora-bench-")
                  .value_or(std::filesystem::path())) {}
  ~TemporaryFolder() {
    if (!path_.empty()) platform::removeItem(path_);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace bench
