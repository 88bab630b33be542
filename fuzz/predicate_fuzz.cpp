// Hot-update filters come from the maker's service: any text either is refused or parses to a
// predicate that evaluates, the same way twice, over a device's values. The string order that
// filters compare with must be an order whatever the texts hold.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Predicate.h"
#include "platform/foundation/VersionCompare.h"

using platform::Value;
using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  static const Value object = Value::Dictionary{
      {"device", Value::Dictionary{{"model", "iPhone5,2"}, {"systemversion", "7.0.4"}}},
      {"app", Value::Dictionary{{"version", "2.3.1"}, {"channel", "0"}}},
      {"pkg1", Value::Dictionary{{"version", "0.0.0.0"}}},
      {"count", 7},
      {"tags", Value::Array{"a", "b"}},
  };
  std::string error;
  if (const auto predicate = platform::Predicate::parse(text, &error)) {
    check(predicate->evaluate(object) == predicate->evaluate(object));
  } else {
    check(!error.empty());
  }

  const size_t cut = text.find('\n');
  const std::string_view first = text.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? "" : text.substr(cut + 1);
  const int forward = platform::compareStrings(first, second);
  check(forward >= -1 && forward <= 1);
  check(platform::compareStrings(second, first) == -forward);
  check(platform::compareStrings(first, first) == 0);
  return 0;
}
