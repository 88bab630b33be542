// The host roles of the older statistics uploads (see platform::HostRoles): one host takes the
// records of V5RecordUploader and the texts of Chinese-speaking devices, another the texts of
// every other device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

inline constexpr std::string_view kV5StatisticsRole = "statistics_v4";
inline constexpr std::string_view kV5StatisticsIntlRole = "statistics_v4_intl";

// The root ("<base>/") of `role` in platform::HostRoles::shared(); nullopt when the role has no
// base URL or an empty one. Any thread.
std::optional<std::string> v5RootUrl(std::string_view role);

// The host name of an "http://host:port/path" URL (an IPv6 host without its brackets); "" when
// the URL names none. Any thread.
std::string v5HostName(std::string_view url);

}  // namespace tidora
