// One fire-and-forget ping of an ad's tracking or click URL. It fetches the URL through a cached
// file (so it goes out with the library's user agent and cookies), follows web redirects, and
// counts a redirect to any other scheme (an app's or the store's) as the ping having arrived:
// the server has seen it, and what comes after is for the user's click, not for the ping. A
// ping is sent once and never repeated, whatever its end.
//
// While a ping runs it holds a background task of the application, so that a user leaving the
// app right after a click does not cut the click's ping off; when the system's allowance runs
// out, the ping stops. On a system without background tasks the running pings are counted
// instead, so that code about to leave the app can ask whether one still runs.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/net/Url.h"
#include "platform/ui/Application.h"
#include "sdk/ads/VZACachedFile.h"

namespace tidora {

class VZAClickTracker;

// Told how a ping ended; both optional. Held weakly by the tracker.
class VZAClickTrackerDelegate {
 public:
  virtual ~VZAClickTrackerDelegate() = default;

  // The ping arrived; `url` is the last URL reached, after redirects.
  virtual void trackerDidRedirect(VZAClickTracker& tracker, const platform::Url& url) {}
  // The ping failed: another status than 200 or 304 (no error), a broken transfer or a failed
  // write (its error).
  virtual void trackerDidFailWithError(VZAClickTracker& tracker,
                                       const std::optional<platform::Error>& error) {}
};

class VZAClickTracker : public std::enable_shared_from_this<VZAClickTracker>,
                        private VZACachedFileDelegate {
 public:
  // The error a redirect to another scheme than http answers to stop the download there.
  static constexpr const char* kRedirectStopDomain = "diz.irozur.izo";

  static std::shared_ptr<VZAClickTracker> create();
  ~VZAClickTracker() override;
  VZAClickTracker(const VZAClickTracker&) = delete;
  VZAClickTracker& operator=(const VZAClickTracker&) = delete;

  // Forgets any earlier ping (reset), takes a background task and sends a GET for `url`. The
  // delegate hears the end on a later turn of the main loop, or at once when no request can be
  // made. nullopt does nothing.
  void trackURL(const std::optional<platform::Url>& url);
  // Stops the ping, deletes its file, ends its background task and makes it ready for another;
  // the delegate hears nothing of the stopped ping.
  void reset();

  // The last URL the ping reached, after redirects; nullopt before a ping and after reset().
  std::optional<platform::Url> trackingURL() const;
  // The download of the running or ended ping: its status and headers; null before a ping and
  // after reset().
  const std::shared_ptr<VZACachedFile>& tracker() const { return tracker_; }
  // Whether the ping ended, well or badly.
  bool hasTracked() const { return hasTracked_; }
  // The application's background task the ping holds; kBackgroundTaskInvalid when none.
  platform::ui::BackgroundTaskIdentifier backgroundTaskID() const { return backgroundTaskID_; }

  std::shared_ptr<VZAClickTrackerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VZAClickTrackerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Whether a ping runs on a system without background tasks (always false where the
  // application offers them: the tasks keep the pings alive there).
  static bool activeTrackings();
  // Whether pings take the application's background tasks: true, as this system offers them. A
  // test plays a system without them by setting false, and puts true back.
  static void setApplicationOffersBackgroundTasks(bool offers);

 private:
  VZAClickTracker() = default;

  void beginBackgroundTask();
  void endBackgroundTask();
  // The ping's one end: the first one counts, the rest are ignored.
  void finish(const std::optional<platform::Error>& error, bool reached);

  std::optional<platform::Error> cachedFileShouldRedirectToURL(VZACachedFile& file,
                                                               const platform::Url& url) override;
  void cachedFileDownloadDidEnd(VZACachedFile& file) override;
  void cachedFileDownloadDidFail(VZACachedFile& file,
                                 const std::optional<platform::Error>& error) override;

  std::shared_ptr<VZACachedFile> tracker_;
  bool hasTracked_ = false;
  std::weak_ptr<VZAClickTrackerDelegate> delegate_;
  platform::ui::BackgroundTaskIdentifier backgroundTaskID_ = platform::ui::kBackgroundTaskInvalid;
  // Whether this ping is one of the class-wide count; a ping lowers the count only for itself.
  bool counted_ = false;
};

}  // namespace tidora
