// The web engine module's entry: WebKitGTK started once on the main thread, GLib's main context
// handed to the platform's run loop, and a hidden page that every page is related to, so that
// all pages live in one web process.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebEngine.h"
#include "platform/ui/webkit/WebKitPage.h"
#include "platform/ui/webkit/WebKitResourceScheme.h"

namespace platform::ui::webkit {
namespace {

// GLib's default main context, polled by the main run loop: prepare and query before the loop
// waits, check and dispatch after it.
class GlibPump : public PollSource {
 public:
  double prepare(std::vector<pollfd>& fds) override {
    GMainContext* context = g_main_context_default();
    const bool ready = g_main_context_prepare(context, &priority_);
    int timeoutMs = -1;
    int count;
    while ((count = g_main_context_query(context, priority_, &timeoutMs, gfds_.data(),
                                         static_cast<int>(gfds_.size()))) >
           static_cast<int>(gfds_.size())) {
      gfds_.resize(static_cast<size_t>(count));
    }
    gfdCount_ = count;
    for (int i = 0; i < count; ++i) {
      fds.push_back(pollfd{gfds_[i].fd, static_cast<short>(gfds_[i].events), 0});
    }
    if (ready) return 0;
    return timeoutMs < 0 ? -1 : timeoutMs / 1000.0;
  }

  void dispatch(const std::vector<pollfd>& fds) override {
    GMainContext* context = g_main_context_default();
    for (int i = 0; i < gfdCount_; ++i) {
      gfds_[i].revents = i < static_cast<int>(fds.size()) ? fds[i].revents : 0;
    }
    // A nested turn inside the dispatch prepares again and overwrites the buffer; this turn no
    // longer needs it by then.
    if (g_main_context_check(context, priority_, gfds_.data(), gfdCount_)) {
      g_main_context_dispatch(context);
    }
  }

 private:
  int priority_ = 0;
  std::vector<GPollFD> gfds_ = std::vector<GPollFD>(16);
  int gfdCount_ = 0;
};

// The notes GLib, GTK and the engine log (a missing theme, an accessibility bus, a deprecated
// call) mean nothing to a person running a command: they reach the error output only when
// TIDORA_DEBUG=1 asks for them. A fatal message still comes, since the process ends with it.
GLogWriterOutput writeLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* debug = std::getenv("TIDORA_DEBUG");
  const bool fatal = (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) != 0;
  if (!fatal && !(debug && std::strcmp(debug, "1") == 0)) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, nullptr);
}

// What the engine answers on its own time to a cookie call. Shared with the callback, which may
// come after the caller gave up waiting.
struct CookieAnswer {
  bool done = false;
  bool succeeded = false;
  std::vector<HTTPCookie> cookies;
};

HTTPCookie cookieFromEngine(SoupCookie* engineCookie) {
  HTTPCookie cookie;
  cookie.name = soup_cookie_get_name(engineCookie);
  cookie.value = soup_cookie_get_value(engineCookie);
  cookie.domain = soup_cookie_get_domain(engineCookie);
  cookie.path = soup_cookie_get_path(engineCookie);
  if (GDateTime* expires = soup_cookie_get_expires(engineCookie)) {
    cookie.expiresDate = static_cast<double>(g_date_time_to_unix(expires));
  }
  cookie.isSecure = soup_cookie_get_secure(engineCookie);
  cookie.isHTTPOnly = soup_cookie_get_http_only(engineCookie);
  return cookie;
}

// The caller owns the result (soup_cookie_free).
SoupCookie* cookieForEngine(const HTTPCookie& cookie) {
  SoupCookie* engineCookie = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(),
                                             cookie.domain.c_str(), cookie.path.c_str(), -1);
  if (cookie.expiresDate) {
    GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(*cookie.expiresDate));
    soup_cookie_set_expires(engineCookie, expires);
    g_date_time_unref(expires);
  }
  soup_cookie_set_secure(engineCookie, cookie.isSecure);
  soup_cookie_set_http_only(engineCookie, cookie.isHTTPOnly);
  return engineCookie;
}

void takeCookieList(GList* list, CookieAnswer& answer) {
  for (GList* item = list; item; item = item->next) {
    auto* engineCookie = static_cast<SoupCookie*>(item->data);
    answer.cookies.push_back(cookieFromEngine(engineCookie));
    soup_cookie_free(engineCookie);
  }
  g_list_free(list);
  answer.done = true;
}

using HeldAnswer = std::shared_ptr<CookieAnswer>;

// The extension's folder: beside this module, wherever the module was found (the build tree,
// or beside the installed program).
std::string extensionFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&extensionFolder), &info) || !info.dli_fname) return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / webkit::kExtensionFolder).string();
}

