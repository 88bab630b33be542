/*
 * Keeps the process's one beater behind a mutex; its repeating timer calls heartBeat, which posts
 * the notification.
 */
#include "sdk/wendle/WendleHeartBeater.h"

#include <mutex>

#include "platform/foundation/NotificationCenter.h"

namespace tidora {
namespace {

std::mutex gMutex;
WendleHeartBeater* gInstance = nullptr;

}  // namespace

WendleHeartBeater& WendleHeartBeater::createAndStartInstance(double intervalSeconds) {
  // Held through the start as well, so two first callers cannot make two beaters and instance()
  // cannot return one that has no timer yet.
  std::lock_guard lock(gMutex);
  if (gInstance == nullptr) {
    // Lives for the process, as its timer does.
    gInstance = new WendleHeartBeater();
    gInstance->start(intervalSeconds);
  }
  return *gInstance;
}

WendleHeartBeater* WendleHeartBeater::instance() {
  std::lock_guard lock(gMutex);
  return gInstance;
}

WendleHeartBeater::~WendleHeartBeater() {
  if (timer_) timer_->invalidate();
}

void WendleHeartBeater::start(double intervalSeconds) {
  interval_ = intervalSeconds;
  // The callback holds a bare pointer to the beater, so the destructor must invalidate the timer.
  timer_ = platform::Timer::scheduled(intervalSeconds, true, [this] { heartBeat(); });
}

void WendleHeartBeater::heartBeat() {
  platform::NotificationCenter::defaultCenter().post(kHeartBeatNotification);
}

}  // namespace tidora
