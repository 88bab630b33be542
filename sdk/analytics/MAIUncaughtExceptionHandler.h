// Reports a crash as a fatal exception hit through the facade's default tracker and gives the
// hit a few seconds to go out before the process dies. It sits in the platform's terminate
// handler, in front of the one installed before it, which it calls afterwards. Only the first
// exception of a process is reported: a second one, on any thread, is only logged.
#pragma once

#include <exception>

#include "platform/foundation/Exception.h"

namespace tidora {

class MAIUncaughtExceptionHandler {
 public:
  // How long the report is given to go out.
  static constexpr double kDeliverySeconds = 5.0;

  MAIUncaughtExceptionHandler() = delete;

  // Puts the handler in front of the current terminate handler; installing twice changes
  // nothing.
  static void install();
  // Puts the handler it was installed over back, when it is still the current one; a handler
  // installed over it since stays.
  static void remove();
  static bool isInstalled();

  // The terminate handler itself: reports the current exception, then calls the previous
  // handler (or aborts when there was none).
  [[noreturn]] static void terminateHandler();
  // Steps before the previous handler: reports `exception` and waits for its delivery. Answers
  // false, doing nothing but a log line, for every exception after the first.
  static bool handle(const platform::Exception& exception);
  // The handler found at installation; null when none.
  static std::terminate_handler previousHandler();
  // Lets the next exception be reported again.
  static void resetForTesting();
};

}  // namespace tidora
