// The SDK's log lines, in the form its users grep the console for:
// "MarquoAnalytics 3.1c7 <operation> (<file>:<line>) ERROR: <message>". Error lines are always
// written to the system log; debug lines only while the debug flag is on.
#pragma once

#include <string>
#include <string_view>

namespace tidora {

// The SDK's name and version as hits, requests and log lines carry them.
inline constexpr std::string_view kMAISdkName = "MarquoAnalytics";
inline constexpr std::string_view kMAISdkVersion = "3.1c7";

// Where a line was logged: the operation, its source file and line, taken at the call by the
// default argument of MAILog's operations. (The compilers' builtins serve where the standard's
// source_location is missing, as with clang 14 on this library.)
struct MAILogSite {
  const char* function;
  const char* file;
  int line;

  static constexpr MAILogSite current(const char* function = __builtin_FUNCTION(),
                                      const char* file = __builtin_FILE(),
                                      int line = __builtin_LINE()) {
    return MAILogSite{function, file, line};
  }
};

class MAILog {
 public:
  // The facade's debug flag: while set, debug lines are written. Any thread.
  static void setDebug(bool debug);
  static bool isDebug();

  static void error(std::string_view message, MAILogSite where = MAILogSite::current());
  static void debug(std::string_view message, MAILogSite where = MAILogSite::current());

  // The whole line for `kind` ("ERROR" or "DEBUG") logged at `where`, the message's credentials
  // cut (platform::maskSecrets): a message may carry a service's answer.
  static std::string line(std::string_view kind, std::string_view message, const MAILogSite& where);
};

}  // namespace tidora
