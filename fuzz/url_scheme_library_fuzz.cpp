// The URL-scheme library on any bytes, both as the downloaded or bundled library file and as the
// body of the service's version answer: a library that is taken must pass the validity test the
// loader relies on, and an offer must name a version worth comparing and a package to fetch.
#include "fuzz/FuzzSupport.h"
#include "platform/net/HttpResponse.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto library = tidora::parseUrlSchemeLibrary(tidora::fuzz::bytesOf(data, size))) {
    check(tidora::isValidUrlSchemeLibrary(*library));
    check((*library)["list"].isArray());
  }

  platform::HttpResponse response;
  response.statusCode = 200;
  response.body.assign(data, data + size);
  if (const auto offer = tidora::parseUrlSchemeLibraryOffer(response)) {
    check(offer->version > 0);
    check(!offer->versionText.empty());
  }
  // The same body under an error status is never an offer.
  response.statusCode = 500;
  check(!tidora::parseUrlSchemeLibraryOffer(response));
  return 0;
}
