#include "sdk/ads/VZAMUtilities.h"

#include "platform/foundation/Json.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {

namespace {

constexpr std::string_view kMediationImpressionPath =
    "/imp?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&ad_network_id=@vz_adnetid@&js=@vz_sdkver@"
    "&session_id=@vz_sessid@&seq_num=@vz_seqnum@&nr=@vz_adnetrefresh@&adt=@vz_adt@&xec=@vz_xec@";
constexpr std::string_view kMediationClickPath =
    "/clk?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&ad_network_id=@vz_adnetid@&js=@vz_sdkver@"
    "&session_id=@vz_sessid@&seq_num=@vz_seqnum@&nr=@vz_adnetrefresh@";
constexpr std::string_view kMediationNoFillPath =
    "/nofill?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&js=@vz_sdkver@&session_id=@vz_sessid@"
    "&seq_num=@vz_seqnum@&xec=@vz_xec@&adt=@vz_adt@";

std::optional<std::string> mediationPingTemplate(std::string_view path) {
  return platform::HostRoles::shared().url(VZAMUtilities::kPingHostRole, path);
}

}  // namespace

void VZAMUtilities::replace(std::string_view placeholder, const std::optional<std::string>& value,
                            std::string& text) {
  if (!value || placeholder.empty()) return;
  std::string::size_type at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), *value);
    // Go on after the inserted value: a value holding the placeholder must not loop forever.
    at += value->size();
  }
}

std::optional<platform::Url> VZAMUtilities::mediationUrlFrom(
    std::string_view urlTemplate, const std::optional<std::string>& adLocationId,
    bool adNetworkRefresh, const std::optional<std::string>& allocationId,
    const std::optional<std::string>& adNetworkId, const std::optional<std::string>& qData,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum,
    const std::optional<std::string>& exitCodes, const std::optional<std::string>& durations) {
  std::string text(urlTemplate);
  replace(kAdLocationIdPlaceholder, adLocationId, text);
  replace(kZdataPlaceholder, qData, text);
  replace(kSdkVersionPlaceholder, VZARequest::sdkVersion(), text);
  replace(kSessionIdPlaceholder, sessionId, text);
  replace(kSequenceNumberPlaceholder, sequenceNum, text);
  replace(kDeviceIdPlaceholder, std::string(), text);
  replace(kAdNetworkRefreshPlaceholder, std::string(adNetworkRefresh ? "1" : "0"), text);
  replace(kAdNetworkIdPlaceholder, adNetworkId, text);
  replace(kAllocationIdPlaceholder, allocationId, text);
  replace(kExitCodesPlaceholder, exitCodes, text);
  replace(kDurationsPlaceholder, durations, text);
  return platform::Url::parse(text);
}

std::optional<std::string> VZAMUtilities::defaultImpressionUrlTemplate() {
  return mediationPingTemplate(kMediationImpressionPath);
}

std::optional<std::string> VZAMUtilities::defaultClickUrlTemplate() {
  return mediationPingTemplate(kMediationClickPath);
}

std::optional<std::string> VZAMUtilities::defaultNoFillUrlTemplate() {
  return mediationPingTemplate(kMediationNoFillPath);
}

std::string VZAMUtilities::pingText(const platform::Value& value) {
  if (const auto* text = value.stringPtr()) return *text;
  return platform::toJson(value);
}

}  // namespace tidora
