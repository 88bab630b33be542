/*
 * Builds log lines and passes them to the system log. Both levels need that log enabled, and debug
 * lines also need the flag, which is atomic because any thread may set it.
 */
#include "sdk/analytics/MAILog.h"

#include <fmt/format.h>

#include <atomic>

#include "platform/foundation/SecretMask.h"
#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

std::atomic<bool> debugFlag{false};

// Cuts the directories: "sdk/analytics/MAIModel.cpp" gives "MAIModel.cpp", and a path without a
// slash stays whole.
std::string_view fileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void MAILog::setDebug(bool debug) {
  debugFlag = debug;
}

bool MAILog::isDebug() {
  return debugFlag;
}

std::string MAILog::line(std::string_view kind, std::string_view message, const MAILogSite& where) {
  // Only the message is masked; the other parts go in as given.
  return fmt::format("{} {} {} ({}:{}) {}: {}", kMAISdkName, kMAISdkVersion, where.function,
                     fileName(where.file), where.line, kind, platform::maskSecrets(message));
}

void MAILog::error(std::string_view message, MAILogSite where) {
  if (platform::SystemLog::isEnabled()) platform::SystemLog::write(line("ERROR", message, where));
}

void MAILog::debug(std::string_view message, MAILogSite where) {
  if (debugFlag && platform::SystemLog::isEnabled()) {
    platform::SystemLog::write(line("DEBUG", message, where));
  }
}

}  // namespace tidora
