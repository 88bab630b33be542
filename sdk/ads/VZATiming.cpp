/*
 * Measures the span between two monotonic clock readings and turns it into a dictionary and back
 * for saving. Zero marks a reading as unset: start stamps the first and clears the second, end
 * stamps the second, and isActive and elapsedMilliseconds work out the state from the pair. A copy
 * goes through the dictionary form, so it carries just what that form holds.
 */
#include "sdk/ads/VZATiming.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ValueDescription.h"

namespace tidora {
namespace {

// A clock value of the dictionary form: absent reads as 0, anything but a number is unusable.
std::optional<double> clockValue(const platform::Value& form, std::string_view key) {
  const platform::Value& value = form[key];
  if (value.isNull()) return 0.0;
  return value.asReal();
}

}  // namespace

std::shared_ptr<VZATiming> VZATiming::create(std::string category) {
  // The constructor is protected, so std::make_shared could not call it.
  return std::shared_ptr<VZATiming>(new VZATiming(std::move(category)));
}

std::shared_ptr<VZATiming> VZATiming::createWithDictionaryRepresentation(
    const platform::Value& representation) {
  if (!representation.isDictionary()) return nullptr;
  auto category = representation["category"].asString();
  const auto start = clockValue(representation, "start");
  const auto end = clockValue(representation, "end");
  const platform::Value& userData = representation["userData"];
  if (!category || !start || !end || !(userData.isNull() || userData.isDictionary())) {
    return nullptr;
  }
  auto timing = create(std::move(*category));
  timing->startSeconds_ = *start;
  timing->endSeconds_ = *end;
  if (const auto* data = userData.dictionaryPtr()) timing->userData_ = *data;
  return timing;
}

double VZATiming::counter() {
  return platform::Clock::monotonicNow();
}

uint32_t VZATiming::elapsedMilliseconds() const {
  double end = endSeconds_;
  // A running timing has end 0, which is below its start. With start 10 and the clock at 12.5 it
  // measures 2500.
  if (end < startSeconds_) {
    if (explicitEnd_) return 0;
    end = counter();
  }
  const double milliseconds = (end - startSeconds_) * 1000;
  // Also catches a start reloaded from before a device restart: start 5000 with the clock at 30 is
  // negative and gives 0. The range check below is needed because converting a too large double to
  // uint32_t is undefined.
  if (!(milliseconds > 0)) return 0;
  if (milliseconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(milliseconds);
}

std::string VZATiming::elapsedMillisecondsString() const {
  return fmt::format("{}", static_cast<int32_t>(elapsedMilliseconds()));
}

platform::Value::Dictionary VZATiming::keysAndValues() const {
  return userData_.value_or(platform::Value::Dictionary{});
}

bool VZATiming::isActive() const {
  return startSeconds_ != 0 && endSeconds_ == 0;
}

std::string VZATiming::description() const {
  return fmt::format("VZATiming ({}): {}", static_cast<const void*>(this),
                     platform::description(dictionaryRepresentation()));
}

std::shared_ptr<VZATiming> VZATiming::copy() const {
  return createWithDictionaryRepresentation(dictionaryRepresentation());
}

platform::Value VZATiming::dictionaryRepresentation() const {
  platform::Value::Dictionary form{
      {"category", category_}, {"start", startSeconds_}, {"end", endSeconds_}};
  // User data that was created and then emptied is still written, as an empty dictionary.
  if (userData_) form["userData"] = *userData_;
  return form;
}

void VZATiming::start() {
  startSeconds_ = counter();
  // A leftover end would make isActive() false after a restart.
  endSeconds_ = 0;
}

void VZATiming::end() {
  // Without the check, an end of 500 on an unstarted timing would measure 500000 from start 0.
  // Calling it again moves the end later.
  if (startSeconds_ != 0) endSeconds_ = counter();
}

void VZATiming::reset() {
  startSeconds_ = 0;
  endSeconds_ = 0;
}

void VZATiming::setValue(const platform::Value& value, const std::string& key) {
  if (value.isNull()) return;
  if (!userData_) userData_.emplace();
  (*userData_)[key] = value;
}

platform::Value VZATiming::valueForKey(const std::string& key) const {
  if (!userData_) return {};
  const auto found = userData_->find(key);
  return found == userData_->end() ? platform::Value() : found->second;
}

void VZATiming::removeValueForKey(const std::string& key) {
  if (userData_) userData_->erase(key);
}

}  // namespace tidora
