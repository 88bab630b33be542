#include "platform/ui/webkit/WebKitPage.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <strings.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::ui::webkit {
namespace {

// After a tap or an allowed navigation the engine's answer (a navigation, a page's start) is
// on its way without anything under way that says so; virtual time waits this long for it.
constexpr guint kSettleMs = 500;
// A load the app asked for surely starts once allowed, but a loaded machine's web process can
// take seconds to say so: virtual time waits for the start, up to this long.
constexpr guint kOwnLoadStartMs = 10000;
// The longest a script or a click waits for the page to take the size asked for last; a loaded
// machine's web process may take seconds.
constexpr int kSizeTimeoutMs = 30000;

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

// The ports the engine keeps every load away from, whatever listens there, as web browsers do:
// those of services a page's request could be made to speak to (mail, remote shells, X11, ...).
constexpr int kRestrictedPorts[] = {
    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,
    42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,
    111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,  427,
    465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,  563,
    587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045, 5060,
    5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6697, 10080};

// The engine refuses some addresses, a restricted port's or one it will not reach, not with a
// failure but by putting an empty page in place of the one asked for. Why, when the load that
// started at `started` committed `committed` so; nullopt when it is the page asked for, or when
// an empty page is what was asked for (no http or https address).
std::optional<WebError> refusedLoad(const std::string& started, const char* committed) {
  if (committed == nullptr || std::string_view(committed) != "about:blank") return std::nullopt;
  GUri* uri = g_uri_parse(started.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const std::string scheme = g_uri_get_scheme(uri);
  const int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (std::find(std::begin(kRestrictedPorts), std::end(kRestrictedPorts), port) !=
      std::end(kRestrictedPorts)) {
    return makeError("WebKitErrorDomain", 103,
                     "the web engine refuses to connect to port " + std::to_string(port) +
                         ", which it keeps every page away from",
                     started);
  }
  return makeError("WebKitErrorDomain", 101, "the web engine refuses to load this address",
                   started);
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

// The snapshot that the engine answers on its own time. Shared with the engine's callback,
// which may come after the caller gave up waiting.
struct SnapshotAnswer {
  bool done = false;
  cairo_surface_t* surface = nullptr;
  ~SnapshotAnswer() {
    if (surface) cairo_surface_destroy(surface);
  }
};

using ScriptAnswered = std::function<void(std::string)>;

// A new settings object with every setting of `from` that can still be set.
WebKitSettings* copySettings(WebKitSettings* from) {
  WebKitSettings* to = webkit_settings_new();
  guint count = 0;
  GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(from), &count);
  for (guint i = 0; i < count; ++i) {
    const GParamFlags flags = specs[i]->flags;
    if (!(flags & G_PARAM_READABLE) || !(flags & G_PARAM_WRITABLE) ||
        (flags & (G_PARAM_CONSTRUCT_ONLY | G_PARAM_DEPRECATED))) {
      continue;
    }
    GValue value = G_VALUE_INIT;
    g_value_init(&value, specs[i]->value_type);
    g_object_get_property(G_OBJECT(from), specs[i]->name, &value);
    g_object_set_property(G_OBJECT(to), specs[i]->name, &value);
    g_value_unset(&value);
  }
  g_free(specs);
  return to;
}

}  // namespace

// The pages' loads start one at a time. Pages share one web process, and when two of them have
// a load of their own let go on in it at once, a loaded machine's engine may end that process
// without a word and start each page anew in one of its own: a navigation it had let go on then
// never starts, nor fails, and a page loaded meanwhile comes back blank. A page's load waits here
// until the load before it has started (or ended, or gone).
namespace {

struct StartLine {
  WebKitPage* starting = nullptr;
  std::deque<WebKitPage*> waiting;
  guint next = 0;   // the idle call that starts the first waiting load
  guint limit = 0;  // lets the waiting loads go on if the starting one never starts
};

StartLine& startLine() {
  static auto* const line = new StartLine;
  return *line;
}

}  // namespace

// One blocking iteration of GLib's main context, woken by a timer of `timeoutMs` at the latest.
static void turnEngineOnce(int timeoutMs) {
  bool fired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(timeoutMs > 0 ? timeoutMs : 0),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  g_main_context_iteration(nullptr, TRUE);
  if (!fired) g_source_remove(timer);
}

bool turnEngineUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    turnEngineOnce(static_cast<int>(left.count()));
  }
  return true;
}

