// The browser engine that every WebView of the process shares (see WebView.h), as the platform
// sees it. The engine's side (GTK, GLib, WebKitGTK) lives in a module of its own, opened with
// dlopen when the first web view is made: a program that shows no page never maps the engine's
// libraries, which take a tenth of a second and a hundred shared objects to load. The module
// implements Engine and Page below; WebView.cpp implements PageClient. Only plain values, these
// interfaces and cairo surfaces cross between the two, so the module calls nothing of the
// platform's and keeps no copy of its state.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/HTTPCookieStorage.h"
#include "platform/ui/WebView.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {
class PollSource;
}

namespace platform::ui::webengine {

// What a page tells its web view. Called from inside the engine's dispatch, so an implementation
// only records or posts to the main run loop: app code must not run inside the engine.
class PageClient {
 public:
  virtual ~PageClient() = default;
  // A navigation waits for `answer`, to be called once, later, on the main thread: true lets it
  // go on, false leaves the page as it was.
  virtual void decidePolicy(WebRequest request, WebViewNavigationType type,
                            std::function<void(bool allow)> answer) = 0;
  // The page's load began / finished / failed; a failed load does not also finish.
  virtual void loadStarted() = 0;
  virtual void loadFinished() = 0;
  virtual void loadFailed(WebError error) = 0;
  // Page::isBusy may have changed.
  virtual void busyChanged() = 0;
};

// One page in a window of its own, drawn at the engine's scale (Engine::start).
class Page {
 public:
  virtual ~Page() = default;
  // Starts loading `request` (a scheme the engine takes) in place of the current page; its time
  // limit counts from now.
  virtual void load(const WebRequest& request) = 0;
  // Shows `html` with relative URLs taken against `baseURL` (not empty).
  virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
  // The URL shown now, empty before the first load.
  virtual std::string url() const = 0;
  // The HTTP status the page shown now came with; 0 for one that came without (a file, an HTML
  // string) and before the first load.
  virtual int statusCode() const = 0;
  // A load was asked for and has not ended.
  virtual bool isLoading() const = 0;
  // Stops the load under way, if any: a page that had started fails as cancelled (-999); one
  // that had not yet started ends silently.
  virtual void stopLoading() = 0;
  // The pages it went through, by the engine's history: each call starts that navigation (the
  // delegate is asked, as for any other) when there is such a page, and does nothing otherwise.
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  // Loads the page shown now again; nothing before the first load.
  virtual void reload() = 0;
  // Whether the page's own background is see-through (only what the page paints is drawn,
  // in snapshots too) instead of white.
  virtual void setTransparent(bool transparent) = 0;
  // Whether each page, once loaded, is zoomed out until its content's width fits the page's
  // width; its finish is reported once the zoom is applied.
  virtual void setScalesToFit(bool scalesToFit) = 0;
  // Whether media may start playing only from a person's gesture.
  virtual void setMediaRequiresUserAction(bool required) = 0;
  // The engine has work under way for this page (a load, a navigation decision, a tap's
  // answer): virtual time must stand still meanwhile.
  virtual bool isBusy() const = 0;
  virtual void resize(Size size) = 0;
  // Runs `script` in the page, once the page lays out at the size asked for last (turning only
  // the engine's own event loop until then). With `answered`, it is called once, later, from the
  // engine's dispatch, with the result as text (a string as it is, a number or boolean as
  // JavaScript writes it, anything else or a failure empty), also after the returned cancel was
  // called.
  virtual std::function<void()> runScript(const std::string& script,
                                          std::function<void(std::string)> answered) = 0;
  // The page as the engine last painted it, at the engine's scale, once the window has the
  // page's size; turns only the engine's own event loop meanwhile, never the main run loop, for
  // up to `timeoutMs` real milliseconds in all. Null when no picture came. The caller owns it.
  virtual cairo_surface_t* snapshot(int timeoutMs) = 0;
  // A click of the primary button at `point` (in points, from the page's top left), once the page
  // lays out at the size asked for last, as for a script.
  virtual void click(Point point) = 0;
};

// The answer to a hooked sub-resource request: a response the engine hands the page as if the
// server had sent it, or a failure of that one load.
struct ResourceResponse {
  bool failed = false;
  WebError error;  // when failed
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string mimeType;
  std::string body;
};

// Where the engine hands the sub-resource requests of every page whose last path component is
// a hooked name (Engine::setResourceHook).
class ResourceClient {
 public:
  virtual ~ResourceClient() = default;
  // Called on the main thread from the engine's dispatch, so it must return at once. `answer`
  // is to be called once, from any thread; the engine gives the page its response on the main
  // thread later.
  virtual void resourceRequested(WebRequest request,
                                 std::function<void(ResourceResponse)> answer) = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Starts GTK on the X display `display` (":99"), the shared web process and its settings,
  // drawing at `scale` pixels per point; the environment is not changed. True when it runs;
  // false, with `error` saying why, when it cannot. Call once.
  virtual bool start(const std::string& display, double scale, std::string* error) = 0;
  // GLib's main context, for the main run loop to drive. After a successful start.
  virtual PollSource& pump() = 0;
  // A new page in the shared web process, reporting to `client`, which must outlive it. After
  // a successful start.
  virtual std::unique_ptr<Page> newPage(PageClient& client, Size size) = 0;

