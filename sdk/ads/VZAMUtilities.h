// The mediation ping URLs: templates in which placeholders stand for the pass's figures, and the
// default templates used when a configuration brings none of its own.
//
// Placeholders are replaced in this order, every occurrence, by exact search, with the values
// inserted as they are (no escaping); a value that is absent leaves its placeholder in place.
// The server chooses both the template and its data, and its data goes into every placeholder
// that names it, so a filled URL could grow as placeholders x data: a filling that would pass
// kMaxFilledUrlLength is refused before any of it is built.
// Pure, except that the default templates read the host roles and the SDK version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"

namespace tidora {

class VZAMUtilities {
 public:
  VZAMUtilities() = delete;

  static constexpr std::string_view kAdLocationIdPlaceholder = "@vz_adlocid@";
  static constexpr std::string_view kZdataPlaceholder = "@vz_zdata@";
  static constexpr std::string_view kSdkVersionPlaceholder = "@vz_sdkver@";
  static constexpr std::string_view kSessionIdPlaceholder = "@vz_sessid@";
  static constexpr std::string_view kSequenceNumberPlaceholder = "@vz_seqnum@";
  static constexpr std::string_view kDeviceIdPlaceholder = "@vz_devid@";
  static constexpr std::string_view kAdNetworkRefreshPlaceholder = "@vz_adnetrefresh@";
  static constexpr std::string_view kAdNetworkIdPlaceholder = "@vz_adnetid@";
  static constexpr std::string_view kAllocationIdPlaceholder = "@vz_allocid@";
  static constexpr std::string_view kExitCodesPlaceholder = "@vz_xec@";
  static constexpr std::string_view kDurationsPlaceholder = "@vz_adt@";

  // The host role the default templates address.
  static constexpr std::string_view kPingHostRole = "adsping";

  // The longest text a filled ping URL may have. Real pings are a few hundred bytes; no ping
  // server reads a URL longer than this.
  static constexpr size_t kMaxFilledUrlLength = 64 * 1024;

  // Replaces every occurrence of `placeholder` in `text` with `value`; nothing when `value` is
  // nullopt or the placeholder is empty. Text inserted is not searched again. Linear in the
  // length of the result.
  static void replace(std::string_view placeholder, const std::optional<std::string>& value,
                      std::string& text);

  // `urlTemplate` filled with the figures of one ping (the SDK version comes from the request
  // class, the device id is always empty), as text; nullopt when the text would be longer than
  // kMaxFilledUrlLength at any step, which is known before that step is built, so the work and
  // memory stay linear in the bound.
  static std::optional<std::string> filledTemplate(
      std::string_view urlTemplate, const std::optional<std::string>& adLocationId,
      bool adNetworkRefresh, const std::optional<std::string>& allocationId,
      const std::optional<std::string>& adNetworkId, const std::optional<std::string>& qData,
      const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum,
      const std::optional<std::string>& exitCodes, const std::optional<std::string>& durations);

  // filledTemplate made into a URL; nullopt when the text is too long or forms no URL.
  static std::optional<platform::Url> mediationUrlFrom(
      std::string_view urlTemplate, const std::optional<std::string>& adLocationId,
      bool adNetworkRefresh, const std::optional<std::string>& allocationId,
      const std::optional<std::string>& adNetworkId, const std::optional<std::string>& qData,
      const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum,
      const std::optional<std::string>& exitCodes, const std::optional<std::string>& durations);

  // The default templates on the ping host; nullopt when no host is configured for the role.
  static std::optional<std::string> defaultImpressionUrlTemplate();
  static std::optional<std::string> defaultClickUrlTemplate();
  static std::optional<std::string> defaultNoFillUrlTemplate();

  // A server value as it goes into a ping: a string itself, anything else its compact JSON
  // text.
  static std::string pingText(const platform::Value& value);
};

}  // namespace tidora
