#include "platform/ui/WebView.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <strings.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebEngine.h"

namespace platform::ui {
namespace {

// The engine draws at the screen's scale: its widget has two pixels per point and the page is
// zoomed by the same, so pages lay out in points and screenshots stay sharp.
constexpr double kEngineScale = Renderer::kScreenScale;
// The longest a drawing waits for the engine's picture of the page.
constexpr int kSnapshotTimeoutMs = 5000;
// How far a finger may move before a touch is a drag instead of a tap, in points.
constexpr double kTapSlop = 10;
// After a tap or an allowed navigation the engine's answer (a navigation, a page's start) is
// on its way without anything under way that says so; virtual time waits this long for it.
constexpr guint kSettleMs = 500;

int enginePixels(double points) {
  return std::max(1, static_cast<int>(std::lround(points * kEngineScale)));
}

bool hasScheme(std::string_view url, std::string_view scheme) {
  return url.size() > scheme.size() && url[scheme.size()] == ':' &&
         strncasecmp(url.data(), scheme.data(), scheme.size()) == 0;
}

WebError makeError(std::string domain, int code, std::string description, std::string url) {
  return WebError{std::move(domain), code, std::move(description), std::move(url)};
}

// The engine's errors in the phone's terms (see WebError).
WebError translateError(const GError* error, const char* failingURL) {
  std::string url = failingURL ? failingURL : "";
  std::string message = error->message ? error->message : "";
  if (error->domain == WEBKIT_POLICY_ERROR) {
    return makeError("WebKitErrorDomain", error->code, std::move(message), std::move(url));
  }
  int code = -1;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        code = -999;
        break;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        code = -1002;
        break;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        code = -1100;
        break;
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        code = -1004;
        break;
      default:
        break;
    }
  } else if (error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_CONNECTION_REFUSED ||
        error->code == G_IO_ERROR_HOST_UNREACHABLE ||
        error->code == G_IO_ERROR_NETWORK_UNREACHABLE) {
      code = -1004;
    } else if (error->code == G_IO_ERROR_TIMED_OUT) {
      code = -1001;
    } else if (error->code == G_IO_ERROR_CANCELLED) {
      code = -999;
    } else if (error->code == G_IO_ERROR_NOT_FOUND) {
      code = -1100;
    }
  }
  return makeError("NSURLErrorDomain", code, std::move(message), std::move(url));
}

WebRequest requestFromEngine(WebKitURIRequest* engineRequest) {
  WebRequest request;
  request.url = webkit_uri_request_get_uri(engineRequest);
  if (const char* method = webkit_uri_request_get_http_method(engineRequest)) {
    request.method = method;
  }
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      request.headers.emplace_back(name, value);
    }
  }
  return request;
}

// The result of a script or a snapshot that the engine answers on its own time. Shared with the
// engine's callback, which may come after the caller gave up waiting.
struct ScriptAnswer {
  bool done = false;
  std::string text;
};

struct SnapshotAnswer {
  bool done = false;
  cairo_surface_t* surface = nullptr;
  ~SnapshotAnswer() {
    if (surface) cairo_surface_destroy(surface);
  }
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

// The engine's side of a web view: a page in a GTK offscreen window of its own, and what is
// under way in it. The engine's signals never call the delegate directly: they post to the main
// run loop, so that app code runs only as the loop's work, never inside the engine's dispatch
// (a drawing turns the engine alone, and must not run the app meanwhile).
struct WebView::Page {
  std::weak_ptr<WebView> owner;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // A load was asked for and its first navigation decision has not come yet.
  bool awaitingNavigation = false;
  // Between the page's start and its end (finish or failure).
  bool loading = false;
  bool loadFailed = false;
  int pendingDecisions = 0;
  int pendingWaits = 0;   // scripts and snapshots someone waits for
  guint settleTimer = 0;  // see kSettleMs
  // The request's time limit for the load asked for last, and whether it ran out.
  guint loadTimer = 0;
  bool timedOut = false;
  std::optional<BackgroundActivity> activity;

