// What a mediation answer puts into its pings: the templates and the server's data, filled by
// VZAMUtilities. The input is the template and the figures, one a line. A filled text never passes
// the bound, and it is exactly what filling step by step gives, refused only where that would
// pass the bound on the way; a small zdata of plain characters reads back from the URL it went
// into.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAMUtilities.h"
#include "sdk/ads/VZARequest.h"

using tidora::VZAMUtilities;
using tidora::fuzz::check;

namespace {

constexpr size_t kBound = VZAMUtilities::kMaxFilledUrlLength;

// `text` with every occurrence of `placeholder` replaced in one left-to-right pass; nullopt as
// soon as the result grows past the bound.
std::optional<std::string> replacedWithin(const std::string& text, std::string_view placeholder,
                                          const std::optional<std::string>& value) {
  if (!value || placeholder.empty()) return text;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    if (std::string_view(text).substr(at).starts_with(placeholder)) {
      out += *value;
      at += placeholder.size();
    } else {
      out += text[at++];
    }
    if (out.size() > kBound) return std::nullopt;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = tidora::fuzz::textOf(data, size);
  // The template, then the ad location, allocation, network id, zdata, session, sequence number,
  // exit codes and durations; a missing line is a missing figure.
  std::array<std::optional<std::string>, 9> lines;
  for (auto& line : lines) {
    if (text.empty()) break;
    const size_t end = text.find('\n');
    line = std::string(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  const std::string urlTemplate = lines[0].value_or("");
  const bool refresh = size % 2 == 1;
  const auto filled =
      VZAMUtilities::filledTemplate(urlTemplate, lines[1], refresh, lines[2], lines[3], lines[4],
                                    lines[5], lines[6], lines[7], lines[8]);
  if (filled) check(filled->size() <= kBound);

  // The same filling, one placeholder after another, the slow way.
  const std::optional<std::string> refreshText = std::string(refresh ? "1" : "0");
  const std::pair<std::string_view, std::optional<std::string>> steps[] = {
      {VZAMUtilities::kAdLocationIdPlaceholder, lines[1]},
      {VZAMUtilities::kZdataPlaceholder, lines[4]},
      {VZAMUtilities::kSdkVersionPlaceholder, tidora::VZARequest::sdkVersion()},
      {VZAMUtilities::kSessionIdPlaceholder, lines[5]},
      {VZAMUtilities::kSequenceNumberPlaceholder, lines[6]},
      {VZAMUtilities::kDeviceIdPlaceholder, std::string()},
      {VZAMUtilities::kAdNetworkRefreshPlaceholder, refreshText},
      {VZAMUtilities::kAdNetworkIdPlaceholder, lines[3]},
      {VZAMUtilities::kAllocationIdPlaceholder, lines[2]},
      {VZAMUtilities::kExitCodesPlaceholder, lines[7]},
      {VZAMUtilities::kDurationsPlaceholder, lines[8]},
  };
  std::optional<std::string> expected;
  if (urlTemplate.size() <= kBound) expected = urlTemplate;
  for (const auto& [placeholder, value] : steps) {
    if (!expected) break;
    expected = replacedWithin(*expected, placeholder, value);
  }
  check(filled == expected);

  // A small zdata of plain characters goes into the URL as it is and reads back the same.
  std::string zdata;
  for (size_t i = 0; i < size && zdata.size() < 200; ++i) {
    static constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    zdata += kPlain[data[i] % kPlain.size()];
  }
  const auto url = VZAMUtilities::mediationUrlFrom(
      "http://127.0.0.1:9/imp?zdata=@vz_zdata@&n=1", std::nullopt, refresh, std::nullopt,
      std::nullopt, zdata, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  check(url && url->query() == "zdata=" + zdata + "&n=1");
  return 0;
}
