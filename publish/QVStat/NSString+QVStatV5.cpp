/*
 * Builds the small texts of a record with no state but a random engine for each thread.
 */
#include <fmt/format.h>

#include <random>

#include "platform/foundation/Strings.h"
#include "publish/QVStat/NSString+QVStatV5.h"

namespace tidora {

std::string qvStat_realActionName(std::string_view action) {
  // Without a '#', find returns npos and substr takes the whole text.
  return std::string(action.substr(0, action.find('#')));
}

std::string qvStat_randomStringOfLength(size_t length) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Seeded once, on a thread's first call; having its own engine spares each thread a lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string result;
  result.reserve(length);
  for (size_t i = 0; i < length; ++i) result.push_back(kAlphabet[pick(engine)]);
  return result;
}

std::string qvStat_toHex(std::string_view text) {
  std::string hex;
  for (const char16_t unit : platform::toUtf16(platform::repairUtf8(text))) {
    hex += fmt::format("{:x}", static_cast<unsigned>(unit));
  }
  return hex;
}

}  // namespace tidora