// The engine's signals never reach the app directly: the client posts to the main run loop, so
// that app code runs only as the loop's work, never inside the engine's dispatch (a drawing
// turns the engine alone, and must not run the app meanwhile).
struct WebKitPage::Signals {
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, WebKitPage* page) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      noteAnswerWithoutPage(WEBKIT_RESPONSE_POLICY_DECISION(decision), page);
      return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const auto navigationType =
        static_cast<WebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
    WebRequest request = requestFromEngine(webkit_navigation_action_get_request(action));
    // The engine adds its User-Agent only as the request goes out; the delegate sees the
    // request as the server will.
    const bool hasAgent =
        std::any_of(request.headers.begin(), request.headers.end(),
                    [](const auto& h) { return strcasecmp(h.first.c_str(), "User-Agent") == 0; });
    if (!hasAgent) {
      const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(page->view_));
      if (agent) request.headers.emplace_back("User-Agent", agent);
    }
    // A page's own new windows open nowhere: the phone's web view had no second window either.
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool ownLoad = page->awaitingNavigation_ && !newWindow;
    page->awaitingNavigation_ = false;
    if (ownLoad) page->ownLoadStarting_ = true;
    ++page->pendingDecisions_;
    page->client_.busyChanged();
    g_object_ref(decision);
    page->client_.decidePolicy(
        std::move(request), navigationType,
        [page, alive = std::weak_ptr<bool>(page->alive_), decision, newWindow,
         ownLoad](bool allow) {
          const bool use = allow && !newWindow;
          if (use) {
            webkit_policy_decision_use(decision);
          } else {
            webkit_policy_decision_ignore(decision);
          }
          g_object_unref(decision);
          if (alive.expired()) return;
          if (!use) page->stopWhenStarted_ = false;
          if (!use && ownLoad) {
            page->ownLoadStarting_ = false;
            page->endStart();
          }
          --page->pendingDecisions_;
          if (use) page->settle(ownLoad ? kOwnLoadStartMs : kSettleMs);
          page->client_.busyChanged();
        });
    return TRUE;
  }

  // An answer without content is no page: the engine interrupts its load, and the failure then
  // says what the server answered rather than only that the load was interrupted.
  static void noteAnswerWithoutPage(WebKitResponsePolicyDecision* decision, WebKitPage* page) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status != 204 && status != 205) return;
    const char* uri = webkit_uri_response_get_uri(response);
    page->noPageStatus_ = static_cast<int>(status);
    page->noPageAddress_ = uri ? uri : "";
  }

  static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitPage* page) {
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
      const char* uri = webkit_web_view_get_uri(view);
      page->loadAddress_ = uri ? uri : "";
    }
    if (event == WEBKIT_LOAD_STARTED) {
      page->noPageStatus_ = 0;
      page->endStart();
      page->awaitingNavigation_ = false;
      page->ownLoadStarting_ = false;
      page->loading_ = true;
      page->loadFailed_ = false;
      page->refusal_.reset();
      page->fitting_ = false;
      ++page->loadSerial_;
      // The load holds virtual time from here itself.
      page->endSettling();
      // Each page is measured for its fit at the engine's own scale.
      if (page->scalesToFit_) webkit_web_view_set_zoom_level(page->view_, page->scale_);
      page->client_.busyChanged();
      page->client_.loadStarted();
      if (page->stopWhenStarted_) {
        // The time limit passed while the navigation was being decided or handed to the
        // engine: the load that now starts is already late, and ends as timed out.
        page->stopWhenStarted_ = false;
        page->timedOut_ = true;
        webkit_web_view_stop_loading(page->view_);
      }
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      // The empty page put in place of a refused one still finishes: the load fails then.
      page->refusal_ = refusedLoad(page->loadAddress_, webkit_web_view_get_uri(view));
    } else if (event == WEBKIT_LOAD_FINISHED) {
      std::optional<WebError> refused = std::exchange(page->refusal_, std::nullopt);
      const bool failed = page->loadFailed_ || refused;
      page->loading_ = false;
      if (page->loadTimer_) g_source_remove(page->loadTimer_);
      page->loadTimer_ = 0;
      if (!failed && page->scalesToFit_) return page->fitThenFinish();
      page->client_.busyChanged();
      if (refused && !page->loadFailed_) {
        page->client_.loadFailed(std::move(*refused));
      } else if (!failed) {
        page->client_.loadFinished();
      }
    }
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char* failingURL, GError* error,
                             WebKitPage* page) {
    page->loadFailed_ = true;
    // A load that failed before it started starts no more.
    page->ownLoadStarting_ = false;
    page->endStart();
    page->endSettling();
    page->client_.busyChanged();
    WebError failure = translateError(error, failingURL);
    const int noPageStatus = std::exchange(page->noPageStatus_, 0);
    if (noPageStatus != 0 && failure.domain == "WebKitErrorDomain" &&
        failure.code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
      failure.answerStatus = noPageStatus;
      if (failure.failingURL.empty()) failure.failingURL = page->noPageAddress_;
    }
    if (page->timedOut_ && failure.code == -999) {
      failure.code = -1001;
      failure.description = "The request timed out.";
    }
    page->client_.loadFailed(std::move(failure));
    return TRUE;  // no error page: the phone kept the old page
  }

  // The page's web process ended (it crashed, or went past the engine's memory limit): what it
  // had under way ends with it, and the engine reports no end of that load itself. It fails, so
  // that no one waits for it for ever; the next load starts a new process.
  static void processEnded(WebKitWebView*, WebKitWebProcessTerminationReason, WebKitPage* page) {
    const bool underWay = page->awaitingNavigation_ || page->ownLoadStarting_ ||
                          page->stopWhenStarted_ || page->loading_ || page->fitting_;
    page->awaitingNavigation_ = false;
    page->ownLoadStarting_ = false;
    page->endStart();
    page->stopWhenStarted_ = false;
    page->loading_ = false;
    page->fitting_ = false;
    page->timedOut_ = false;
    if (page->loadTimer_) g_source_remove(page->loadTimer_);
    page->loadTimer_ = 0;
    page->endSettling();
    page->client_.busyChanged();
    if (underWay) {
      page->client_.loadFailed(
          makeError("NSURLErrorDomain", -1005, "The page's web process ended.", page->url()));
    }
  }
};

