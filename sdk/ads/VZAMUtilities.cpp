/*
 * Turns ping URL templates into finished URLs for mediation and supplies the default impression,
 * click and no-fill templates. filledTemplate() does the main work: for each placeholder in a
 * fixed order, fillStaysWithin() reckons the resulting length and replace() then makes the change,
 * so the text never grows past kMaxFilledUrlLength. mediationUrlFrom() parses the result into a
 * URL. Nothing is kept between calls, and the default templates still hold their placeholders when
 * they are returned.
 */
#include "sdk/ads/VZAMUtilities.h"

#include <utility>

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
// Unlike the other two, this path names no ad network, since none delivered. It carries exit codes
// and durations, as the impression path does and the click path does not.
constexpr std::string_view kMediationNoFillPath =
    "/nofill?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&js=@vz_sdkver@&session_id=@vz_sessid@"
    "&seq_num=@vz_seqnum@&xec=@vz_xec@&adt=@vz_adt@";

std::optional<std::string> mediationPingTemplate(std::string_view path) {
  // The host is looked up on each call, so a changed role override applies to the next template.
  return platform::HostRoles::shared().url(VZAMUtilities::kPingHostRole, path);
}

}  // namespace

void VZAMUtilities::replace(std::string_view placeholder, const std::optional<std::string>& value,
                            std::string& text) {
  // A missing value leaves its placeholder standing, while an empty value removes it. An empty
  // placeholder must stop here: it would match at every position without moving the search on, and
  // the loop would not end.
  if (!value || placeholder.empty()) return;
  std::string::size_type at = text.find(placeholder);
  if (at == std::string::npos) return;
  // Built anew rather than replaced in place, which would move the rest of the text once per
  // occurrence. Each search goes on after the placeholder it found, so a value holding the
  // placeholder is inserted once and never searched.
  std::string filled;
  // `from` marks the end of what has been copied. With "a@x@b@x@", placeholder "@x@" and value
  // "1", the first turn adds "a1" and moves `from` to 4, the second adds "b1" and moves it to 8,
  // and the result is "a1b1".
  std::string::size_type from = 0;
  for (; at != std::string::npos; at = text.find(placeholder, from)) {
    filled.append(text, from, at - from);
    filled += *value;
    from = at + placeholder.size();
  }
  filled.append(text, from, std::string::npos);
  text = std::move(filled);
}

namespace {

// The number of places replace() fills: the occurrences found one after another.
size_t occurrences(std::string_view text, std::string_view placeholder) {
  // Steps over each whole match just as replace() does; "@a@a@" holds "@a@" once, not twice. A
  // different way of counting would make the reckoned length wrong.
  size_t count = 0;
  for (size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, at + placeholder.size())) {
    ++count;
  }
  return count;
}

// Whether replacing every occurrence of `placeholder` in `text` with `value` keeps the text
// within `limit` bytes, reckoned without building it (and without overflowing).
bool fillStaysWithin(std::string_view text, std::string_view placeholder,
                     const std::optional<std::string>& value, size_t limit) {
  if (!value || placeholder.empty()) return text.size() <= limit;
  const size_t count = occurrences(text, placeholder);
  // Matches do not overlap, so this cannot go below zero.
  const size_t rest = text.size() - count * placeholder.size();
  if (rest > limit) return false;
  // Dividing the room left avoids a product that could overflow. With a limit of 100 and a 60-byte
  // text holding two 10-byte placeholders, 40 bytes remain and each value may take (100 - 40) / 2
  // = 30; 31 would give 102. The test for zero comes first to guard the division.
  return count == 0 || value->size() <= (limit - rest) / count;
}

}  // namespace

std::optional<std::string> VZAMUtilities::filledTemplate(
    std::string_view urlTemplate, const std::optional<std::string>& adLocationId,
    bool adNetworkRefresh, const std::optional<std::string>& allocationId,
    const std::optional<std::string>& adNetworkId, const std::optional<std::string>& qData,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum,
    const std::optional<std::string>& exitCodes, const std::optional<std::string>& durations) {
  // Named locals are needed because the table below stores their addresses.
  const std::optional<std::string> sdkVersion = VZARequest::sdkVersion();
  const std::optional<std::string> deviceId = std::string();
  const std::optional<std::string> refresh = std::string(adNetworkRefresh ? "1" : "0");
  // In the order they are filled: a value may hold a later placeholder, which is filled in turn.
  const std::pair<std::string_view, const std::optional<std::string>*> fills[] = {
      {kAdLocationIdPlaceholder, &adLocationId},  {kZdataPlaceholder, &qData},
      {kSdkVersionPlaceholder, &sdkVersion},      {kSessionIdPlaceholder, &sessionId},
      {kSequenceNumberPlaceholder, &sequenceNum}, {kDeviceIdPlaceholder, &deviceId},
      {kAdNetworkRefreshPlaceholder, &refresh},   {kAdNetworkIdPlaceholder, &adNetworkId},
      {kAllocationIdPlaceholder, &allocationId},  {kExitCodesPlaceholder, &exitCodes},
      {kDurationsPlaceholder, &durations},
  };
  if (urlTemplate.size() > kMaxFilledUrlLength) return std::nullopt;
  std::string text(urlTemplate);
  for (const auto& [placeholder, value] : fills) {
    // Measured afresh at each step, since earlier values may have added placeholders. A text that
    // grows too long midway is refused even if a later fill would have shortened it.
    if (!fillStaysWithin(text, placeholder, *value, kMaxFilledUrlLength)) return std::nullopt;
    replace(placeholder, *value, text);
  }
  return text;
}

std::optional<platform::Url> VZAMUtilities::mediationUrlFrom(
    std::string_view urlTemplate, const std::optional<std::string>& adLocationId,
    bool adNetworkRefresh, const std::optional<std::string>& allocationId,
    const std::optional<std::string>& adNetworkId, const std::optional<std::string>& qData,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum,
    const std::optional<std::string>& exitCodes, const std::optional<std::string>& durations) {
  const std::optional<std::string> text =
      filledTemplate(urlTemplate, adLocationId, adNetworkRefresh, allocationId, adNetworkId, qData,
                     sessionId, sequenceNum, exitCodes, durations);
  // Callers get the same empty result for a text that is too long and for one that does not parse.
  if (!text) return std::nullopt;
  return platform::Url::parse(*text);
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
  // A string goes out bare: the JSON string "p" gives p, where toJson() would keep the quotes.
  // Other values go out as their JSON text.
  if (const auto* text = value.stringPtr()) return *text;
  return platform::toJson(value);
}

}  // namespace tidora
