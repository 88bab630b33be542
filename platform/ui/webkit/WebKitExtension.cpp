// The web process's side of the resource hook (WebView.h): loaded by the engine into its web
// process, it hands the GET requests of a page's sub-resources whose last path component is a
// hooked name to the view's own scheme, which the platform answers. The engine has no plain hook
// for http sub-resources in the app's process; rerouting them here costs every other request one
// look at its path.
//
// The web process's main thread only. Built without the sanitizers: the engine's web process,
// which loads it, carries no sanitizer runtime.
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "platform/ui/webkit/WebKitResourceScheme.h"

namespace {

// The hooked names, as the app's process last said them.
std::set<std::string, std::less<>>& names() {
  static auto* const instance = new std::set<std::string, std::less<>>;
  return *instance;
}

// Counts the rerouted requests, so that each reaches the hook rather than an earlier answer the
// engine kept.
unsigned long rerouted = 0;

void takeNames(GVariant* list) {
  names().clear();
  if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE_STRING_ARRAY)) return;
  gsize count = 0;
  const gchar** strings = g_variant_get_strv(list, &count);
  for (gsize i = 0; i < count; ++i) names().emplace(strings[i]);
  g_free(strings);
}

// The last component of an http(s) URL's path, or empty for any other URL.
std::string_view lastPathComponent(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view name = url.substr(0, scheme);
  if (name != "http" && name != "https") return {};
  const size_t pathStart = url.find('/', scheme + 3);
  if (pathStart == std::string_view::npos) return {};
  std::string_view path = url.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return path.substr(path.rfind('/') + 1);
}

gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  if (names().empty()) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  const char* method = webkit_uri_request_get_http_method(request);
  if (!uri || (method && std::strcmp(method, "GET") != 0)) return FALSE;
  const std::string_view component = lastPathComponent(uri);
  if (component.empty() || names().find(component) == names().end()) return FALSE;
  // A page's own document is a navigation, which the view's delegate decides; only what the
  // page loads is hooked.
  const char* pageURI = webkit_web_page_get_uri(page);
  if (pageURI && std::strcmp(pageURI, uri) == 0) return FALSE;
  char* escaped = g_uri_escape_string(uri, nullptr, FALSE);
  const std::string target = std::string(platform::ui::webkit::kResourceScheme) + "://hook/" +
                             std::to_string(++rerouted) + "?" + escaped;
  g_free(escaped);
  webkit_uri_request_set_uri(request, target.c_str());
  return FALSE;
}

void pageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
}

gboolean messageReceived(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), platform::ui::webkit::kNamesMessage) !=
      0) {
    return FALSE;
  }
  takeNames(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  takeNames(const_cast<GVariant*>(userData));
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(messageReceived), nullptr);
}
