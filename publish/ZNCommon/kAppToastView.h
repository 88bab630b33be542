// Short messages (toasts) over whatever screen is up: white text in a dark rounded box, faded in,
// held for a while, replaced by the next queued message, and faded out when none is left.
//
// Any code posts a message with one call from any thread. A display thread of the toast's own
// paces the messages; every view change is made on the main thread, and the thread waits for each
// except the first (putting the overlay in the key window). A run: the overlay joins the key
// window and fades in over 0.5 s; each queued text shows for displayEveryInformationTime()
// (2.2 s) in turn; once the queue is found empty the overlay fades out over 0.5 s and leaves the
// window. A run started while the previous one is still fading out waits until that one has taken
// the overlay away.
//
// Repeats: showText drops a text equal to the last one posted while a run is under way, so
// repeated taps do not pile up toasts. Only the last text counts (A, B, A shows three texts); the
// same text posted once the queue has been found empty shows again.
//
// Identities held by std::shared_ptr (create or the shared instance).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "publish/ZNCommon/kAppToastViewImpl.h"

namespace tidora {

class kAppToastView : public std::enable_shared_from_this<kAppToastView> {
 public:
  // How long each text stays unless changed.
  static constexpr double kDefaultShowTime = 2.2;
  // How long the overlay takes to fade in or out.
  static constexpr double kFadeDuration = 0.5;

  // The shared toast, made on first use, which must come from the main thread; it lives until
  // the process ends.
  static kAppToastView& sharedeInstance();
  // addInformationToDisplay / addTextToDisplayInNextDisplayInInstance / setShowTimeInInstance of
  // the shared toast. Any thread (after the first use).
  static void showText(const std::string& text);
  static void addTextToDisplayInNextDisplay(const std::string& text);
  static void setShowTime(double seconds);

  // A toast of its own (tests; the app uses the shared one): an empty queue, a show time of
  // kDefaultShowTime, and the overlay made with the main screen's application frame. Main thread.
  static std::shared_ptr<kAppToastView> create();

  kAppToastView(const kAppToastView&) = delete;
  kAppToastView& operator=(const kAppToastView&) = delete;

  // Queues `text` unless it repeats the last text posted while a run is under way (see the top
  // of this file), and starts a display thread when none runs. Never blocks on the display
  // thread's waits. Any thread.
  void addInformationToDisplay(const std::string& text);
  // Queues `text` without the repeat test, and starts a display thread when none runs. Any
  // thread.
  void addTextToDisplayInNextDisplayInInstance(const std::string& text);
  // How long each text shows from the next text on. Any thread.
  void setShowTimeInInstance(double seconds);
  double displayEveryInformationTime() const;

  // True while a display thread runs its queue (from the first queued text until the queue is
  // found empty). Any thread.
  bool isDisplayThreadRunning() const;
  // True when no run is under way or waiting: the overlay is out of the window and no display
  // thread holds it. Any thread.
  bool isIdle() const;
  // The texts waiting, oldest first. Any thread.
  std::deque<std::string> queuedTexts() const;
  // True when every text queued so far has come up (the shown observer has been told of it),
  // the last one perhaps still showing: what a driver of the app waits for before its next step,
  // so that a step's toasts are told before the next one's. Any thread.
  bool hasShownEveryQueuedText() const;

  // The overlay. Main thread.
  const std::shared_ptr<kAppToastViewImpl>& view() const { return view_; }

  // Installs the one process-wide watcher of the texts every toast shows, told on the main
  // thread as each text comes up (an empty function removes it). Main thread.
  static void setShownObserver(std::function<void(const std::string& text)> observer);

 private:
  kAppToastView();

  // Appends `text` and starts a thread unless one runs; the caller holds mutex_.
  void enqueueLocked(const std::string& text);
  // The display thread's body.
  void displayInformationThread();
  // Blocks the display thread until it holds the overlay (the previous run has taken it away).
  void acquireView();

  const std::shared_ptr<kAppToastViewImpl> view_;

  // Guards the queue, the running flag, the last-text record, the show time and the overlay's
  // holder flag.
  mutable std::mutex mutex_;
  std::deque<std::string> informationToDisplay_;
  double displayEveryInformationTime_ = kDefaultShowTime;
  bool displayThreadRunning_ = false;
  // The most recent text posted with addInformationToDisplay that differed from the one before.
  std::optional<std::string> lastText_;
  // A display thread holds the overlay from before it joins the window until it has left it.
  bool viewHeld_ = false;
  // Display threads started and not yet finished.
  int threads_ = 0;
  // Texts queued, and texts that have come up, since the toast was made.
  uint64_t queuedCount_ = 0;
  uint64_t shownCount_ = 0;
};

}  // namespace tidora
