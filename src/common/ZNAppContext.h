// The launch context the framework object keeps across launches in Documents/"znapp.context":
// when the app first ran (or first ran after its last version change), how often it has been
// launched since, which version and channel it last ran as, and whether this run follows a new
// install or a version change. These functions are the rules on the context dictionary itself,
// kept apart from the file so that every case can be shown without a sandbox. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

// The context file's keys.
inline constexpr std::string_view kContextFirstLaunchTime = "firstlaunchtime";
inline constexpr std::string_view kContextLaunchCount = "launchcount";
inline constexpr std::string_view kContextCurrentVersion = "appcurrentversion";
inline constexpr std::string_view kContextCurrentChannel = "appcurrentchannel";
inline constexpr std::string_view kContextLastVersion = "applastversion";
inline constexpr std::string_view kContextLastChannel = "applastchannel";
inline constexpr std::string_view kContextInstallType = "installtype";
inline constexpr std::string_view kContextAlreadyReportInstall = "alreadyreportinstall";

// The values of "installtype".
inline constexpr std::string_view kInstallTypeNew = "0";
inline constexpr std::string_view kInstallTypeVersionChange = "1";

enum class LaunchChange {
  kNone,           // the same version as last time (a change of channel alone counts as none)
  kNewInstall,     // no version recorded, or the placeholder "0.0.0.0"
  kVersionChange,  // another version, newer or older
};

// The context of a first launch: "firstlaunchtime" = `now`, "launchcount" = 0.
platform::Value::Dictionary newLaunchContext(platform::Date now);

// Compares the version recorded in `context` with the running one and records the running
// version and channel when they differ, as the field table of the context says: a new install
// sets "installtype" "0"; a version change keeps the previous version and channel under
// "applastversion" and "applastchannel" and sets "installtype" "1"; both write
// "alreadyreportinstall" NO. Versions are compared on their first four numbers
// (CompareDottedVersions), so "1.2" equals "1.2.0" and an older version is a change too.
// Answers which of the three it was.
LaunchChange recordRunningVersion(platform::Value::Dictionary& context,
                                  std::string_view runningVersion, uint32_t runningChannel);

// Starts the count again after a version change: "firstlaunchtime" = `now`, "launchcount" = 0.
void restartLaunchCount(platform::Value::Dictionary& context, platform::Date now);

// Counts this launch: "launchcount" = the stored count + 1 (a missing or non-number count is
// taken as 0). Answers the new count.
uint32_t countLaunch(platform::Value::Dictionary& context);

// Reads of the context; each answers the neutral value when the key is missing or holds another
// type.
std::optional<platform::Date> contextFirstLaunchTime(const platform::Value::Dictionary& context);
uint32_t contextLaunchCount(const platform::Value::Dictionary& context);
std::string contextString(const platform::Value::Dictionary& context, std::string_view key);
std::optional<int64_t> contextNumber(const platform::Value::Dictionary& context,
                                     std::string_view key);

}  // namespace tidora
