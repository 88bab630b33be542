#include "publish/QVStat/ZNV5Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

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
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

ZNV5LogHandler znv5SetLogHandler(ZNV5LogHandler handler) {
  std::lock_guard<std::mutex> lock(handlerMutex());
  return std::exchange(currentHandler(), std::move(handler));
}

}  // namespace tidora
