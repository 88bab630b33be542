// The SDK's log lines, in the form its users grep the console for:
// "MarquoAnalytics 3.1c7 <operation> (<file>:<line>) ERROR: <message>". Error lines are always
// written to the system log; debug lines only while the debug flag is on.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace tidora {

// The SDK's name and version as hits, requests and log lines carry them.
inline constexpr std::string_view kMAISdkName = "MarquoAnalytics";
inline constexpr std::string_view kMAISdkVersion = "3.1c7";

class MAILog {
 public:
  // The facade's debug flag: while set, debug lines are written. Any thread.
  static void setDebug(bool debug);
  static bool isDebug();

  static void error(std::string_view message,
                    std::source_location where = std::source_location::current());
  static void debug(std::string_view message,
                    std::source_location where = std::source_location::current());

  // The whole line for `kind` ("ERROR" or "DEBUG") logged at `where`.
  static std::string line(std::string_view kind, std::string_view message,
                          const std::source_location& where);
};

}  // namespace tidora