WebKitPage::WebKitPage(webengine::PageClient& client, WebKitWebView* anchor, double scale,
                       Size size)
    : client_(client), scale_(scale) {
  // A page's own settings (media) must not change its neighbours': it starts from a copy of
  // the shared ones.
  WebKitSettings* settings = copySettings(webkit_web_view_get_settings(anchor));
  auto* page =
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor, "settings", settings, nullptr);
  g_object_unref(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(page));
  webkit_web_view_set_zoom_level(view_, scale_);
  window_ = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  resize(size);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::processEnded), this);
  gtk_widget_show_all(window_);
}

WebKitPage::~WebKitPage() {
  endStart();
  if (settleTimer_) g_source_remove(settleTimer_);
  if (loadTimer_) g_source_remove(loadTimer_);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(window_);
  g_object_unref(view_);
}

int WebKitPage::pixels(double points) const {
  return std::max(1, static_cast<int>(std::lround(points * scale_)));
}

bool WebKitPage::isBusy() const {
  return awaitingNavigation_ || loading_ || fitting_ || pendingDecisions_ > 0 ||
         pendingEchoes_ > 0 || settleTimer_ != 0;
}

bool WebKitPage::canGoBack() const {
  return webkit_web_view_can_go_back(view_);
}

bool WebKitPage::canGoForward() const {
  return webkit_web_view_can_go_forward(view_);
}

