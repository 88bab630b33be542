#include "publish/QVStat/ZNV5Log.h"

#include <mutex>
#include <utility>

#include "platform/foundation/SystemLog.h"

namespace tidora {

namespace {

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}

ZNV5LogHandler& currentHandler() {
  static ZNV5LogHandler handler;
  return handler;
}

}  // namespace

void znv5Log(std::string_view line) {
  ZNV5LogHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerMutex());
    handler = currentHandler();
  }
  // Called outside the lock so a handler may log or swap handlers itself.
  if (handler) {
    handler(line);
    return;
  }
  platform::debugLog(line);
}

ZNV5LogHandler znv5SetLogHandler(ZNV5LogHandler handler) {
  std::lock_guard<std::mutex> lock(handlerMutex());
  return std::exchange(currentHandler(), std::move(handler));
}

}  // namespace tidora
