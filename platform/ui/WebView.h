// A view that shows a web page with a real browser engine (WebKitGTK): remote pages, files of
// the bundle and HTML text, scripts run in the page, a delegate that may veto every navigation,
// and taps that reach the page as clicks. The renderer draws what the engine painted, so a
// screenshot shows the page itself.
//
// Every web view of the process shares one engine: its module (WebEngine.h), opened and started
// once on the main thread on the first web view, so that a program that makes none never loads
// the engine's libraries; one web process for all pages; and GLib's main context, driven by the
// main run loop (RunLoop.h), so the engine does its work and the delegate hears of it only while
// the main loop turns. The engine needs an X display; it asks ensureDisplay (Display.h) for one.
// Without a display or without the module every load fails (didFailLoadWithError on a later
// turn, saying why) and nothing is drawn, so callers work the same either way. The pages' loads
// start one at a time, each once the one before it has started (a few milliseconds), since two
// let go on at once in the shared web process could be lost on a loaded machine. A page whose web
// process ends (a crash) fails the load it had under way (-1005); its next load starts anew.
//
// The engine works in real time. While a load, a script or a drawing is under way a web view
// holds virtual time still, as background work does (RunLoop.h). A new size reaches the page a
// while after the view takes it: the first script or tap after it waits until the page lays out
// at that size, so that neither finds the page as it was.
//
// Resource hooks (WebResourceHook) answer chosen resources of every page in the process, as the
// phone's URL-loading protocols did: the engine's helper in its web process reroutes a hooked
// request to a scheme of the engine module's, which hands it to the hooks' thread.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform::ui {

// How the load of a request may use cached data, as the phone's URL requests said.
enum class WebRequestCachePolicy {
  UseProtocolCachePolicy,
  ReloadIgnoringLocalCacheData,
};

// A request a web view loads, or is asked about by its delegate.
struct WebRequest {
  std::string url;
  // The request's method and headers as the engine sends them; filled in the requests the
  // delegate is asked about (a load's own headers are those the engine adds).
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers{};
  WebRequestCachePolicy cachePolicy = WebRequestCachePolicy::UseProtocolCachePolicy;
  // The longest the load may take until its page has finished; 0 or less waits forever.
  double timeoutSeconds = 60;

  // The first header of that name (case-insensitive); empty when there is none.
  std::string header(std::string_view name) const;
};

// What started a navigation; the values are the phone's.
enum class WebViewNavigationType {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

// Why a load failed, in the phone's terms: domain "NSURLErrorDomain" for the network (-999
// cancelled, -1001 timed out, -1002 unsupported URL, -1004 cannot connect, -1100 no such file,
// -1 other) and "WebKitErrorDomain" for the engine's refusals (100 MIME type cannot be shown,
// 101 URL cannot be shown, 102 the load was interrupted, 103 restricted port). The engine refuses
// a restricted port or an address it will not reach by showing an empty page instead: such a load
// fails with 103 (the description naming the port) or 101.
struct WebError {
  std::string domain;
  int code = 0;
  std::string description;
  std::string failingURL;
  // The HTTP status of the answer the load ended on when that answer brought no page to show
  // (204 No Content, 205 Reset Content): the engine then interrupts the load (102); 0 otherwise.
  int answerStatus = 0;
};

// What a resource hook answers for one request (WebResourceHook).
struct WebResourceAnswer {
  enum class Kind {
    Pass,     // the request loads from its server as usual
    Data,     // the page gets `data` of type `mimeType`, as if the server had sent them
    Failure,  // the page's load of the resource fails with `error`
  };
  Kind kind = Kind::Pass;
  std::string data;
  std::string mimeType;
  WebError error;

  static WebResourceAnswer pass() { return {}; }
  static WebResourceAnswer withData(std::string data, std::string mimeType);
  static WebResourceAnswer failure(WebError error);
};

// Answers, for every page of the process, the resources a page loads (scripts, images, style
// sheets, frames' documents: not a view's own page) whose URL's last path component is a name
// it is registered for (WebView::registerResourceHook).
class WebResourceHook {
 public:
  virtual ~WebResourceHook() = default;
  // Asked on the hooks' own thread, never the main thread, one request at a time in the order
  // the pages made them, with the URL and the headers the engine sends (Referer, User-Agent).
  // It may block (a fetch of its own): the main run loop and the pages go on meanwhile, and
  // only the hooked resources wait. The engine keeps none of its answers, so every request of a
  // hooked name is asked about; a passed one is kept as its server's answer says.
  virtual WebResourceAnswer answerResourceRequest(const WebRequest& request) = 0;
};

class WebView;

// Hears what a web view's loads do. Every method has a default, so a delegate overrides only
// what it cares about. Called on the main thread, from the main run loop.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked before every navigation: a load, a frame's load, a script that sets a location, a
  // link tap, a form, a redirect. False vetoes it: nothing happens, and the page stays as it
  // was. The default allows.
  virtual bool shouldStartLoadWithRequest(WebView& webView, const WebRequest& request,
                                          WebViewNavigationType navigationType) {
    return true;
  }
  // The page's load began / finished / failed. A failed load does not also finish.
  virtual void webViewDidStartLoad(WebView& webView) {}
  virtual void webViewDidFinishLoad(WebView& webView) {}
  virtual void didFailLoadWithError(WebView& webView, const WebError& error) {}
};

class WebView : public View {
 public:
  // How long a script may run, as on the phone.
  static constexpr double kScriptTimeLimit = 10;

