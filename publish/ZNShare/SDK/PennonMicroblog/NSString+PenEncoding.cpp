/*
 * Delegates to PennonRequest::escapeValue, so a change of escaping there reaches this client too.
 */
#include "publish/ZNShare/SDK/PennonMicroblog/NSString+PenEncoding.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora::PenEncoding {

std::string URLEncodedString(std::string_view text) {
  return PennonRequest::escapeValue(text);
}

}  // namespace tidora::PenEncoding
