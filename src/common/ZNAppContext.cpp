/*
 * Reads and edits the launch context, a dictionary the caller passes in; nothing is held here
 * between calls. recordRunningVersion() compares the recorded version with the running one and
 * rewrites the version, channel and install entries when they differ. It leaves the launch count
 * alone, so a caller that wants a fresh count after a version change calls restartLaunchCount()
 * itself, and countLaunch() then adds to whatever is stored. A context from newLaunchContext() has
 * no version entry, so the next comparison finds a new install.
 */
#include "src/common/ZNAppContext.h"

#include "publish/ZNCommon/DottedVersion.h"

namespace tidora {
namespace {

using platform::Value;

const Value& lookup(const Value::Dictionary& context, std::string_view key) {
  if (auto it = context.find(key); it != context.end()) return it->second;
  return Value::null();
}

// The version the context holds as text; the placeholder "0.0.0.0" and a missing or non-text
// entry mean no version was ever recorded.
std::optional<std::string> recordedVersion(const Value::Dictionary& context) {
  auto text = lookup(context, kContextCurrentVersion).asString();
  if (!text || *text == "0.0.0.0") return std::nullopt;
  return text;
}

}  // namespace

Value::Dictionary newLaunchContext(platform::Date now) {
  return {{std::string(kContextFirstLaunchTime), Value(now)},
          {std::string(kContextLaunchCount), Value(0)}};
}

LaunchChange recordRunningVersion(Value::Dictionary& context, std::string_view runningVersion,
                                  uint32_t runningChannel) {
  const auto recorded = recordedVersion(context);
  if (!recorded) {
    context[std::string(kContextCurrentVersion)] = Value(runningVersion);
    context[std::string(kContextCurrentChannel)] = Value(static_cast<int>(runningChannel));
    context[std::string(kContextInstallType)] = Value(kInstallTypeNew);
    context[std::string(kContextAlreadyReportInstall)] = Value(false);
    return LaunchChange::kNewInstall;
  }
  // Returning before any write keeps "installtype" and "alreadyreportinstall" as the last install
  // or version change left them, so they outlast plain relaunches.
  if (CompareDottedVersions(*recorded, runningVersion) == 0) return LaunchChange::kNone;

  // This refers to the stored entry and is no copy of it, so it has to be saved as the last
  // channel before the running channel overwrites it. Going from "1.2.3" on channel 3 to "1.2.4"
  // on channel 5 must leave 3 as the last channel.
  const Value& channel = lookup(context, kContextCurrentChannel);
  context[std::string(kContextLastVersion)] = Value(*recorded);
  context[std::string(kContextLastChannel)] = channel.isNumber() ? channel : Value(0);
  context[std::string(kContextCurrentVersion)] = Value(runningVersion);
  context[std::string(kContextCurrentChannel)] = Value(static_cast<int>(runningChannel));
  context[std::string(kContextInstallType)] = Value(kInstallTypeVersionChange);
  context[std::string(kContextAlreadyReportInstall)] = Value(false);
  return LaunchChange::kVersionChange;
}

void restartLaunchCount(Value::Dictionary& context, platform::Date now) {
  context[std::string(kContextFirstLaunchTime)] = Value(now);
  context[std::string(kContextLaunchCount)] = Value(0);
}

uint32_t countLaunch(Value::Dictionary& context) {
  const uint32_t count = contextLaunchCount(context) + 1;
  context[std::string(kContextLaunchCount)] = Value(count);
  return count;
}

std::optional<platform::Date> contextFirstLaunchTime(const Value::Dictionary& context) {
  return lookup(context, kContextFirstLaunchTime).asDate();
}

uint32_t contextLaunchCount(const Value::Dictionary& context) {
  const Value& count = lookup(context, kContextLaunchCount);
  if (!count.isNumber()) return 0;
  return static_cast<uint32_t>(count.asInteger().value_or(0));
}

std::string contextString(const Value::Dictionary& context, std::string_view key) {
  // A missing key, an entry of another type and a stored empty text all give "", so a caller
  // cannot tell them apart here.
  return lookup(context, key).asString().value_or("");
}

std::optional<int64_t> contextNumber(const Value::Dictionary& context, std::string_view key) {
  const Value& number = lookup(context, key);
  // The type is checked before the conversion, so a number written as text, such as "3", reads as
  // nothing.
  if (!number.isNumber()) return std::nullopt;
  return number.asInteger();
}

}  // namespace tidora
