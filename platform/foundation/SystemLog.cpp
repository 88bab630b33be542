#include "platform/foundation/SystemLog.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "platform/foundation/SecretMask.h"

namespace platform {
namespace {

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

SystemLog::Sink& currentSink() {
  static SystemLog::Sink sink;
  return sink;
}

// One write() per line where the descriptor allows, so another process sharing stderr does not
// cut into it either.
void writeToStderr(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to log to: the line is lost, as the console's would be
    data += written;
    left -= static_cast<size_t>(written);
  }
}

std::atomic<bool>& debugLogging() {
  static std::atomic<bool> enabled = [] {
    const char* value = std::getenv("TIDORA_DEBUG");
    return value && *value && std::string_view(value) != "0";
  }();
  return enabled;
}

}  // namespace

bool isDebugLogging() {
  return debugLogging().load(std::memory_order_relaxed);
}

void setDebugLogging(bool enabled) {
  debugLogging().store(enabled, std::memory_order_relaxed);
}

void debugLog(std::string_view line) {
  if (!isDebugLogging()) return;
  const std::string masked = maskSecrets(line);
  std::lock_guard lock(logMutex());
  writeToStderr(masked);
}

void SystemLog::write(std::string_view line) {
  // Whoever wrote the line, no credential in it goes anywhere whole.
  if (!isEnabled()) return;
  const std::string masked = maskSecrets(line);
  std::lock_guard lock(logMutex());
  if (const Sink& sink = currentSink()) {
    sink(masked);
  } else if (isDebugLogging()) {
    writeToStderr(masked);
  }
}

bool SystemLog::isEnabled() {
  if (isDebugLogging()) return true;
  std::lock_guard lock(logMutex());
  return static_cast<bool>(currentSink());
}

SystemLog::Sink SystemLog::setSink(Sink sink) {
  std::lock_guard lock(logMutex());
  return std::exchange(currentSink(), std::move(sink));
}

}  // namespace platform
