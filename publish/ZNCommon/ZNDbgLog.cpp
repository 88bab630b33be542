/*
 * Appends one timestamped, tab-separated line per message to a log file, opening and closing the
 * file each time, with a mutex so that lines from different threads do not mix.
 */
#include "publish/ZNCommon/ZNDbgLog.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"

namespace tidora {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

ZNDbgLog::ZNDbgLog() : ZNDbgLog(platform::Sandbox::documents() / "zndbg.log") {}

ZNDbgLog::ZNDbgLog(std::filesystem::path file) : file_(std::move(file)) {}

ZNDbgLog& ZNDbgLog::sharedInstance() {
  static ZNDbgLog* log = new ZNDbgLog();
  return *log;
}

bool ZNDbgLog::WriteLogNS(std::string_view message) {
  std::string line = platform::formatDate(platform::Clock::now(), "yyyy-MM-dd HH:mm Z");
  line += '\t';
  line += message;
  line += '\n';
  std::lock_guard lock(mutex_);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_.c_str(), "a+"));
  if (!file) return false;
  const bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
  // fwrite may only have filled the buffer, so a failure can first show at the flush; success
  // needs both results.
  return std::fflush(file.get()) == 0 && written;
}

}  // namespace tidora