// A floating string array of `names`, as the extension reads them.
GVariant* namesVariant(const std::vector<std::string>& names) {
  std::vector<const char*> strings;
  for (const std::string& name : names) strings.push_back(name.c_str());
  return g_variant_new_strv(strings.data(), static_cast<gssize>(strings.size()));
}

// A hooked request on its way from the hook's thread back to the engine.
struct ResourceAnswer {
  WebKitURISchemeRequest* request;  // held
  webengine::ResourceResponse response;
};

gboolean finishResource(gpointer data) {
  const std::unique_ptr<ResourceAnswer> answer(static_cast<ResourceAnswer*>(data));
  webengine::ResourceResponse& response = answer->response;
  if (response.failed) {
    GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED,
                                        response.error.description.c_str());
    webkit_uri_scheme_request_finish_error(answer->request, error);
    g_error_free(error);
  } else {
    const gsize length = response.body.size();
    GBytes* bytes = g_bytes_new(response.body.data(), length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    if (!response.mimeType.empty()) {
      webkit_uri_scheme_response_set_content_type(reply, response.mimeType.c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(answer->request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
  g_object_unref(answer->request);
  return G_SOURCE_REMOVE;
}

// The original URL of a rerouted request ("<scheme>://hook/<serial>?<escaped URL>").
std::string originalURL(const char* uri) {
  const char* query = uri ? std::strchr(uri, '?') : nullptr;
  if (!query) return {};
  char* unescaped = g_uri_unescape_string(query + 1, nullptr);
  std::string url = unescaped ? unescaped : "";
  g_free(unescaped);
  return url;
}

class WebKitEngine : public webengine::Engine {
 public:
  bool start(const std::string& display, double scale, std::string* error) override {
    scale_ = scale;
    g_log_set_writer_func(writeLog, nullptr, nullptr);
    // The display is named to GTK on its command line, not in the environment, which other
    // threads read meanwhile. What else the engine reads there was set at the program's start.
    std::string program = "tidora";
    std::string displayOption = "--display=" + display;
    char* arguments[] = {program.data(), displayOption.data(), nullptr};
    int count = display.empty() ? 1 : 2;
    char** argv = arguments;
    if (!gtk_init_check(&count, &argv)) {
      if (error) *error = "GTK cannot open the display " + display;
      return false;
    }
    // The main thread owns the context for good, as the thread that runs it.
    g_main_context_acquire(g_main_context_default());
    // Cookies, caches and storage live in memory for the run: the engine writes no files.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // The resource hook: the extension in each web process reroutes hooked requests to a
    // scheme of ours, answered here.
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(initializeExtensions), this);
    webkit_web_context_register_uri_scheme(context, webkit::kResourceScheme, requestResource, this,
                                           nullptr);
    // A page of any scheme may load its answers, scripts included.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, webkit::kResourceScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, webkit::kResourceScheme);
    // Pages draw in software, without the compositor's GL surfaces: on an offscreen display
    // they cost every new page some 30 ms of the web process (a further page starts in about
    // 8 ms without them), and ad strips and agreement pages use no 3D transforms or WebGL.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    anchor_ = WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr)));
    g_object_unref(settings);
    g_object_unref(context);
    return true;
  }

  PollSource& pump() override { return pump_; }

  void setResourceHook(webengine::ResourceClient* client,
                       const std::vector<std::string>& names) override {
    resourceClient_ = client;
    resourceNames_ = names;
    webkit_web_context_send_message_to_all_extensions(
        webkit_web_view_get_context(anchor_),
        webkit_user_message_new(webkit::kNamesMessage, namesVariant(names)));
  }

  std::unique_ptr<webengine::Page> newPage(webengine::PageClient& client, Size size) override {
    return std::make_unique<WebKitPage>(client, anchor_, scale_, size);
  }

  std::vector<HTTPCookie> cookies(const std::string& url, int timeoutMs,
                                  bool* answered = nullptr) override {
    auto answer = std::make_shared<CookieAnswer>();
    if (url.empty()) {
      webkit_cookie_manager_get_all_cookies(
          cookieManager(), nullptr,
          [](GObject* manager, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<HeldAnswer> held(static_cast<HeldAnswer*>(data));
            takeCookieList(webkit_cookie_manager_get_all_cookies_finish(
                               WEBKIT_COOKIE_MANAGER(manager), result, nullptr),
                           **held);
          },
          new HeldAnswer(answer));
    } else {
      webkit_cookie_manager_get_cookies(
          cookieManager(), url.c_str(), nullptr,
          [](GObject* manager, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<HeldAnswer> held(static_cast<HeldAnswer*>(data));
            takeCookieList(webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager),
                                                                    result, nullptr),
                           **held);
          },
          new HeldAnswer(answer));
    }
    turnEngineUntil([&] { return answer->done; }, timeoutMs);
    if (answered) *answered = answer->done;
    return answer->cookies;
  }

  bool addCookie(const HTTPCookie& cookie, int timeoutMs) override {
    auto answer = std::make_shared<CookieAnswer>();
    SoupCookie* engineCookie = cookieForEngine(cookie);
    webkit_cookie_manager_add_cookie(
        cookieManager(), engineCookie, nullptr,
        [](GObject* manager, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<HeldAnswer> held(static_cast<HeldAnswer*>(data));
          (*held)->succeeded = webkit_cookie_manager_add_cookie_finish(
              WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
          (*held)->done = true;
        },
        new HeldAnswer(answer));
    soup_cookie_free(engineCookie);
    turnEngineUntil([&] { return answer->done; }, timeoutMs);
    return answer->succeeded;
  }

  bool deleteCookie(const HTTPCookie& cookie, int timeoutMs) override {
    // The engine deletes only a cookie equal to one it holds, value included, so the held
    // cookies of that name, domain and path are looked up first.
    bool deleted = false;
    for (const HTTPCookie& held : cookies({}, timeoutMs)) {
      if (held.name != cookie.name || held.domain != cookie.domain || held.path != cookie.path) {
        continue;
      }
      auto answer = std::make_shared<CookieAnswer>();
      SoupCookie* engineCookie = cookieForEngine(held);
      webkit_cookie_manager_delete_cookie(
          cookieManager(), engineCookie, nullptr,
          [](GObject* manager, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<HeldAnswer> held(static_cast<HeldAnswer*>(data));
            (*held)->succeeded = webkit_cookie_manager_delete_cookie_finish(
                WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
            (*held)->done = true;
          },
          new HeldAnswer(answer));
      soup_cookie_free(engineCookie);
      turnEngineUntil([&] { return answer->done; }, timeoutMs);
      deleted = deleted || answer->succeeded;
    }
    return deleted;
  }

  void observeCookies(std::function<void()> changed) override {
    cookiesChanged_ = std::move(changed);
    if (std::exchange(observing_, true)) return;
    g_signal_connect(cookieManager(), "changed",
                     G_CALLBACK(+[](WebKitCookieManager*, gpointer self) {
                       auto* engine = static_cast<WebKitEngine*>(self);
                       if (engine->cookiesChanged_) engine->cookiesChanged_();
                     }),
                     this);
  }

 private:
  static void initializeExtensions(WebKitWebContext* context, WebKitEngine* engine) {
    webkit_web_context_set_web_extensions_directory(context, extensionFolder().c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, namesVariant(engine->resourceNames_));
  }

  static void requestResource(WebKitURISchemeRequest* request, gpointer data) {
    auto* engine = static_cast<WebKitEngine*>(data);
    WebRequest original;
    original.url = originalURL(webkit_uri_scheme_request_get_uri(request));
    if (!engine->resourceClient_ || original.url.empty()) {
      GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED,
                                          "no resource hook");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, headers);
      const char* name;
      const char* value;
      while (soup_message_headers_iter_next(&iter, &name, &value)) {
        original.headers.emplace_back(name, value);
      }
    }
    g_object_ref(request);
    engine->resourceClient_->resourceRequested(
        std::move(original), [request](webengine::ResourceResponse response) {
          // The engine is the main thread's: the answer goes there, from whichever thread,
          // as work of the main context that the main run loop dispatches.
          g_idle_add(finishResource, new ResourceAnswer{request, std::move(response)});
        });
  }

  WebKitCookieManager* cookieManager() const {
    return webkit_web_context_get_cookie_manager(webkit_web_view_get_context(anchor_));
  }

  double scale_ = 1;
  GlibPump pump_;
  WebKitWebView* anchor_ = nullptr;  // never shown; every page is related to it
  webengine::ResourceClient* resourceClient_ = nullptr;
  std::vector<std::string> resourceNames_;
  std::function<void()> cookiesChanged_;
  bool observing_ = false;  // the manager's signal is connected
};

}  // namespace
}  // namespace platform::ui::webkit

extern "C" __attribute__((visibility("default"))) platform::ui::webengine::Engine*
tidora_web_engine() {
  // Never destroyed: GTK cannot be shut down, and pages may outlive static destructors.
  static auto* const engine = new platform::ui::webkit::WebKitEngine;
  return engine;
}
