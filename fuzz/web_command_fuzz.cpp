// The command URLs an ad page navigates to ("vmsg://host/name?query", the older "vudoz://..."):
// any text gives one command or none, never an exception. A command's arguments are texts of
// valid UTF-8, and the arguments the library writes into a command URL read back as they were
// written (keys of plain characters, values that are not empty: the query form has no room
// for the others).
#include <algorithm>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZAWebViewDelegate.h"

using tidora::VZANetworkUtilities;
using tidora::VZANotification;
using tidora::fuzz::check;

namespace {

bool isPlainKey(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const auto url = platform::Url::parse(text);
  if (!url) return 0;
  const auto command = VZANotification::notificationFromURL(*url);
  if (!command) return 0;
  check(VZANotification::isNotificationURL(*url));
  (void)command->description();
  if (!command->parameters()) return 0;
  const auto& parameters = *command->parameters();

  platform::Value::Dictionary written;
  for (const auto& [key, value] : parameters) {
    const std::string* textValue = value.stringPtr();
    check(textValue != nullptr);
    check(platform::isValidUtf8(key) && platform::isValidUtf8(*textValue));
    if (isPlainKey(key) && !textValue->empty()) written.emplace(key, *textValue);
  }
  // The touch a page reports reads as numbers whatever it holds.
  for (const char* key : {"tx", "ty", "td"}) {
    (void)tidora::VZAWebViewDelegate::intForKey(key, parameters);
  }

  const auto base = platform::Url::parse("vmsg://ad/command");
  check(base.has_value());
  const auto rewritten = VZANetworkUtilities::appendQueryParameters(written, *base);
  check(rewritten.has_value());
  const auto reread = VZANotification::notificationFromURL(*rewritten);
  check(reread.has_value() && reread->name() == "command" && reread->parameters().has_value());
  check(*reread->parameters() == written);
  return 0;
}
