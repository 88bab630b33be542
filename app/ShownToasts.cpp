#include "app/ShownToasts.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "publish/ZNCommon/kAppToastView.h"

namespace tidora::app {
namespace {

// Toasts come up one after the other, each shown for a while: a few queued wait their turn.
constexpr double kToastLimitSeconds = 60;

}  // namespace

std::string toastLine(const std::string& text) {
  return "toast: " + platform::toJson(text);
}

bool waitForQueuedToasts() {
  const kAppToastView& toast = kAppToastView::sharedeInstance();
  return platform::RunLoop::main().runUntil([&] { return toast.hasShownEveryQueuedText(); },
                                            kToastLimitSeconds);
}

bool waitForToastsToGo() {
  const kAppToastView& toast = kAppToastView::sharedeInstance();
  return waitForQueuedToasts() &&
         platform::RunLoop::main().runUntil([&] { return toast.isIdle(); }, kToastLimitSeconds);
}

}  // namespace tidora::app
