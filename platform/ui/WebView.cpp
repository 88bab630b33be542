#include "platform/ui/WebView.h"

#include <cairo.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebEngine.h"

namespace platform::ui {
namespace {

// The longest a drawing waits for the engine's picture of the page: a loaded machine's web
// process may take seconds to paint, and a drawing without its picture shows nothing.
constexpr int kSnapshotTimeoutMs = 30000;
// How far a finger may move before a touch is a drag instead of a tap, in points.
constexpr double kTapSlop = 10;

bool hasScheme(std::string_view url, std::string_view scheme) {
  return url.size() > scheme.size() && url[scheme.size()] == ':' &&
         strncasecmp(url.data(), scheme.data(), scheme.size()) == 0;
}

WebError makeError(std::string domain, int code, std::string description, std::string url) {
  return WebError{std::move(domain), code, std::move(description), std::move(url)};
}

// Keeps the page's focused field and its labels in the top `height` CSS pixels (one a point), with
// a little room under it, now and after the page's next resize. The field taken is the one
// focused now: a later resize does nothing once another has the focus.
std::string revealScript(double height) {
  return "(function (room) {"
         "  var field = document.activeElement;"
         "  if (!field || !field.matches('input, textarea, select, [contenteditable]')) return;"
         "  function reveal() {"
         "    if (document.activeElement !== field) return;"
         "    var box = field.getBoundingClientRect();"
         "    var top = box.top, bottom = box.bottom;"
         "    var labels = field.labels || [];"
         "    for (var i = 0; i < labels.length; ++i) {"
         "      var named = labels[i].getBoundingClientRect();"
         "      if (named.height <= 0) continue;"
         "      top = Math.min(top, named.top);"
         "      bottom = Math.max(bottom, named.bottom);"
         "    }"
         "    var shown = Math.min(room, window.innerHeight) - 6;"
         "    if (bottom > shown) window.scrollBy(0, Math.min(bottom - shown, top));"
         "    else if (top < 0) window.scrollBy(0, top);"
         "  }"
         "  reveal();"
         "  window.addEventListener('resize', reveal, {once: true});"
         "})(" +
         std::to_string(height) + ")";
}

// The result of a script that the engine answers on its own time. Shared with the engine's
// callback, which may come after the caller gave up waiting.
struct ScriptAnswer {
  bool done = false;
  std::string text;
};

}  // namespace

std::string WebRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return {};
}

// The web view's side of its page in the engine: it hears the engine's events and passes them
// to the delegate as work of the main run loop, and holds virtual time still while the engine
// or a caller waiting for it has work under way.
struct WebView::Page : webengine::PageClient {
  std::weak_ptr<WebView> owner;
  int pendingWaits = 0;  // scripts someone waits for
  std::optional<BackgroundActivity> activity;
  ObserverToken keyboardObserver;
  // Last, so that it goes first: it reports to this object until then.
  std::unique_ptr<webengine::Page> engine;

  void updateActivity() {
    const bool busy = engine->isBusy() || pendingWaits > 0;
    // The engine's work ends by its own limits (a load's, a script's), and a loaded machine may
    // keep it going longer than a stuck thread is waited for.
    if (busy && !activity) activity.emplace(BackgroundActivity::Limit::Own);
    if (!busy) activity.reset();
  }

  template <typename Call>
  void tellDelegate(Call call) {
    RunLoop::main().post([weakOwner = owner, call = std::move(call)] {
      auto webView = weakOwner.lock();
      if (!webView) return;
      if (auto delegate = webView->delegate()) call(*webView, *delegate);
    });
  }

  // ---- webengine::PageClient ----

  void decidePolicy(WebRequest request, WebViewNavigationType type,
                    std::function<void(bool)> answer) override {
    RunLoop::main().post(
        [weakOwner = owner, request = std::move(request), type, answer = std::move(answer)] {
          bool allow = true;
          if (auto webView = weakOwner.lock()) {
            if (auto delegate = webView->delegate()) {
              allow = delegate->shouldStartLoadWithRequest(*webView, request, type);
            }
          }
          answer(allow);
        });
  }
  void loadStarted() override {
    RunLoop::main().post([weakOwner = owner] {
      auto webView = weakOwner.lock();
      if (!webView) return;
      webView->lastLoadError_.reset();
      if (auto delegate = webView->delegate()) delegate->webViewDidStartLoad(*webView);
    });
  }
  void loadFinished() override {
    tellDelegate([](WebView& webView, WebViewDelegate& d) { d.webViewDidFinishLoad(webView); });
  }
  void loadFailed(WebError error) override {
    RunLoop::main().post([weakOwner = owner, error = std::move(error)] {
      if (auto webView = weakOwner.lock()) webView->tellLoadFailed(error);
    });
  }
  void busyChanged() override {
    if (engine) updateActivity();
  }
};

