// How a peer's printed lines show a field it received (a form value, a hit's parameter, a name
// in an upload): as every printed line shows text from outside (PrintedLine.h), so that a body of
// megabytes or a field of control bytes that a client sent prints as a line that a person can
// read.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/PrintedLine.h"

namespace platform {

// `field` whole when it holds at most kShownCharacters characters, else cut within them and
// followed by "… (<its size> bytes)"; control bytes as "\xHH", credentials cut.
inline std::string shownField(std::string_view field) {
  return printedText(field, kShownCharacters);
}

}  // namespace platform
