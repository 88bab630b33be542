// The fuzz input read as HTTP header lines, for the targets that feed the ad fetch's headers.
#pragma once

#include <string_view>

#include "platform/net/HttpHeaders.h"

namespace tidora::fuzz {

// Each line of `text` ("Name: value") added as the transfer adds a received header line.
inline platform::HttpHeaders headersOfLines(std::string_view text) {
  platform::HttpHeaders headers;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    headers.addLine(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return headers;
}

}  // namespace tidora::fuzz