std::shared_ptr<WebView> WebView::create(const Rect& frame) {
  std::shared_ptr<WebView> webView(new WebView(frame));
  webView->attachPage();
  return webView;
}

void WebView::attachPage() {
  if (!page_) return;
  page_->owner = std::static_pointer_cast<WebView>(shared_from_this());
  page_->keyboardObserver = NotificationCenter::defaultCenter().addObserver(
      kKeyboardWillShowNotification, nullptr,
      [weakOwner = page_->owner](const Notification& notification) {
        const auto webView = weakOwner.lock();
        const std::optional<Rect> keyboard = keyboardFrameEnd(notification.userInfo);
        if (!webView || !keyboard || !webView->window()) return;
        // The keyboard lies along the interface's bottom edge: in the view's own coordinates,
        // below the line where it starts.
        const Rect bounds = webView->bounds();
        const Rect covered = webView->convertRectFromView(*keyboard, nullptr);
        if (!covered.intersects(bounds)) return;
        webView->revealFocusedField(
            std::clamp(covered.minY() - bounds.minY(), 0.0, bounds.height()));
      });
}

void WebView::revealFocusedField(double height) {
  if (page_) page_->engine->runScript(revealScript(height), {});
}

bool WebView::engineAvailable(std::string* error) {
  return webengine::start(error);
}

WebView::WebView(const Rect& frame) : View(frame) {
  scrollView_ = std::make_shared<ScrollView>(Rect{{0, 0}, frame.size});
  scrollView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  addSubview(scrollView_);
  if (!webengine::start()) return;
  page_ = std::make_unique<Page>();
  page_->engine = webengine::engine().newPage(*page_, bounds().size);
  page_->engine->setMediaRequiresUserAction(mediaPlaybackRequiresUserAction_);
}

WebView::~WebView() = default;

void WebView::failSoon(const WebRequest& request, WebError error) {
  error.failingURL = request.url;
  RunLoop::main().post(
      [weakSelf = std::weak_ptr<WebView>(std::static_pointer_cast<WebView>(shared_from_this())),
       error = std::move(error)] {
        if (auto self = weakSelf.lock()) self->tellLoadFailed(error);
      });
}

void WebView::tellLoadFailed(const WebError& error) {
  lastLoadError_ = error;
  if (auto delegate = this->delegate()) delegate->didFailLoadWithError(*this, error);
}

void WebView::loadRequest(const WebRequest& request) {
  lastLoadError_.reset();
  if (!page_) {
    std::string why;
    engineAvailable(&why);
    failSoon(request, makeError("NSURLErrorDomain", -1, "no web engine: " + why, {}));
    return;
  }
  if (!hasScheme(request.url, "http") && !hasScheme(request.url, "https") &&
      !hasScheme(request.url, "file")) {
    failSoon(request, makeError("NSURLErrorDomain", -1002, "unsupported URL", {}));
    return;
  }
  page_->engine->load(request);
}

void WebView::loadHTMLString(std::string_view html, std::string_view baseURL) {
  lastLoadError_.reset();
  if (!page_) {
    std::string why;
    engineAvailable(&why);
    WebRequest request;
    request.url = baseURL;
    failSoon(request, makeError("NSURLErrorDomain", -1, "no web engine: " + why, {}));
    return;
  }
  page_->engine->loadHTML(std::string(html),
                          baseURL.empty() ? "about:blank" : std::string(baseURL));
}

std::string WebView::url() const {
  return page_ ? page_->engine->url() : std::string();
}

int WebView::statusCode() const {
  return page_ ? page_->engine->statusCode() : 0;
}

bool WebView::isLoading() const {
  return page_ && page_->engine->isLoading();
}

bool WebView::hasWorkUnderWay() const {
  return page_ && (page_->engine->isBusy() || page_->pendingWaits > 0);
}

void WebView::stopLoading() {
  if (page_) page_->engine->stopLoading();
}

