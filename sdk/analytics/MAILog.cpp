#include "sdk/analytics/MAILog.h"

#include <fmt/format.h>

#include <atomic>

#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

std::atomic<bool> debugFlag{false};

// "bool tidora::MAIModel::setValue(const std::string&, ...)" -> "MAIModel::setValue": the
// class and operation, as the phone's lines named the method.
std::string_view operationName(std::string_view pretty) {
  pretty = pretty.substr(0, pretty.find('('));
  if (size_t space = pretty.rfind(' '); space != std::string_view::npos) {
    pretty.remove_prefix(space + 1);
  }
  if (pretty.starts_with("tidora::")) pretty.remove_prefix(8);
  return pretty;
}

std::string_view fileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void MAILog::setDebug(bool debug) {
  debugFlag = debug;
}

bool MAILog::isDebug() {
  return debugFlag;
}

std::string MAILog::line(std::string_view kind, std::string_view message,
                         const std::source_location& where) {
  return fmt::format("{} {} {} ({}:{}) {}: {}", kMAISdkName, kMAISdkVersion,
                     operationName(where.function_name()), fileName(where.file_name()),
                     where.line(), kind, message);
}

void MAILog::error(std::string_view message, std::source_location where) {
  platform::SystemLog::write(line("ERROR", message, where));
}

void MAILog::debug(std::string_view message, std::source_location where) {
  if (debugFlag) platform::SystemLog::write(line("DEBUG", message, where));
}

}  // namespace tidora
