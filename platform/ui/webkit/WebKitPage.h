// One web view's page in WebKitGTK: a WebKitWebView in a GTK offscreen window of its own, and
// what is under way in it. Part of the web engine module (WebEngine.h).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WebEngine.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::ui::webkit {

// Turns only the engine's own event loop, not the main run loop, until `done` or `timeoutMs`
// real milliseconds: for waits that must not run the app's work (a drawing in progress, a
// cookie asked for). False when the time ran out first.
bool turnEngineUntil(const std::function<bool()>& done, int timeoutMs);

class WebKitPage : public webengine::Page {
 public:
  // A page related to `anchor` (so in its web process, with its settings), drawn at `scale`
  // pixels per point and zoomed by the same, so that it lays out in points.
  WebKitPage(webengine::PageClient& client, WebKitWebView* anchor, double scale, Size size);
  ~WebKitPage() override;
  WebKitPage(const WebKitPage&) = delete;
  WebKitPage& operator=(const WebKitPage&) = delete;

  void load(const WebRequest& request) override;
  void loadHTML(const std::string& html, const std::string& baseURL) override;
  std::string url() const override;
  int statusCode() const override;
  bool isLoading() const override { return loading_ || awaitingNavigation_ || ownLoadStarting_; }
  void stopLoading() override;
  bool canGoBack() const override;
  bool canGoForward() const override;
  void goBack() override;
  void goForward() override;
  void reload() override;
  void setTransparent(bool transparent) override;
  void setScalesToFit(bool scalesToFit) override;
  void setMediaRequiresUserAction(bool required) override;
  bool isBusy() const override;
  void resize(Size size) override;
  std::function<void()> runScript(const std::string& script,
                                  std::function<void(std::string)> answered) override;
  cairo_surface_t* snapshot(int timeoutMs) override;
  void click(Point point) override;

 private:
  int pixels(double points) const;
  // Holds virtual time still for the engine's answer to a tap or an allowed navigation.
  void settle(unsigned milliseconds);
  // Stops holding virtual time for an answer that came or will not come. The caller tells the
  // client that the page's business changed.
  void endSettling();
  // Stops the load asked for now if it has not finished within `seconds` (0 or less: never).
  void limitLoad(double seconds);
  void sendButton(bool press, Point point);
  // Runs `script` in the page as it lays out now (runScript waits for the size first).
  std::function<void()> sendScript(const std::string& script,
                                   std::function<void(std::string)> answered);
  // Waits, turning only the engine's own loop, until the page lays out at the size asked for last
  // (resize), the first time a script or a click comes after it: the web process takes a new size
  // a while after the window, later still on a loaded machine, and until then a script measures
  // the old layout and a click at a point of the new one may land outside the page. Nothing to
  // wait for without a page yet; a size not taken within kSizeTimeoutMs is not waited for again.
  void awaitSize();
  // Holds virtual time until `left` scripts, each sent once the one before has answered, have
  // answered, then settles: the web process takes its messages in turn, so what it was told
  // before them has been done by then.
  void awaitEchoes(int left);
  // Zooms the page out until its content's width fits, then reports the load's finish.
  void fitThenFinish();
  // Starts this page's own load now, or once the load of another page before it has started
  // (WebKitPage.cpp).
  void beginStart(std::function<void()> start);
  // Makes this page's load the one the others wait for, for a limited time.
  void holdLine();
  // This page's load has started, ended or gone: the next waiting page's load may start. A load
  // of this page still waiting is dropped.
  void endStart();

  // The engine's signals, in the engine's own types (WebKitPage.cpp).
  struct Signals;

  webengine::PageClient& client_;
  const double scale_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // A navigation decision answered after the page is gone only lets the engine go on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A load was asked for and its first navigation decision has not come yet.
  bool awaitingNavigation_ = false;
  // That decision came (and, once answered, let it go on) and the page has not started yet: the
  // load is still under way, however long a loaded machine's web process takes to start it.
  bool ownLoadStarting_ = false;
  // The time limit passed before the engine started the load: stop it as soon as it starts.
  bool stopWhenStarted_ = false;
  // Between the page's start and its end (finish or failure).
  bool loading_ = false;
  bool loadFailed_ = false;
  // The address the load under way started at, after its redirects, and why the engine put an
  // empty page in its place, once it did.
  std::string loadAddress_;
  // The status of the main frame's last answer that brings no page (204, 205), and its address:
  // the engine interrupts such a load, and its failure says what the server answered.
  int noPageStatus_ = 0;
  std::string noPageAddress_;
  std::optional<WebError> refusal_;
  int pendingDecisions_ = 0;
  // Scripts sent after a tap or a navigation asked for whose answers have not come yet.
  int pendingEchoes_ = 0;
  // A size was asked for that no script or click has waited for yet.
  bool sizeUnseen_ = false;
  bool transparent_ = false;
  bool scalesToFit_ = false;
  // A finished load whose content is being measured for its zoom; its finish waits for it.
  bool fitting_ = false;
  // Counts the loads started, so that a measurement of an older page is not applied.
  unsigned loadSerial_ = 0;
  unsigned settleTimer_ = 0;
  // The request's time limit for the load asked for last, and whether it ran out.
  unsigned loadTimer_ = 0;
  bool timedOut_ = false;
  // This page's load waiting for another's start (beginStart), if any.
  std::function<void()> queuedStart_;
};

}  // namespace platform::ui::webkit