bool WebView::canGoBack() const {
  return page_ && page_->engine->canGoBack();
}

bool WebView::canGoForward() const {
  return page_ && page_->engine->canGoForward();
}

void WebView::goBack() {
  if (page_) page_->engine->goBack();
}

void WebView::goForward() {
  if (page_) page_->engine->goForward();
}

void WebView::reload() {
  if (page_) page_->engine->reload();
}

void WebView::setScalesPageToFit(bool scalesPageToFit) {
  scalesPageToFit_ = scalesPageToFit;
  if (page_) page_->engine->setScalesToFit(scalesPageToFit);
}

void WebView::setMediaPlaybackRequiresUserAction(bool required) {
  mediaPlaybackRequiresUserAction_ = required;
  if (page_) page_->engine->setMediaRequiresUserAction(required);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(std::string_view script,
                                                            double timeLimitSeconds) {
  if (!page_) return {};
  // The delegate may let go of this view while the loop turns.
  auto self = shared_from_this();
  auto answer = std::make_shared<ScriptAnswer>();
  const std::function<void()> cancel =
      page_->engine->runScript(std::string(script), [answer](std::string text) {
        answer->done = true;
        answer->text = std::move(text);
      });
  ++page_->pendingWaits;
  page_->updateActivity();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(std::max(timeLimitSeconds, 0.0));
  const auto finished = [&] {
    return answer->done || std::chrono::steady_clock::now() >= deadline;
  };
  while (!finished()) RunLoop::main().runUntil(finished, std::max(timeLimitSeconds, 0.0));
  cancel();
  --page_->pendingWaits;
  page_->updateActivity();
  return answer->done ? answer->text : std::string();
}

void WebView::draw(RenderContext& context) {
  if (!page_) return;
  // Opacity is the view's plain property; the page learns of it when it is drawn.
  page_->engine->setTransparent(!isOpaque());
  cairo_surface_t* surface = page_->engine->snapshot(kSnapshotTimeoutMs);
  if (!surface) return;
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> held(
      surface, cairo_surface_destroy);
  const int surfaceWidth = cairo_image_surface_get_width(surface);
  const int surfaceHeight = cairo_image_surface_get_height(surface);
  if (surfaceWidth <= 0 || surfaceHeight <= 0) return;
  const Rect box = bounds();
  cairo_t* cr = context.cairo();
  cairo_save(cr);
  cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
  cairo_clip(cr);
  cairo_translate(cr, box.origin.x, box.origin.y);
  cairo_scale(cr, box.size.width / surfaceWidth, box.size.height / surfaceHeight);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::shared_ptr<View> WebView::hitTest(Point point, const Event* event) {
  auto hit = View::hitTest(point, event);
  // The scroll view stands for the page: touches on it are the page's.
  if (hit == scrollView_) return shared_from_this();
  return hit;
}

void WebView::boundsSizeDidChange(Size oldSize) {
  if (page_) page_->engine->resize(bounds().size);
}

void WebView::touchesBegan(const TouchSet& touches, const Event& event) {
  if (touches.empty()) return;
  touchStart_ = touchLast_ = touches.front()->locationInView(this);
  touchIsDrag_ = false;
}

void WebView::touchesMoved(const TouchSet& touches, const Event& event) {
  if (touches.empty()) return;
  const Point now = touches.front()->locationInView(this);
  if (std::hypot(now.x - touchStart_.x, now.y - touchStart_.y) > kTapSlop) touchIsDrag_ = true;
  if (touchIsDrag_ && page_ && scrollView_->isScrollEnabled()) {
    // The content follows the finger: dragging up scrolls down.
    page_->engine->runScript("window.scrollBy(" + std::to_string(touchLast_.x - now.x) + "," +
                                 std::to_string(touchLast_.y - now.y) + ")",
                             {});
  }
  touchLast_ = now;
}

void WebView::touchesEnded(const TouchSet& touches, const Event& event) {
  if (touches.empty() || !page_ || touchIsDrag_) return;
  // A tap reaches the page as a click where the finger lifted.
  const Point at = touches.front()->locationInView(this);
  page_->engine->click(Point{at.x - bounds().origin.x, at.y - bounds().origin.y});
}

void WebView::touchesCancelled(const TouchSet& touches, const Event& event) {
  touchIsDrag_ = true;
}

}  // namespace platform::ui
