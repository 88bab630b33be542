// A download's delegate that wants nothing: for a request whose answer nobody reads (a ping, a
// report that is fire and forget) but whose API asks for a delegate. Every callback does
// nothing.
#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"

namespace tidora {

class NullDownloadDelegate {
 public:
  void connectionDidReceiveResponse(const platform::HttpResponse&) {}
  void connectionDidReceiveData(const platform::Data&) {}
  void connectionDidFailWithError(const std::string&) {}
  void connectionDidFinishLoading() {}
};

}  // namespace tidora
