// The ads library's voice toward the publisher and its JSON routines. Every message meant for
// the publisher's developer (misuse of the interface, test-device hints) goes through pubLog: a
// log checker, when one is set, sees it first, then it is written to the system log as
// "<Marquo> message". JSON is read and written through the platform's JSON (Json.h), and text
// that does not parse, holds the wrong kind of value at the top, or nests deeper than the
// platform allows reads as nothing.
//
// Main thread, except that the JSON routines are pure and callable from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// Whoever wants to see the publisher messages before they are logged (a test, a debug console).
class VZALogChecker {
 public:
  virtual ~VZALogChecker() = default;
  virtual void message(const std::string& message) = 0;
};

class VZAMacros {
 public:
  VZAMacros() = delete;

  // Hands `message`, its credentials cut (platform::maskSecrets), to the log checker, when one
  // is set and alive, then writes "<Marquo> message" to the system log.
  static void pubLog(std::string_view message);
  // The checker that sees every later publisher message; not retained (a checker that has gone
  // away is skipped). Null removes it.
  static void setLogChecker(std::weak_ptr<VZALogChecker> checker);

  // The compact JSON text of the dictionary or array, with U+2028 and U+2029 written as
  // escapes, so that the text may stand as a literal in a script.
  static std::string jsonifyDictionary(const platform::Value::Dictionary& dictionary);
  static std::string jsonifyArray(const platform::Value::Array& array);
  // The object `text` holds when it parses and its top is a dictionary (an array); nullopt for
  // text that does not parse, holds another kind of value, or nests too deep.
  static std::optional<platform::Value::Dictionary> readJsonIntoDictionary(std::string_view text);
  static std::optional<platform::Value::Array> readJsonIntoArray(std::string_view text);
};

}  // namespace tidora
