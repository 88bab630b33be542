/*
 * Turns the timings and counters of one slot into request parameters and decides which clicked
 * URLs carry the click signal. A click leaves its ticket and date as user data on a fresh "pcl"
 * timing; parameters() later reads them there, reports the listed entries and clears them, so
 * calling it uses them up. The ad server's hosts are looked up again for each check. Adapter
 * results gather in two parallel arrays that parameters() leaves alone and resetTimingAdapters()
 * removes.
 */
#include "sdk/ads/VZASlotStatistics.h"

#include <cmath>
#include <cstdint>

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotification.h"

namespace tidora {

namespace {

std::string lowerAsciiHost(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The ad server's hosts: those the core script named, else the hosts of our own ad roles.
std::vector<std::string> adServerDomainList() {
  std::vector<std::string> domains;
  const std::string listed =
      platform::UserDefaults::standard().stringForKey("as_domains").value_or("");
  if (!listed.empty()) {
    size_t start = 0;
    // With "<=" a trailing comma yields a last, empty entry: "zoza.test," has size 10, its comma
    // at 9 moves start to 10, and one more pass adds "". isMarquoAdUrl() skips such entries.
    while (start <= listed.size()) {
      size_t comma = listed.find(',', start);
      if (comma == std::string::npos) comma = listed.size();
      domains.push_back(listed.substr(start, comma - start));
      start = comma + 1;
    }
    return domains;
  }
  for (const char* role : {"ads", "adsmedia", "adsstatic"}) {
    const auto base = platform::HostRoles::shared().baseUrl(role);
    if (!base) continue;
    if (const auto url = platform::Url::parse(*base)) domains.push_back(url->host());
  }
  return domains;
}

}  // namespace

void VZASlotStatistics::setIdentifier(std::string identifier) {
  identifier_ = identifier;
  statistics().setIdentifier(identifier);
  // The move must stay last, since the lines above still copy from the parameter.
  timingMgr().setIdentifier(std::move(identifier));
}

std::optional<platform::Value::Dictionary> VZASlotStatistics::parameters() {
  platform::Value::Dictionary parameters;

  // Time to click means something only when there was a click.
  if (!timingNamed("pcl")) removeTimingNamed("ppcl");

  // A click that left the app reports how long ago it was, since the app may have been gone
  // for longer than any timing survives.
  uint64_t clickAge = 0;
  if (const auto pcl = timingNamed("pcl")) {
    if (!statistics().numberForKey("pclb").isNull()) {
      if (const auto date = pcl->valueForKey("date").asDate()) {
        const double milliseconds =
            std::fabs(date->secondsSince1970 - platform::Clock::now().secondsSince1970) * 1000;
        // The bound is 2^64 as a double; from there on the cast would be undefined, so the age
        // becomes 0 and is not sent. A click 90 seconds ago gives 90000.
        clickAge = milliseconds < 18446744073709551615.0 ? static_cast<uint64_t>(milliseconds) : 0;
      }
    }
    // Has to happen before the loop below, which copies all user data of a timing into the
    // parameters.
    pcl->removeValueForKey("date");
  }

  for (const std::string& name : allTimingNamesList()) {
    const auto timing = timingNamed(name);
    if (!timing) continue;
    // A timing that measured nothing sends no entry of its own, but its user data still goes
    // along.
    if (timing->elapsedMilliseconds() > 0) parameters[name] = timing->elapsedMillisecondsString();
    for (auto& [key, value] : timing->keysAndValues()) parameters[key] = value;
    removeTimingNamed(name);
  }
  // Set after the loop so that the age, a number, replaces any text the loop wrote under "pcl".
  if (clickAge != 0) parameters["pcl"] = clickAge;

  for (const std::string& name : allCounterNamesList()) {
    const platform::Value number = statistics().numberForKey(name);
    if (static_cast<int32_t>(number.asInteger().value_or(0)) != 0) parameters[name] = number;
    resetParameterCount(name);
  }
  return parameters;
}

platform::Url VZASlotStatistics::updateStatsAndReturnSpamClickURL(const platform::Url& url) {
  if (VZANotification::isNotificationURL(url) || url.absoluteString() == "about:blank") return url;

  incrementClickCount();
  // The new timing replaces the one of an earlier click, whose ticket and date are dropped with
  // it.
  startTimingNamed("pcl", true);
  endTimingNamed("ppcl");
  const auto pcl = timingNamed("pcl");
  if (const auto ticket = VZANetworkUtilities::getImpressionTicketFromUrlPath(url.path())) {
    pcl->setValue(*ticket, "pit");
  }

  if (!url.query() || !isMarquoAdUrl(url)) return url;
  // Stored before "ai" is looked at, so a click without a usable "ai" has its date too.
  pcl->setValue(platform::Clock::now(), "date");

  // Keyed with the value the ad server reads, which it decodes first: keyed with the text as
  // written, an "ai" that needs escaping would give a signal nobody can read.
  const std::optional<std::string> key =
      VZANetworkUtilities::decodedParameterValueForKey("ai", url);
  if (!key || key->empty()) return url;
  std::string signal;
  if (AppendClickSignal(*key, &signal) != 1) return url;
  return VZANetworkUtilities::appendQueryKey(signal, std::nullopt, url).value_or(url);
}

bool VZASlotStatistics::isMarquoAdUrl(const platform::Url& url) const {
  const std::string host = lowerAsciiHost(url.host());
  if (host.empty()) return false;
  for (std::string entry : adServerDomainList()) {
    entry = lowerAsciiHost(std::move(entry));
    // ".example.com" names the same domain as "example.com".
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    // An empty entry would otherwise match a host that ends in a dot.
    if (entry.empty()) continue;
    if (host == entry) return true;
    // The character before the matched end must be a dot. For host "badads.example.test" and entry
    // "ads.example.test" that is index 19 - 16 - 1 = 2, a "d", so there is no match. The size
    // check comes first to keep the index from wrapping.
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

void VZASlotStatistics::startTimingAdapter() {
  startTimingNamed("adapter", true);
}

void VZASlotStatistics::endTimingAdapterWithExitCode(int exitCode) {
  const auto adapter = timingNamed("adapter");
  if (!adapter) return;
  adapter->end();
  statistics().appendValue(adapter->elapsedMillisecondsString(), "adapter_duration");
  // Written as unsigned, so an exit code of -1 reads "4294967295".
  statistics().appendValue(std::to_string(static_cast<unsigned>(exitCode)), "adapter_exit");
}

void VZASlotStatistics::resetTimingAdapters() {
  statistics().removeObjectForKey("adapter_duration");
  statistics().removeObjectForKey("adapter_exit");
}

std::optional<std::string> VZASlotStatistics::adapterExitCodesParameter() {
  return joined("adapter_exit");
}

std::optional<std::string> VZASlotStatistics::adapterDurationsParameter() {
  return joined("adapter_duration");
}

std::optional<std::string> VZASlotStatistics::joined(const std::string& key) {
  const platform::Value array = statistics().arrayForKey(key);
  const platform::Value::Array* entries = array.arrayPtr();
  if (!entries) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < entries->size(); ++i) {
    if (i > 0) text += ",";
    text += (*entries)[i].asString().value_or("");
  }
  return text;
}

}  // namespace tidora
