// The resource hooks of every page (WebView::registerResourceHook): the registered names, which
// the engine is told of, and the thread that asks the hooks, so that the main run loop never
// waits for one. A request that a hook passes is fetched here, on that thread, as its page
// would have fetched it, since the engine has already handed it over.
#include <strings.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/SerialQueue.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebEngine.h"
#include "platform/ui/WebView.h"

namespace platform::ui {
namespace {

// Headers that describe the body as it travelled, not the decoded body handed to the page.
bool describesTransfer(const std::string& name) {
  for (const char* transfer :
       {"Content-Length", "Content-Encoding", "Transfer-Encoding", "Connection"}) {
    if (strcasecmp(name.c_str(), transfer) == 0) return true;
  }
  return false;
}

webengine::ResourceResponse failed(WebError error) {
  webengine::ResourceResponse response;
  response.failed = true;
  response.error = std::move(error);
  return response;
}

// What the page's own load would have brought: the server's answer, or a failure.
webengine::ResourceResponse fetch(const WebRequest& request) {
  HttpRequest http;
  http.url = request.url;
  // The process's cookie store is the pages' too: it sends what the page would have sent and
  // keeps what the server sets, for the page's next requests.
  http.cookieStore = CookieStore::shared();
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "User-Agent") == 0) {
      http.userAgent = value;
    } else if (strcasecmp(name.c_str(), "Accept-Encoding") != 0 &&
               strcasecmp(name.c_str(), "Cookie") != 0) {
      http.headers.add(name, value);
    }
  }
  const HttpResponse answer = HttpClient::sendSync(http);
  if (!answer.ok()) {
    return failed(WebError{"NSURLErrorDomain", -1004, answer.errorMessage, request.url});
  }
  webengine::ResourceResponse response;
  response.status = answer.statusCode;
  for (const auto& [name, value] : answer.headers.fields()) {
    if (!describesTransfer(name)) response.headers.emplace_back(name, value);
  }
  const std::string type = answer.headers.get("Content-Type").value_or("");
  response.mimeType = type.substr(0, type.find(';'));
  response.body = answer.bodyString();
  return response;
}

webengine::ResourceResponse respond(const WebRequest& request, WebResourceAnswer answer) {
  switch (answer.kind) {
    case WebResourceAnswer::Kind::Data: {
      webengine::ResourceResponse response;
      response.mimeType = std::move(answer.mimeType);
      response.body = std::move(answer.data);
      // The engine keeps no answer of a hook's: the next request asks it again.
      response.headers.emplace_back("Cache-Control", "no-store");
      return response;
    }
    case WebResourceAnswer::Kind::Failure:
      if (answer.error.failingURL.empty()) answer.error.failingURL = request.url;
      return failed(std::move(answer.error));
    case WebResourceAnswer::Kind::Pass:
      break;
  }
  return fetch(request);
}

std::string lastPathComponent(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t pathStart = url.find('/', scheme + 3);
  if (pathStart == std::string::npos) return {};
  std::string path = url.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return path.substr(path.rfind('/') + 1);
}

// Main thread only, but for the queue, which takes work from any thread.
class Hooks : public webengine::ResourceClient {
 public:
  static Hooks& shared() {
    // Never destroyed: the engine keeps it as its client for good.
    static auto* const instance = new Hooks;
    return *instance;
  }

  void set(const std::string& name, std::shared_ptr<WebResourceHook> hook) {
    if (hook) {
      hooks_[name] = std::move(hook);
    } else {
      hooks_.erase(name);
    }
    if (auto* engine = webengine::runningEngine()) install(*engine);
  }

  void install(webengine::Engine& engine) {
    std::vector<std::string> names;
    for (const auto& entry : hooks_) names.push_back(entry.first);
    engine.setResourceHook(this, names);
  }

  void resourceRequested(WebRequest request,
                         std::function<void(webengine::ResourceResponse)> answer) override {
    // Unregistered since the page made the request: it loads as usual.
    const auto found = hooks_.find(lastPathComponent(request.url));
    std::shared_ptr<WebResourceHook> hook = found == hooks_.end() ? nullptr : found->second;
    queue_.async(
        [hook = std::move(hook), request = std::move(request), answer = std::move(answer)] {
          answer(respond(request,
                         hook ? hook->answerResourceRequest(request) : WebResourceAnswer::pass()));
        });
  }

 private:
  std::map<std::string, std::shared_ptr<WebResourceHook>> hooks_;
  SerialQueue queue_{"web resource hooks"};
};

}  // namespace

WebResourceAnswer WebResourceAnswer::withData(std::string data, std::string mimeType) {
  WebResourceAnswer answer;
  answer.kind = Kind::Data;
  answer.data = std::move(data);
  answer.mimeType = std::move(mimeType);
  return answer;
}

WebResourceAnswer WebResourceAnswer::failure(WebError error) {
  WebResourceAnswer answer;
  answer.kind = Kind::Failure;
  answer.error = std::move(error);
  return answer;
}

void WebView::registerResourceHook(const std::string& name, std::shared_ptr<WebResourceHook> hook) {
  Hooks::shared().set(name, std::move(hook));
}

void WebView::unregisterResourceHook(const std::string& name) {
  Hooks::shared().set(name, nullptr);
}

void webengine::installResourceHooks(Engine& engine) {
  Hooks::shared().install(engine);
}

}  // namespace platform::ui