  // Hands every later GET of a page's sub-resource whose URL's last path component is one of
  // `names` to `client`, which must outlive the engine; no names hand over none. The request
  // carries the headers the engine sends (Referer, User-Agent). After a successful start.
  virtual void setResourceHook(ResourceClient* client, const std::vector<std::string>& names) = 0;

  // The cookies that every page shares (HTTPCookieStorage.h), each call waiting for the
  // engine's answer for up to `timeoutMs` real milliseconds, turning only the engine's own
  // event loop. After a successful start.
  // Those a request for `url` would send; every cookie when `url` is empty. `answered`, when
  // given, tells an empty answer from none in time.
  virtual std::vector<HTTPCookie> cookies(const std::string& url, int timeoutMs,
                                          bool* answered = nullptr) = 0;
  // Stores or replaces (same name, domain and path) one cookie; false when the engine refused.
  virtual bool addCookie(const HTTPCookie& cookie, int timeoutMs) = 0;
  // Deletes the cookie of that name, domain and path; false when none was deleted.
  virtual bool deleteCookie(const HTTPCookie& cookie, int timeoutMs) = 0;
  // Calls `changed` from inside the engine's dispatch whenever the shared cookies changed (a
  // page or an answer set or deleted one, or a call above did), so that it only posts to the
  // main run loop. Replaces an earlier one. After a successful start.
  virtual void observeCookies(std::function<void()> changed) = 0;
};

// The module's file name, and the function it exports: `Engine* kEntryPoint()`, the one engine.
inline constexpr char kModuleFileName[] = "tidora-webengine.so";
inline constexpr char kEntryPoint[] = "tidora_web_engine";

// Where the module is looked for: beside the running program (a tidora binary with its module),
// else where this build put it (test programs and benchmarks in the build tree).
std::filesystem::path modulePath();

// Opens the module at `path` and answers its engine (not started), or null with `error` saying
// why in one line. The module stays open for the rest of the process.
Engine* openModule(const std::filesystem::path& path, std::string* error = nullptr);

// Opens the module and starts the engine on the first call: a display (ensureDisplay), GTK, the
// GLib pump on the main run loop. True when it runs; false, with `error` saying why, when it
// cannot (the answer of the first call stays).
bool start(std::string* error = nullptr);

// Gives a started engine the registered resource hooks' names and their client
// (WebView::registerResourceHook). Called by start().
void installResourceHooks(Engine& engine);

// The started engine. Only after start() answered true.
Engine& engine();

// The engine when it has been started and runs; null otherwise. Never starts it.
Engine* runningEngine();

// Makes the started `engine`'s cookies and the process's CookieStore one: what the store holds
// goes to the engine now, and from then on each side's changes reach the other
// (HTTPCookieStorage.cpp). Called once, as the engine starts.
void shareCookieStore(Engine& engine);

}  // namespace platform::ui::webengine
