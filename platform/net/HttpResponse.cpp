#include "platform/net/HttpResponse.h"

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
    case HttpError::Other:
      return "other";
  }
  return "other";
}

}  // namespace platform
