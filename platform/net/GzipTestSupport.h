// For the HTTP tests: a text packed as a server sends a gzip-encoded body.
#pragma once

#include <string>

#include "platform/foundation/GzipTestSupport.h"

namespace platform::testing {

inline std::string gzip(const std::string& text) {
  return gzipRepeated(text, 1);
}

}  // namespace platform::testing
