// Small helpers for reading the kernel's text files under /proc and /sys: whole-file reads that
// cope with files reporting a size of zero, and strict number parsing so that a damaged line is
// noticed instead of being read as zero.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::proctext {

// The whole content of `path`, or nullopt when it cannot be opened or read (a process that
// exited, a file this kernel does not have, no permission). Any thread.
std::optional<std::string> readFile(const std::filesystem::path& path);

// A decimal unsigned number filling all of `text`, or nullopt (empty, sign, other characters,
// overflow).
std::optional<uint64_t> parseUnsigned(std::string_view text);

// A signed decimal number filling all of `text`, or nullopt.
std::optional<int64_t> parseSigned(std::string_view text);

// A decimal number such as "2600.000" filling all of `text`, or nullopt.
std::optional<double> parseReal(std::string_view text);

// `text` without leading and trailing spaces, tabs and line ends.
std::string_view trim(std::string_view text);

// The fields of `text` separated by runs of spaces or tabs.
std::vector<std::string_view> splitFields(std::string_view text);

// Calls `fn(line)` for each line of `text`, without the line end.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    fn(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace platform::proctext