// The engine asks for the navigation on its own time, with nothing under way that says so
// until then: a script's answer after it, then settling, holds virtual time for it.
void WebKitPage::goBack() {
  if (!canGoBack()) return;
  webkit_web_view_go_back(view_);
  awaitEchoes(1);
}

void WebKitPage::goForward() {
  if (!canGoForward()) return;
  webkit_web_view_go_forward(view_);
  awaitEchoes(1);
}

void WebKitPage::reload() {
  if (url().empty()) return;
  limitLoad(0);
  webkit_web_view_reload(view_);
  awaitEchoes(1);
}

void WebKitPage::setTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  const GdkRGBA background{1, 1, 1, transparent ? 0.0 : 1.0};
  webkit_web_view_set_background_color(view_, &background);
}

void WebKitPage::setScalesToFit(bool scalesToFit) {
  scalesToFit_ = scalesToFit;
  if (!scalesToFit) webkit_web_view_set_zoom_level(view_, scale_);
}

void WebKitPage::setMediaRequiresUserAction(bool required) {
  webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(view_),
                                                           required);
}

void WebKitPage::fitThenFinish() {
  fitting_ = true;
  client_.busyChanged();
  sendScript(
      "Math.max(document.documentElement.scrollWidth, document.body ? "
      "document.body.scrollWidth : 0)",
      [this, alive = std::weak_ptr<bool>(alive_), serial = loadSerial_](std::string text) {
        if (alive.expired() || serial != loadSerial_ || !fitting_) return;
        fitting_ = false;
        int width = 0;
        int height = 0;
        gtk_widget_get_size_request(GTK_WIDGET(view_), &width, &height);
        const double content = std::strtod(text.c_str(), nullptr);
        // The content is measured in the page's units at the engine's scale.
        if (content > 0 && width / scale_ < content) {
          webkit_web_view_set_zoom_level(view_, width / content);
        }
        client_.busyChanged();
        client_.loadFinished();
      });
}

void WebKitPage::settle(unsigned milliseconds) {
  if (settleTimer_) g_source_remove(settleTimer_);
  settleTimer_ = g_timeout_add(
      milliseconds,
      [](gpointer data) -> gboolean {
        auto* page = static_cast<WebKitPage*>(data);
        page->settleTimer_ = 0;
        // A load allowed that long ago that has not started will not.
        if (page->ownLoadStarting_) page->endStart();
        page->ownLoadStarting_ = false;
        page->client_.busyChanged();
        return G_SOURCE_REMOVE;
      },
      this);
  client_.busyChanged();
}

void WebKitPage::endSettling() {
  if (settleTimer_) g_source_remove(settleTimer_);
  settleTimer_ = 0;
}

