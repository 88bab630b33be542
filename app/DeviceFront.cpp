/*
 * Waits for the device folder's front lock on behalf of one run. The limits are copied out of a
 * mutex-guarded setting, then a callback given to takeFront prints the waiting notice at most once
 * and ends the wait when a stop signal is caught. A failed wait leaves one error line, except
 * after such a signal.
 */
#include "app/DeviceFront.h"

#include <fmt/core.h>

#include <chrono>
#include <mutex>
#include <string>

#include "app/StopSignals.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"

namespace tidora::app {
namespace {

std::mutex frontWaitMutex;
FrontWait frontWait;

}  // namespace

void setFrontWaitForTesting(FrontWait wait) {
  std::lock_guard lock(frontWaitMutex);
  frontWait = wait;
}

std::optional<platform::LockedFile> takeTheDeviceFront() {
  FrontWait wait;
  {
    // Held only for the copy; a wait of up to a minute must not block setFrontWaitForTesting.
    std::lock_guard lock(frontWaitMutex);
    wait = frontWait;
  }
  const std::string lock =
      (platform::Sandbox::deviceFolder() / platform::DeviceFolder::kFrontLock).string();
  // Real time: this is about how long the user waits.
  const auto start = std::chrono::steady_clock::now();
  bool said = false;
  const auto giveUp = [&] {
    if (!said && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
                     wait.noticeSeconds) {
      said = true;
      platform::print(
          "Waiting for the device: another run's exchange with the chat app holds {} "
          "(it gives up after {:g} s)\n",
          lock, wait.limitSeconds);
      std::fflush(stdout);
    }
    return StopSignals::caught() != 0;
  };
  std::string why;
  std::optional<platform::LockedFile> front =
      platform::DeviceFolder::takeFront(wait.limitSeconds, giveUp, &why);
  if (!front && StopSignals::caught() == 0) {
    // Only a reason that starts this way means another holder; others are printed without the
    // prefix.
    const bool held = why.starts_with("the lock ");
    platform::print(stderr, "tidora: {}{}\n",
                    held ? "another run's exchange with the chat app holds the device: " : "", why);
  }
  return front;
}

}  // namespace tidora::app