  static std::shared_ptr<WebView> create(const Rect& frame = Rect{});
  ~WebView() override;

  // Registers `hook` for the GET requests of http and https resources whose URL's last path
  // component is exactly `name`, in every page of the process, replacing the hook registered
  // for that name before. Requests that pages make after this returns are asked about; a hook
  // stays registered until unregistered, for the rest of the process. Main thread; it never
  // starts the engine.
  static void registerResourceHook(const std::string& name, std::shared_ptr<WebResourceHook> hook);
  // Unregisters the hook for `name`, if any: later requests of that name load as usual.
  static void unregisterResourceHook(const std::string& name);

  // True when the engine runs in this process; starts it on the first call (a display, the
  // engine's module, GTK, the web process). When false, `error` says why in one line.
  static bool engineAvailable(std::string* error = nullptr);

  // The delegate is not retained.
  void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

  // Starts loading `request` (http, https, or a file of the bundle) in place of the current page,
  // once the delegate allowed it. Any other scheme fails with -1002 on a later turn.
  void loadRequest(const WebRequest& request);
  // Shows `html`, with relative URLs taken against `baseURL` (empty: about:blank).
  void loadHTMLString(std::string_view html, std::string_view baseURL);
  // The URL of the page shown now; empty before the first load.
  std::string url() const;
  // The HTTP status of the page shown now (a 404 page shows like any other); 0 when it came
  // without one (a file, an HTML string), before the first load, and without an engine.
  int statusCode() const;
  bool isLoading() const;
  // Why the page's last load failed, as the delegate is told (and set before it is told), so
  // that whoever waits for a page can say why it never came; nullopt once another load is asked
  // for or begins, and while none failed.
  const std::optional<WebError>& lastLoadError() const { return lastLoadError_; }
  // The engine works on something for this view: a load, a script, a navigation to decide, or
  // what a tap or a step back set off. A caller that waits for what a tap did waits until this
  // is false, however long a loaded machine takes. False without an engine.
  bool hasWorkUnderWay() const;
  // Stops the load under way: a page that had begun loading fails with -999 (cancelled) on a
  // later turn; a load that had not begun yet ends without a word. Nothing when none is under
  // way, or without an engine.
  void stopLoading();

  // The pages this view went through. goBack, goForward and reload start their navigation on a
  // later turn (the delegate is asked, with BackForward or Reload); each does nothing when
  // there is no such page (reload: before the first load) or without an engine.
  bool canGoBack() const;
  bool canGoForward() const;
  void goBack();
  void goForward();
  void reload();

  // Whether a page wider than the view is zoomed out, once loaded, until its width fits; off
  // by default, when the page is laid out at the view's width. Applies from the next load on;
  // with it on, a load's finish is reported once the page has its zoom.
  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool scalesPageToFit);
  // Whether the page's media waits for a person's tap to play (on by default): off, a page's
  // script may start it on its own.
  bool mediaPlaybackRequiresUserAction() const { return mediaPlaybackRequiresUserAction_; }
  void setMediaPlaybackRequiresUserAction(bool required);
  // A view that is not opaque (View::setOpaque(false)) draws only what the page paints: where
  // the page has no background of its own, what lies under the view shows through.

  // Runs `script` in the page and answers its result as text: a string as it is, a number or a
  // boolean as JavaScript writes it; anything else, a script error, or no answer within
  // `timeLimitSeconds` (real seconds) gives an empty string. The main run loop turns meanwhile,
  // so other work (and the delegate) may run before this returns.
  std::string stringByEvaluatingJavaScriptFromString(std::string_view script,
                                                     double timeLimitSeconds = kScriptTimeLimit);

  // The scroll view the page scrolls in: with scrolling off, drags do not move the page.
  ScrollView& scrollView() { return *scrollView_; }

  // What the phone's web view does when the keyboard comes up over it (a shown web view does it
  // for each keyboard will-show notification): scrolls the page so that its focused form field,
  // with the labels that name it, lies in the view's top `height` points, the part the keyboard
  // leaves; at once, and again when the page next takes a new size, since a view shortened for
  // the keyboard reaches the engine a moment later. The page scrolls no further than it can,
  // and a field taller than that part shows its top. Nothing without a page or a focused field.
  void revealFocusedField(double height);

  // ---- View ----
  void draw(RenderContext& context) override;
  std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr) override;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

  // The view's side of its page in the engine; defined in WebView.cpp.
  struct Page;

 protected:
  explicit WebView(const Rect& frame);
  // Binds the page to the view that now owns it, so the page's news reaches the view: create()
  // calls it, and so must a subclass's own factory once its view is held by a shared_ptr.
  void attachPage();
  void boundsSizeDidChange(Size oldSize) override;

 private:
  // Tells the delegate, on a later turn, that `request` failed before the engine saw it.
  void failSoon(const WebRequest& request, WebError error);
  // Keeps `error` as the last load's, then tells the delegate.
  void tellLoadFailed(const WebError& error);

  std::weak_ptr<WebViewDelegate> delegate_;
  std::optional<WebError> lastLoadError_;
  std::shared_ptr<ScrollView> scrollView_;
  std::unique_ptr<Page> page_;  // null without an engine
  // The touch that may become a click: where it went down and whether it moved too far.
  Point touchStart_;
  Point touchLast_;
  bool touchIsDrag_ = false;
  bool scalesPageToFit_ = false;
  bool mediaPlaybackRequiresUserAction_ = true;
};

}  // namespace platform::ui