void WebKitPage::limitLoad(double seconds) {
  if (loadTimer_) g_source_remove(loadTimer_);
  loadTimer_ = 0;
  timedOut_ = false;
  stopWhenStarted_ = false;
  if (seconds <= 0) return;
  loadTimer_ = g_timeout_add(
      static_cast<guint>(std::ceil(seconds * 1000)),
      [](gpointer data) -> gboolean {
        auto* page = static_cast<WebKitPage*>(data);
        page->loadTimer_ = 0;
        page->timedOut_ = true;
        if (page->loading_) {
          // The engine ends the page with a cancellation, told as the time-out it was.
          webkit_web_view_stop_loading(page->view_);
        } else if (page->awaitingNavigation_) {
          page->endStart();
          webkit_web_view_stop_loading(page->view_);
          page->awaitingNavigation_ = false;
          page->client_.busyChanged();
          page->client_.loadFailed(
              makeError("NSURLErrorDomain", -1001, "The request timed out.", page->url()));
        } else {
          // Decided but not started yet (a busy machine can take longer than the limit).
          page->stopWhenStarted_ = true;
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebKitPage::load(const WebRequest& request) {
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
  awaitingNavigation_ = true;
  client_.busyChanged();
  limitLoad(request.timeoutSeconds);
  // Held by the start, which may be dropped unrun.
  const std::shared_ptr<WebKitURIRequest> held(engineRequest, g_object_unref);
  beginStart([this, held] { webkit_web_view_load_request(view_, held.get()); });
}

void WebKitPage::loadHTML(const std::string& html, const std::string& baseURL) {
  awaitingNavigation_ = true;
  client_.busyChanged();
  limitLoad(0);
  beginStart(
      [this, html, baseURL] { webkit_web_view_load_html(view_, html.c_str(), baseURL.c_str()); });
}

void WebKitPage::beginStart(std::function<void()> start) {
  StartLine& line = startLine();
  endStart();  // a new load of this page replaces the one it had waiting
  if (!line.starting) {
    holdLine();
    start();
    return;
  }
  queuedStart_ = std::move(start);
  line.waiting.push_back(this);
}

void WebKitPage::holdLine() {
  StartLine& line = startLine();
  line.starting = this;
  if (line.limit) g_source_remove(line.limit);
  // A load the engine dropped before it was even decided would hold every other page's for
  // good; past the time a loaded machine takes to start one, the others go on.
  line.limit = g_timeout_add(
      kOwnLoadStartMs,
      [](gpointer) -> gboolean {
        StartLine& line = startLine();
        line.limit = 0;
        if (line.starting) line.starting->endStart();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void WebKitPage::endStart() {
  StartLine& line = startLine();
  if (queuedStart_) {
    // Dropped before it started: the engine never heard of it.
    queuedStart_ = nullptr;
    std::erase(line.waiting, this);
  }
  if (line.starting != this) return;
  line.starting = nullptr;
  if (line.limit) g_source_remove(line.limit);
  line.limit = 0;
  if (line.waiting.empty() || line.next) return;
  // Started on the engine's next turn, not inside the signal that ended the start before it.
  line.next = g_idle_add(
      [](gpointer) -> gboolean {
        StartLine& line = startLine();
        line.next = 0;
        if (line.starting || line.waiting.empty()) return G_SOURCE_REMOVE;
        WebKitPage* page = line.waiting.front();
        line.waiting.pop_front();
        page->holdLine();
        const std::function<void()> start = std::move(page->queuedStart_);
        page->queuedStart_ = nullptr;
        start();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void WebKitPage::stopLoading() {
  if (loadTimer_) g_source_remove(loadTimer_);
  loadTimer_ = 0;
  timedOut_ = false;
  stopWhenStarted_ = false;
  // A load whose navigation was not decided yet never starts: nothing reports its end.
  awaitingNavigation_ = false;
  ownLoadStarting_ = false;
  endStart();
  endSettling();
  webkit_web_view_stop_loading(view_);
  client_.busyChanged();
}

std::string WebKitPage::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

int WebKitPage::statusCode() const {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

void WebKitPage::resize(Size size) {
  gtk_widget_set_size_request(GTK_WIDGET(view_), pixels(size.width), pixels(size.height));
  gtk_window_resize(GTK_WINDOW(window_), pixels(size.width), pixels(size.height));
  sizeUnseen_ = true;
}

void WebKitPage::awaitSize() {
  if (!sizeUnseen_ || url().empty()) return;
  sizeUnseen_ = false;
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(view_), &width, &height);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kSizeTimeoutMs);
  const auto left = [&] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                deadline - std::chrono::steady_clock::now())
                                .count());
  };
  while (left() > 0) {
    auto answer = std::make_shared<std::optional<std::string>>();
    sendScript("window.innerWidth + ',' + window.innerHeight",
               [answer](std::string text) { *answer = std::move(text); });
    if (!turnEngineUntil([&] { return answer->has_value(); }, left())) return;
    // The page's size in its own units, zoomed as the engine draws it (its scale, or the zoom
    // that fits a wide page), against the window's pixels.
    double pageWidth = 0;
    double pageHeight = 0;
    if (std::sscanf((*answer)->c_str(), "%lf,%lf", &pageWidth, &pageHeight) != 2) return;
    const double zoom = webkit_web_view_get_zoom_level(view_);
    if (std::abs(pageWidth * zoom - width) <= zoom + 1 &&
        std::abs(pageHeight * zoom - height) <= zoom + 1) {
      return;
    }
    turnEngineOnce(std::min(left(), 10));
  }
}

std::function<void()> WebKitPage::runScript(const std::string& script, ScriptAnswered answered) {
  awaitSize();
  return sendScript(script, std::move(answered));
}

std::function<void()> WebKitPage::sendScript(const std::string& script, ScriptAnswered answered) {
  if (!answered) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return [] {};
  }
  std::shared_ptr<GCancellable> cancellable(g_cancellable_new(), g_object_unref);
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
      cancellable.get(),
      [](GObject* object, GAsyncResult* result, gpointer data) {
        // The engine answers a cancelled call too, so this always frees what it was given.
        const std::unique_ptr<ScriptAnswered> answered(static_cast<ScriptAnswered*>(data));
        std::string text;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        if (value) {
          if (jsc_value_is_string(value) || jsc_value_is_number(value) ||
              jsc_value_is_boolean(value)) {
            char* chars = jsc_value_to_string(value);
            text = chars ? chars : "";
            g_free(chars);
          }
          g_object_unref(value);
        }
        (*answered)(std::move(text));
      },
      new ScriptAnswered(std::move(answered)));
  return [cancellable] { g_cancellable_cancel(cancellable.get()); };
}

cairo_surface_t* WebKitPage::snapshot(int timeoutMs) {
  GtkWidget* widget = GTK_WIDGET(view_);
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(widget, &width, &height);
  // A new size reaches the widget on the engine's next layout pass.
  turnEngineUntil(
      [&] {
        return gtk_widget_get_allocated_width(widget) == width &&
               gtk_widget_get_allocated_height(widget) == height;
      },
      timeoutMs);
  auto answer = std::make_shared<SnapshotAnswer>();
  GCancellable* cancellable = g_cancellable_new();
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
      transparent_ ? WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND : WEBKIT_SNAPSHOT_OPTIONS_NONE,
      cancellable,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<SnapshotAnswer>> held(
            static_cast<std::shared_ptr<SnapshotAnswer>*>(data));
        (*held)->done = true;
        (*held)->surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
      },
      new std::shared_ptr<SnapshotAnswer>(answer));
  turnEngineUntil([&] { return answer->done; }, timeoutMs);
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  return std::exchange(answer->surface, nullptr);
}

void WebKitPage::sendButton(bool press, Point point) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!target) return;
  const GdkEventType type = press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE;
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(target));
  event->button.x = point.x * scale_;
  event->button.y = point.y * scale_;
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.time = GDK_CURRENT_TIME;
  event->button.state = press ? 0 : GDK_BUTTON1_MASK;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view_)));
  if (seat) gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_widget_event(GTK_WIDGET(view_), event);
  gdk_event_free(event);
}

void WebKitPage::click(Point point) {
  awaitSize();
  sendButton(true, point);
  sendButton(false, point);
  // The engine hands the web process a button's release only once it has taken the press, so a
  // script sent now may run between the two: the second of two scripts in turn runs after the
  // click, and whatever the click set off at once (a navigation asked about, a form sent) has
  // reached this process before its answer, however long a loaded machine takes over it.
  awaitEchoes(2);
}

void WebKitPage::awaitEchoes(int left) {
  if (left <= 0) {
    settle(kSettleMs);
    return;
  }
  ++pendingEchoes_;
  client_.busyChanged();
  sendScript("0", [this, alive = std::weak_ptr<bool>(alive_), left](std::string) {
    if (alive.expired()) return;
    --pendingEchoes_;
    awaitEchoes(left - 1);
  });
}

}  // namespace platform::ui::webkit
