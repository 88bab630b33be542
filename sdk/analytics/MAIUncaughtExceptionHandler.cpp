#include "sdk/analytics/MAIUncaughtExceptionHandler.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Thread.h"
#include "sdk/analytics/MAI.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

std::atomic<int> handling{0};
std::mutex installMutex;
std::terminate_handler previous = nullptr;

std::string describe(const platform::Exception& exception) {
  return exception.reason.empty() ? exception.name
                                  : fmt::format("{}: {}", exception.name, exception.reason);
}

// The SDK's line form without a tag, always written.
void logUntagged(const std::string& message, MAILogSite where = MAILogSite::current()) {
  std::string line = MAILog::line("", message, where);
  // line() puts the tag and its colon after the site; without a tag only the colon stays.
  if (auto at = line.find(") : "); at != std::string::npos) line.erase(at + 1, 1);
  platform::SystemLog::write(line);
}

}  // namespace

void MAIUncaughtExceptionHandler::install() {
  std::lock_guard lock(installMutex);
  if (std::get_terminate() == &terminateHandler) return;
  previous = std::set_terminate(&terminateHandler);
}

void MAIUncaughtExceptionHandler::remove() {
  std::lock_guard lock(installMutex);
  if (std::get_terminate() != &terminateHandler) return;
  std::set_terminate(previous);
}

bool MAIUncaughtExceptionHandler::isInstalled() {
  return std::get_terminate() == &terminateHandler;
}

std::terminate_handler MAIUncaughtExceptionHandler::previousHandler() {
  std::lock_guard lock(installMutex);
  return previous;
}

void MAIUncaughtExceptionHandler::resetForTesting() {
  handling.store(0);
}

bool MAIUncaughtExceptionHandler::handle(const platform::Exception& exception) {
  int expected = 0;
  if (!handling.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) {
    logUntagged(fmt::format("Bailing on multiple uncaught exceptions: {}", describe(exception)));
    return false;
  }
  logUntagged(fmt::format("Uncaught exception: {}", describe(exception)));
  MAI& mai = MAI::sharedInstance();
  if (std::shared_ptr<MAITracker> tracker = mai.defaultTracker()) {
    tracker->sendException(true, exception);
  }
  mai.dispatch();
  // The hit goes out through the main loop: on the main thread it is run here; elsewhere the
  // thread only waits while the main thread goes on.
  if (platform::isMainThread()) {
    platform::RunLoop::main().runFor(kDeliverySeconds);
  } else {
    platform::sleepFor(kDeliverySeconds);
  }
  return true;
}

void MAIUncaughtExceptionHandler::terminateHandler() {
  const bool first = handle(platform::Exception::from(std::current_exception()));
  const std::terminate_handler next = previousHandler();
  if (first && next) next();
  std::abort();
}

}  // namespace tidora
