#include "src/device/ZNChargePlanItem.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {

using platform::Date;
using platform::Value;

ZNChargePlanItem::ZNChargePlanItem(std::optional<std::string> name, int32_t notifyType,
                                   std::optional<Date> notifyTime, bool enable,
                                   std::shared_ptr<ZNChargePlanInterval> interval)
    : name(name ? std::move(*name) : newGuid()),
      notifyType(notifyType),
      notifyTime(notifyTime),
      enable(enable),
      interval(std::move(interval)),
      createTime(platform::Clock::now()) {}

ZNChargePlanItem::ZNChargePlanItem(std::string name, int32_t notifyType, bool enable)
    : ZNChargePlanItem(std::move(name), notifyType, platform::Clock::now(), enable,
                       ZNChargePlanIntervalManager::createDefaultInterval()) {}

std::shared_ptr<ZNChargePlanItem> ZNChargePlanItem::planWithName(
    std::optional<std::string> name, int32_t notifyType, std::optional<Date> notifyTime,
    bool enable, std::shared_ptr<ZNChargePlanInterval> interval) {
  return std::make_shared<ZNChargePlanItem>(std::move(name), notifyType, notifyTime, enable,
                                            std::move(interval));
}

namespace {

// A number's value as the original's intValue: its low 32 bits.
int32_t intValue(const Value& value) {
  return value.isNumber() ? static_cast<int32_t>(value.asInteger().value_or(0)) : 0;
}

bool boolValue(const Value& value) {
  return value.isNumber() && value.asBool().value_or(false);
}

// The plans file is an XML property list, whose dates run from the year 1 to the year 9999. A
// time outside them (a damaged or foreign binary file can hold one, or no number at all) reads
// as missing: kept, it would make every later save of the plans fail.
std::optional<Date> storableDate(std::optional<Date> date) {
  constexpr double kFirstSecond = -62135596800.0;  // 0001-01-01 00:00:00 UTC
  constexpr double kEndSecond = 253402300800.0;    // 10000-01-01 00:00:00 UTC
  if (!date || !(date->secondsSince1970 >= kFirstSecond && date->secondsSince1970 < kEndSecond)) {
    return std::nullopt;
  }
  return date;
}

// A name with a NUL cannot be written to the XML plans file either; such a plan gets a new name.
std::optional<std::string> storableName(std::optional<std::string> name) {
  if (name && name->find('\0') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace

std::shared_ptr<ZNChargePlanItem> ZNChargePlanItem::planWithDict(const Value& dict) {
  const Value& interval = dict["interval"];
  auto plan = planWithName(storableName(dict["name"].asString()), intValue(dict["notifyType"]),
                           storableDate(dict["notifyTime"].asDate()), boolValue(dict["enable"]),
                           ZNChargePlanIntervalManager::createInterval(
                               interval.isDictionary() ? interval : Value::null()));
  plan->createTime = storableDate(dict["createTime"].asDate());
  plan->shake = boolValue(dict["shake"]);
  return plan;
}

Value ZNChargePlanItem::toDict() const {
  const Date now = platform::Clock::now();
  return Value::Dictionary{
      {"name", name},
      {"notifyType", notifyType},
      {"notifyTime", notifyTime.value_or(now)},
      {"enable", enable},
      {"interval", interval ? interval->toDict() : Value(Value::Dictionary{})},
      {"createTime", createTime.value_or(now)},
      {"shake", shake},
  };
}

std::string ZNChargePlanItem::description() const {
  return notifyTime ? ZNChargePlanTextManager::getNotify1224TimeText(*notifyTime) : "";
}

std::string ZNChargePlanItem::description2() const {
  return notifyTime ? ZNChargePlanTextManager::getNotifyTimeText(*notifyTime) : "";
}

std::string ZNChargePlanItem::getAmPmString() const {
  return notifyTime ? ZNChargePlanTextManager::getNotifyAmPmText(*notifyTime) : "";
}

ZNChargePlanItem ZNChargePlanItem::copyWithOwnRule() const {
  ZNChargePlanItem copy = *this;
  if (interval) copy.interval = interval->clone();
  return copy;
}

std::optional<int> ZNChargePlanItem::selectedWeekDayCount() const {
  const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(interval.get());
  if (!week) return std::nullopt;
  return week->getAllSelectedWeekDaysCount();
}

Value ChargePlanNotificationUserInfo(const ZNChargePlanItem& plan) {
  return Value::Dictionary{
      {kChargePlanUserInfoType, kChargePlanUserInfoTypeAlarmClock},
      {kChargePlanUserInfoPlanName, plan.name},
      {kChargePlanUserInfoSubtype, plan.notifyType},
  };
}

}  // namespace tidora