  ~Page() {
    if (settleTimer) g_source_remove(settleTimer);
    if (loadTimer) g_source_remove(loadTimer);
    if (window) {
      g_signal_handlers_disconnect_by_data(view, this);
      gtk_widget_destroy(window);
    }
    if (view) g_object_unref(view);
  }

  // Holds virtual time still exactly while the engine has work under way for this view.
  void updateActivity() {
    const bool busy = awaitingNavigation || loading || pendingDecisions > 0 || pendingWaits > 0 ||
                      settleTimer != 0;
    if (busy && !activity) activity.emplace();
    if (!busy) activity.reset();
  }

  void settle() {
    if (settleTimer) g_source_remove(settleTimer);
    settleTimer = g_timeout_add(
        kSettleMs,
        [](gpointer data) -> gboolean {
          auto* page = static_cast<Page*>(data);
          page->settleTimer = 0;
          page->updateActivity();
          return G_SOURCE_REMOVE;
        },
        this);
    updateActivity();
  }

  // Stops the load asked for now if it has not finished within `seconds` (0 or less: never).
  void limitLoad(double seconds) {
    if (loadTimer) g_source_remove(loadTimer);
    loadTimer = 0;
    timedOut = false;
    if (seconds <= 0) return;
    loadTimer = g_timeout_add(
        static_cast<guint>(std::ceil(seconds * 1000)),
        [](gpointer data) -> gboolean {
          auto* page = static_cast<Page*>(data);
          page->loadTimer = 0;
          page->timedOut = true;
          if (page->loading) {
            // The engine ends the page with a cancellation, told as the time-out it was.
            webkit_web_view_stop_loading(page->view);
          } else if (page->awaitingNavigation) {
            webkit_web_view_stop_loading(page->view);
            page->awaitingNavigation = false;
            page->updateActivity();
            page->tellDelegate([](WebView& webView, WebViewDelegate& d) {
              d.didFailLoadWithError(webView, makeError("NSURLErrorDomain", -1001,
                                                        "The request timed out.", webView.url()));
            });
          }
          return G_SOURCE_REMOVE;
        },
        this);
  }

  template <typename Call>
  void tellDelegate(Call call) {
    RunLoop::main().post([weakOwner = owner, call = std::move(call)] {
      auto webView = weakOwner.lock();
      if (!webView) return;
      if (auto delegate = webView->delegate()) call(*webView, *delegate);
    });
  }

  void resize(Size size) {
    gtk_widget_set_size_request(GTK_WIDGET(view), enginePixels(size.width),
                                enginePixels(size.height));
    gtk_window_resize(GTK_WINDOW(window), enginePixels(size.width), enginePixels(size.height));
  }

  void sendButton(GdkEventType type, Point point) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
    if (!target) return;
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.x = point.x * kEngineScale;
    event->button.y = point.y * kEngineScale;
    event->button.button = GDK_BUTTON_PRIMARY;
    event->button.time = GDK_CURRENT_TIME;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)));
    if (seat) gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
  }

  // ---- Signals ----

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, Page* page) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const auto navigationType =
        static_cast<WebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
    WebRequest request = requestFromEngine(webkit_navigation_action_get_request(action));
    // A page's own new windows open nowhere: the phone's web view had no second window either.
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    page->awaitingNavigation = false;
    ++page->pendingDecisions;
    page->updateActivity();
    g_object_ref(decision);
    RunLoop::main().post([weakOwner = page->owner, decision, request = std::move(request),
                          navigationType, newWindow] {
      auto webView = weakOwner.lock();
      bool allow = true;
      if (webView) {
        if (auto delegate = webView->delegate()) {
          allow = delegate->shouldStartLoadWithRequest(*webView, request, navigationType);
        }
      }
      if (allow && !newWindow) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      g_object_unref(decision);
      if (!webView || !webView->page_) return;
      Page& page = *webView->page_;
      --page.pendingDecisions;
      if (allow && !newWindow) page.settle();
      page.updateActivity();
    });
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, Page* page) {
    if (event == WEBKIT_LOAD_STARTED) {
      page->awaitingNavigation = false;
      page->loading = true;
      page->loadFailed = false;
      page->updateActivity();
      page->tellDelegate(
          [](WebView& webView, WebViewDelegate& d) { d.webViewDidStartLoad(webView); });
    } else if (event == WEBKIT_LOAD_FINISHED) {
      const bool failed = page->loadFailed;
      page->loading = false;
      if (page->loadTimer) g_source_remove(page->loadTimer);
      page->loadTimer = 0;
      page->updateActivity();
      if (!failed) {
        page->tellDelegate(
            [](WebView& webView, WebViewDelegate& d) { d.webViewDidFinishLoad(webView); });
      }
    }
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* failingURL,
                               GError* error, Page* page) {
    page->loadFailed = true;
    WebError failure = translateError(error, failingURL);
    if (page->timedOut && failure.code == -999) {
      failure.code = -1001;
      failure.description = "The request timed out.";
    }
    page->tellDelegate([error = std::move(failure)](WebView& webView, WebViewDelegate& d) {
      d.didFailLoadWithError(webView, error);
    });
    return TRUE;  // no error page: the phone kept the old page
  }
};

