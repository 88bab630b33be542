// Helpers shared by the system tests: a private temporary folder per test into which a test
// writes a made-up /proc or /sys tree. Header-only so that it stays out of the library.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::systemtest {

// A fresh folder under the system temporary folder, removed with its contents on destruction.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidora-sys-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  bool ok() const { return !root_.empty(); }
  const std::filesystem::path& root() const { return root_; }

  // Writes `bytes` to root/`relative`, creating the folders on the way.
  void write(const std::filesystem::path& relative, std::string_view bytes) const {
    const auto path = root_ / relative;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void makeFolder(const std::filesystem::path& relative) const {
    std::error_code ignored;
    std::filesystem::create_directories(root_ / relative, ignored);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace platform::systemtest
