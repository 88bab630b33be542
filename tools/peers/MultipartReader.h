// How the services played on loopback read an upload: strictly, so that a client whose multipart
// body is malformed (no closing delimiter, a part without a name, a boundary that is not the
// Content-Type's) gets a refusal instead of a pass. The server library's own reader is lenient
// and keeps no bytes, so the peers read the body themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/FakeServer.h"

namespace platform {

// A multipart/form-data body read strictly against its Content-Type: the boundary comes from
// `contentType` (1 to 70 characters, quoted or not), the body starts with the first delimiter,
// every part has a form-data Content-Disposition with a name and headers that end in an empty
// line, and the closing delimiter comes once and last (a CRLF may follow it). The parts in
// order (name, filename, Content-Type, bytes), or nullopt with the reason in *why. Any thread.
std::optional<std::vector<FakeRequest::Part>> readStrictMultipart(std::string_view body,
                                                                  std::string_view contentType,
                                                                  std::string* why);

}  // namespace platform
