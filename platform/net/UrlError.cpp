#include "platform/net/UrlError.h"

#include <string>

namespace platform {
namespace {

const char* localizedDescription(HttpError error) {
  switch (error) {
    case HttpError::Timeout:
      return "The request timed out.";
    case HttpError::Dns:
      return "A server with the specified hostname could not be found.";
    case HttpError::CannotConnect:
      return "Could not connect to the server.";
    case HttpError::ConnectionLost:
      return "The network connection was lost.";
    case HttpError::TooManyRedirects:
      return "too many HTTP redirects";
    case HttpError::TooLarge:
      return "resource exceeds maximum size";
    case HttpError::NotConnected:
      return "The Internet connection appears to be offline.";
    case HttpError::Cancelled:
      return "cancelled";
    case HttpError::None:
    case HttpError::Other:
      break;
  }
  return "An unknown error occurred.";
}

}  // namespace

int64_t urlErrorCode(HttpError error) {
  switch (error) {
    case HttpError::None:
      return 0;
    case HttpError::Timeout:
      return -1001;
    case HttpError::Dns:
      return -1003;
    case HttpError::CannotConnect:
      return -1004;
    case HttpError::ConnectionLost:
      return -1005;
    case HttpError::TooManyRedirects:
      return -1007;
    case HttpError::TooLarge:
      return -1103;
    case HttpError::NotConnected:
      return -1009;
    case HttpError::Cancelled:
      return -999;
    case HttpError::Other:
      break;
  }
  return -1;
}

HttpError httpErrorOfUrlError(const Error& error) {
  if (error.domain != kUrlErrorDomain) return HttpError::Other;
  for (const HttpError known :
       {HttpError::Timeout, HttpError::ConnectionLost, HttpError::CannotConnect,
        HttpError::NotConnected, HttpError::Dns, HttpError::Cancelled, HttpError::TooManyRedirects,
        HttpError::TooLarge}) {
    if (urlErrorCode(known) == error.code) return known;
  }
  return HttpError::Other;
}

Error urlError(const HttpResponse& response, std::string_view url) {
  Value::Dictionary details{{"NSLocalizedDescription", localizedDescription(response.error)},
                            {"NSErrorFailingURLStringKey", std::string(url)}};
  if (!response.errorMessage.empty()) details["detail"] = response.errorMessage;
  return Error(std::string(kUrlErrorDomain), urlErrorCode(response.error),
               Value(std::move(details)));
}

Value::Dictionary httpStatusDetails(int statusCode, std::string_view url) {
  return Value::Dictionary{
      {"NSLocalizedDescription", "the service answered HTTP " + std::to_string(statusCode)},
      {std::string(kHttpStatusCodeKey), int64_t{statusCode}},
      {"NSErrorFailingURLStringKey", std::string(url)}};
}

}  // namespace platform
