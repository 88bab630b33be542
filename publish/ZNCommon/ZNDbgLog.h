// A plain-text debug log for field diagnosis: "zndbg.log" in the sandbox's Documents folder, one
// line per message, "yyyy-MM-dd HH:mm Z" (local time and its offset), a tab, the message and a
// line feed. Each message opens, appends to and closes the file, so a crash loses nothing that
// was logged before it.
//
// Any thread; lines from different threads never interleave.
#pragma once

#include <fmt/printf.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace tidora {

class ZNDbgLog {
 public:
  // A log writing to "zndbg.log" in the sandbox's Documents folder as it is now; the path does
  // not follow later moves of the sandbox.
  ZNDbgLog();
  // A log writing to `file`.
  explicit ZNDbgLog(std::filesystem::path file);
  ZNDbgLog(const ZNDbgLog&) = delete;
  ZNDbgLog& operator=(const ZNDbgLog&) = delete;

  // The process's log, made on first use.
  static ZNDbgLog& sharedInstance();

  const std::filesystem::path& logFile() const { return file_; }

  // Appends one line with `message` at the current time. False, writing nothing, when the file
  // cannot be opened or written.
  bool WriteLogNS(std::string_view message);

  // Formats `format` printf-style ("%d", "%s", "%.1f") with `args` and appends the result. A
  // format that does not fit its arguments writes nothing and answers false.
  template <typename First, typename... Rest>
  bool WriteLogNS(std::string_view format, const First& first, const Rest&... rest) {
    std::string message;
    try {
      message = fmt::sprintf(format, first, rest...);
    } catch (const fmt::format_error&) {
      return false;
    }
    return WriteLogNS(std::string_view(message));
  }

 private:
  const std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace tidora
