#include "platform/net/HttpClient.h"

#include <utility>

#include "platform/net/CurlTransfer.h"

namespace platform {

HttpResponse HttpClient::sendSync(const HttpRequest& request) {
  HttpHop hop = HttpHop::first(request);
  for (;;) {
    CurlTransfer transfer(request, hop);
    HttpResponse response = transfer.finish(transfer.perform());
    if (request.redirectPolicy != RedirectPolicy::Ask || !response.ok()) return response;
    std::optional<std::string> location = transfer.redirectUrl();
    if (!location) return response;
    if (hop.redirects >= request.maxRedirects) {
      response.error = HttpError::TooManyRedirects;
      response.errorMessage = "more than " + std::to_string(request.maxRedirects) + " redirects";
      return response;
    }
    if (request.shouldFollowRedirect && !request.shouldFollowRedirect(response)) return response;
    hop = hop.next(response.statusCode, std::move(*location));
  }
}

}  // namespace platform
