#include "publish/ZNCommon/ZNUrlDownload.h"

#include <memory>
#include <span>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace tidora {

namespace {

// How much longer than the request's own time-out the main loop waits for its completion.
constexpr double kCompletionGraceSeconds = 5;
constexpr double kForeverSeconds = 1e9;

std::optional<platform::HttpResponse> fetch(const platform::HttpRequest& request) {
  if (!platform::isMainThread()) return platform::HttpClient::sendSync(request);

  // On the main thread the answer arrives through the main loop, which keeps running meanwhile.
  auto response = std::make_shared<std::optional<platform::HttpResponse>>();
  std::shared_ptr<platform::HttpTask> task = platform::HttpClient::shared().start(
      request, [response](platform::HttpResponse answer) { *response = std::move(answer); });
  // A request without a time-out is waited for as long as it takes.
  const double wait = request.timeoutSeconds > 0 ? request.timeoutSeconds + kCompletionGraceSeconds
                                                 : kForeverSeconds;
  const bool done =
      platform::RunLoop::main().runUntil([response] { return response->has_value(); }, wait);
  if (!done) {
    task->cancel();
    return std::nullopt;
  }
  return std::move(*response);
}

}  // namespace

bool ZNUrlDownload::url(const std::string& url, std::optional<platform::Data>* data,
                        double timeoutSeconds) {
  platform::HttpRequest request = platform::HttpRequest::get(url);
  request.timeoutSeconds = timeoutSeconds;
  std::optional<platform::HttpResponse> response = fetch(request);
  const bool succeeded = response && response->succeeded();
  if (data) {
    *data = succeeded ? std::optional<platform::Data>(std::move(response->body)) : std::nullopt;
  }
  return succeeded;
}

bool ZNUrlDownload::url(const std::string& url, const std::filesystem::path& file,
                        double timeoutSeconds) {
  std::optional<platform::Data> body;
  if (!ZNUrlDownload::url(url, &body, timeoutSeconds)) return false;
  return platform::writeFileAtomically(file, std::span<const uint8_t>(*body));
}

}  // namespace tidora
