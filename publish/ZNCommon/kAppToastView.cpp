#include "publish/ZNCommon/kAppToastView.h"

#include <cmath>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace tidora {

namespace {

// How long a display thread waits for the overlay in one go before looking again; the wait is
// repeated until the previous run lets go.
constexpr double kViewWaitSlice = 3600;

// Main thread only, like the calls that tell it.
std::function<void(const std::string&)>& shownObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

}  // namespace

void kAppToastView::setShownObserver(std::function<void(const std::string& text)> observer) {
  shownObserver() = std::move(observer);
}

kAppToastView& kAppToastView::sharedeInstance() {
  // Never destroyed: a display thread may still be running when the process exits.
  static auto* const shared = new std::shared_ptr<kAppToastView>(create());
  return **shared;
}

void kAppToastView::showText(const std::string& text) {
  sharedeInstance().addInformationToDisplay(text);
}

void kAppToastView::addTextToDisplayInNextDisplay(const std::string& text) {
  sharedeInstance().addTextToDisplayInNextDisplayInInstance(text);
}

void kAppToastView::setShowTime(double seconds) {
  sharedeInstance().setShowTimeInInstance(seconds);
}

std::shared_ptr<kAppToastView> kAppToastView::create() {
  return std::shared_ptr<kAppToastView>(new kAppToastView());
}

kAppToastView::kAppToastView()
    : view_(std::make_shared<kAppToastViewImpl>(platform::ui::Screen::main().applicationFrame())) {}

void kAppToastView::addInformationToDisplay(const std::string& text) {
  std::lock_guard lock(mutex_);
  const bool repeat = lastText_ == text;
  if (!repeat) lastText_ = text;
  if (repeat && displayThreadRunning_) return;
  enqueueLocked(text);
}

void kAppToastView::addTextToDisplayInNextDisplayInInstance(const std::string& text) {
  std::lock_guard lock(mutex_);
  enqueueLocked(text);
}

void kAppToastView::enqueueLocked(const std::string& text) {
  informationToDisplay_.push_back(text);
  ++queuedCount_;
  if (displayThreadRunning_) return;
  displayThreadRunning_ = true;
  ++threads_;
  platform::runInBackground([self = shared_from_this()] { self->displayInformationThread(); });
}

void kAppToastView::setShowTimeInInstance(double seconds) {
  std::lock_guard lock(mutex_);
  displayEveryInformationTime_ = seconds;
}

double kAppToastView::displayEveryInformationTime() const {
  std::lock_guard lock(mutex_);
  return displayEveryInformationTime_;
}

bool kAppToastView::isDisplayThreadRunning() const {
  std::lock_guard lock(mutex_);
  return displayThreadRunning_;
}

bool kAppToastView::isIdle() const {
  std::lock_guard lock(mutex_);
  return threads_ == 0 && !viewHeld_;
}

std::deque<std::string> kAppToastView::queuedTexts() const {
  std::lock_guard lock(mutex_);
  return informationToDisplay_;
}

bool kAppToastView::hasShownEveryQueuedText() const {
  std::lock_guard lock(mutex_);
  return shownCount_ == queuedCount_;
}

void kAppToastView::acquireView() {
  // Waiting through the main run loop rather than on a lock lets virtual time move while the
  // previous run finishes its fade, and lets this thread take the overlay the moment the main
  // thread has removed it, before the clock moves on.
  const auto take = [this] {
    std::lock_guard lock(mutex_);
    if (viewHeld_) return false;
    viewHeld_ = true;
    return true;
  };
  while (!platform::RunLoop::main().runUntil(take, kViewWaitSlice)) {
  }
}

void kAppToastView::displayInformationThread() {
  platform::setCurrentThreadName("toast");
  acquireView();
  platform::runOnMain([view = view_] {
    if (auto window = platform::ui::Application::shared().keyWindow()) window->addSubview(view);
  });
  platform::runOnMain([this] { view_->startAnimationOnMainThread(); }, true);

  for (;;) {
    std::string text;
    double showTime = 0;
    {
      std::lock_guard lock(mutex_);
      displayThreadRunning_ = true;
      if (informationToDisplay_.empty()) {
        displayThreadRunning_ = false;
        break;
      }
      text = std::move(informationToDisplay_.front());
      informationToDisplay_.pop_front();
      showTime = displayEveryInformationTime_;
    }
    platform::runOnMain(
        [this, &text] {
          view_->showText(text);
          if (const auto observer = shownObserver()) observer(text);
          std::lock_guard lock(mutex_);
          ++shownCount_;
        },
        true);
    // A negative or non-finite time would never end; such a text shows for no time at all.
    if (std::isfinite(showTime)) platform::sleepFor(showTime);
  }

  platform::runOnMain([this] { view_->stopAnimationOnMainThread(); }, true);
  platform::sleepFor(kFadeDuration);
  platform::runOnMain(
      [this] {
        view_->removeFromSuperview();
        std::lock_guard lock(mutex_);
        viewHeld_ = false;
        --threads_;
      },
      true);
}

}  // namespace tidora