std::shared_ptr<WebView> WebView::create(const Rect& frame) {
  std::shared_ptr<WebView> webView(new WebView(frame));
  if (webView->page_) webView->page_->owner = webView;
  return webView;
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
  page_->view = webengine::newPage();
  webkit_web_view_set_zoom_level(page_->view, kEngineScale);
  page_->window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(page_->window), GTK_WIDGET(page_->view));
  page_->resize(bounds().size);
  g_signal_connect(page_->view, "decide-policy", G_CALLBACK(Page::onDecidePolicy), page_.get());
  g_signal_connect(page_->view, "load-changed", G_CALLBACK(Page::onLoadChanged), page_.get());
  g_signal_connect(page_->view, "load-failed", G_CALLBACK(Page::onLoadFailed), page_.get());
  gtk_widget_show_all(page_->window);
}

WebView::~WebView() = default;

void WebView::failSoon(const WebRequest& request, WebError error) {
  error.failingURL = request.url;
  RunLoop::main().post(
      [weakSelf = std::weak_ptr<WebView>(std::static_pointer_cast<WebView>(shared_from_this())),
       error = std::move(error)] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->didFailLoadWithError(*self, error);
      });
}

void WebView::loadRequest(const WebRequest& request) {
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
  WebKitURIRequest* engineRequest = webkit_uri_request_new(request.url.c_str());
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
    for (const auto& [name, value] : request.headers) {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    if (request.cachePolicy == WebRequestCachePolicy::ReloadIgnoringLocalCacheData) {
      soup_message_headers_replace(headers, "Cache-Control", "no-cache");
      soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
  }
  page_->awaitingNavigation = true;
  page_->updateActivity();
  page_->limitLoad(request.timeoutSeconds);
  webkit_web_view_load_request(page_->view, engineRequest);
  g_object_unref(engineRequest);
}

void WebView::loadHTMLString(std::string_view html, std::string_view baseURL) {
  if (!page_) {
    std::string why;
    engineAvailable(&why);
    failSoon(WebRequest{std::string(baseURL)},
             makeError("NSURLErrorDomain", -1, "no web engine: " + why, {}));
    return;
  }
  const std::string text(html);
  const std::string base = baseURL.empty() ? "about:blank" : std::string(baseURL);
  page_->awaitingNavigation = true;
  page_->updateActivity();
  page_->limitLoad(0);
  webkit_web_view_load_html(page_->view, text.c_str(), base.c_str());
}

std::string WebView::url() const {
  if (!page_) return {};
  const char* uri = webkit_web_view_get_uri(page_->view);
  return uri ? uri : "";
}

bool WebView::isLoading() const {
  return page_ && (page_->loading || page_->awaitingNavigation);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(std::string_view script,
                                                            double timeLimitSeconds) {
  if (!page_) return {};
  // The delegate may let go of this view while the loop turns.
  auto self = shared_from_this();
  auto answer = std::make_shared<ScriptAnswer>();
  GCancellable* cancellable = g_cancellable_new();
  const std::string source(script);
  webkit_web_view_evaluate_javascript(
      page_->view, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr,
      cancellable,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<ScriptAnswer>> held(
            static_cast<std::shared_ptr<ScriptAnswer>*>(data));
        ScriptAnswer& answer = **held;
        answer.done = true;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        if (!value) return;
        if (jsc_value_is_string(value) || jsc_value_is_number(value) ||
            jsc_value_is_boolean(value)) {
          char* text = jsc_value_to_string(value);
          answer.text = text ? text : "";
          g_free(text);
        }
        g_object_unref(value);
      },
      new std::shared_ptr<ScriptAnswer>(answer));
  ++page_->pendingWaits;
  page_->updateActivity();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(std::max(timeLimitSeconds, 0.0));
  const auto finished = [&] {
    return answer->done || std::chrono::steady_clock::now() >= deadline;
  };
  while (!finished()) RunLoop::main().runUntil(finished, std::max(timeLimitSeconds, 0.0));
  // The engine answers a cancelled call too, so its callback always frees what it was given.
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  --page_->pendingWaits;
  page_->updateActivity();
  return answer->done ? answer->text : std::string();
}

void WebView::draw(RenderContext& context) {
  if (!page_) return;
  const Rect box = bounds();
  GtkWidget* widget = GTK_WIDGET(page_->view);
  const int width = enginePixels(box.size.width);
  const int height = enginePixels(box.size.height);
  // A new size reaches the widget on the engine's next layout pass.
  webengine::turnEngineUntil(
      [&] {
        return gtk_widget_get_allocated_width(widget) == width &&
               gtk_widget_get_allocated_height(widget) == height;
      },
      kSnapshotTimeoutMs);
  auto answer = std::make_shared<SnapshotAnswer>();
  GCancellable* cancellable = g_cancellable_new();
  webkit_web_view_get_snapshot(
      page_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<SnapshotAnswer>> held(
            static_cast<std::shared_ptr<SnapshotAnswer>*>(data));
        (*held)->done = true;
        (*held)->surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
      },
      new std::shared_ptr<SnapshotAnswer>(answer));
  webengine::turnEngineUntil([&] { return answer->done; }, kSnapshotTimeoutMs);
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  if (!answer->surface) return;
  const int surfaceWidth = cairo_image_surface_get_width(answer->surface);
  const int surfaceHeight = cairo_image_surface_get_height(answer->surface);
  if (surfaceWidth <= 0 || surfaceHeight <= 0) return;
  cairo_t* cr = context.cairo();
  cairo_save(cr);
  cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
  cairo_clip(cr);
  cairo_translate(cr, box.origin.x, box.origin.y);
  cairo_scale(cr, box.size.width / surfaceWidth, box.size.height / surfaceHeight);
  cairo_set_source_surface(cr, answer->surface, 0, 0);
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
  if (page_) page_->resize(bounds().size);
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
    const std::string scroll = "window.scrollBy(" + std::to_string(touchLast_.x - now.x) + "," +
                               std::to_string(touchLast_.y - now.y) + ")";
    webkit_web_view_evaluate_javascript(page_->view, scroll.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  touchLast_ = now;
}

void WebView::touchesEnded(const TouchSet& touches, const Event& event) {
  if (touches.empty() || !page_ || touchIsDrag_) return;
  // A tap reaches the page as a click where the finger lifted.
  const Point at = touches.front()->locationInView(this);
  const Point inPage{at.x - bounds().origin.x, at.y - bounds().origin.y};
  page_->sendButton(GDK_BUTTON_PRESS, inPage);
  page_->sendButton(GDK_BUTTON_RELEASE, inPage);
  page_->settle();
}

void WebView::touchesCancelled(const TouchSet& touches, const Event& event) {
  touchIsDrag_ = true;
}

}  // namespace platform::ui
