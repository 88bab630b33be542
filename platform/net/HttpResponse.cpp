#include "platform/net/HttpResponse.h"

#include <fmt/format.h>

namespace platform {

std::string_view httpErrorName(HttpError error) {
  switch (error) {
    case HttpError::None:
      return "none";
    case HttpError::Timeout:
      return "timeout";
    case HttpError::ConnectionLost:
      return "connection lost";
    case HttpError::CannotConnect:
      return "cannot connect";
    case HttpError::NotConnected:
      return "not connected";
    case HttpError::Dns:
      return "dns";
    case HttpError::Cancelled:
      return "cancelled";
    case HttpError::TooManyRedirects:
      return "too many redirects";
    case HttpError::TooLarge:
      return "too large";
    case HttpError::Other:
      return "other";
  }
  return "other";
}

std::string_view httpErrorDescription(HttpError error) {
  switch (error) {
    case HttpError::None:
      return "answered";
    case HttpError::Timeout:
      return "did not answer in time";
    case HttpError::ConnectionLost:
      return "broke the connection off before its answer was complete";
    case HttpError::CannotConnect:
      return "refused the connection";
    case HttpError::NotConnected:
      return "could not be reached: the machine has no route to it";
    case HttpError::Dns:
      return "could not be found: its name did not resolve";
    case HttpError::Cancelled:
      return "was not waited for: the request was cancelled";
    case HttpError::TooManyRedirects:
      return "sent the request on too many redirects";
    case HttpError::TooLarge:
      return "answered with more than the request takes";
    case HttpError::Other:
      break;
  }
  return "could not be asked";
}

std::string httpFailureDescription(const HttpResponse& response) {
  if (response.statusCode <= 0) return std::string(httpErrorDescription(response.error));
  const std::string answered = fmt::format("answered with status {}", response.statusCode);
  if (response.ok()) return answered;
  return answered + ", then " + std::string(httpErrorDescription(response.error));
}

}  // namespace platform
