/*
 * Answers kind and number questions about a dynamic value: kinds by its own type tests, numbers by
 * parsing its description, with the boolean forms resting on toInt.
 */
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/ValueDescription.h"
#include "publish/ZNCommon/Extensions/NSObject+ZNExtension.h"

namespace tidora {

bool is(const platform::Value& value, ZNValueClass kind) {
  switch (kind) {
    case ZNValueClass::NSNull:
      return value.isNull();
    case ZNValueClass::NSNumber:
      return value.isNumber();
    case ZNValueClass::NSString:
      return value.isString();
    case ZNValueClass::NSData:
      return value.isData();
    case ZNValueClass::NSDate:
      return value.isDate();
    case ZNValueClass::NSArray:
      return value.isArray();
    case ZNValueClass::NSDictionary:
      return value.isDictionary();
  }
  // Only a number cast to ZNValueClass from outside its seven kinds gets here.
  return false;
}

const platform::Value* as(const platform::Value& value, ZNValueClass kind) {
  return is(value, kind) ? &value : nullptr;
}

int toInt(const platform::Value& object, int defaultValue) {
  const std::string text = platform::description(object);
  return text.empty() ? defaultValue : platform::intValue(text);
}

int64_t toLongLong(const platform::Value& object, int64_t defaultValue) {
  const std::string text = platform::description(object);
  return text.empty() ? defaultValue : platform::longLongValue(text);
}

bool toBoolWithDefault(const platform::Value& object, bool defaultValue) {
  // The default goes through toInt as 1 or 0. Any nonzero integer is true, negatives too, while a
  // real such as 0.5 truncates to 0 and is false.
  return toInt(object, defaultValue ? 1 : 0) != 0;
}

bool toBool(const platform::Value& object) {
  return toBoolWithDefault(object, false);
}

}  // namespace tidora
