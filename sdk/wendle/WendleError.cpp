/*
 * Builds error records, appends them to upload bodies in binary form and stores them in keyed
 * archives. A new record draws an id and the current time, while a decoded one goes straight
 * through withFields, so loading uses up no id. Logged errors and crash records share one append
 * function, which keeps their layout identical.
 */
#include "sdk/wendle/WendleError.h"

#include <fmt/format.h>

#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ValueDescription.h"
#include "sdk/wendle/WendleAutoIncrement.h"
#include "sdk/wendle/WendleProtocolData.h"

namespace tidora {
namespace {

// Folds two cases into nullopt: no value at all, and a value that gives no text. Encoding leaves
// unset texts out, so an absent key has to end up as unset here and not as a failure.
std::optional<std::string> stringOf(const platform::ArchiveObject& object) {
  const platform::Value* value = object.valuePtr();
  return value ? value->asString() : std::nullopt;
}

// The order of these calls is the field order of the upload record. Moving one changes the format
// for logged errors and crash records alike.
void appendRecord(int32_t errorID, platform::Date date, const std::optional<std::string>& idText,
                  const std::optional<std::string>& message,
                  const std::optional<std::string>& cause, int32_t type,
                  const platform::Data& report, platform::Data& data) {
  using P = WendleProtocolData;
  P::appendUshort(static_cast<uint32_t>(errorID), data);
  P::appendTimestamp(date, data);
  P::appendString(idText, data);
  P::appendString(message, data);
  P::appendString(cause, data);
  P::appendByte(type, data);
  // This byte tells a reader whether report bytes follow. An empty report ends the record with 0,
  // and nothing is written for its content.
  P::appendByte(report.empty() ? 0 : 1, data);
  if (!report.empty()) P::appendLargeData(report, data);
}

}  // namespace

std::shared_ptr<WendleError> WendleError::errorWithString(
    std::optional<std::string> errorString, std::optional<std::string> message,
    std::optional<std::string> exceptionString, int32_t errorType, platform::Data reportData) {
  Fields fields;
  // Each call uses up one count under the error key, even if the caller later drops the record.
  fields.errorID = WendleAutoIncrement::instance().nextCountFor(WendleAutoIncrement::kErrorKey);
  fields.date = platform::Clock::now();
  fields.errorString = std::move(errorString);
  fields.errorMessage = std::move(message);
  fields.exceptionString = std::move(exceptionString);
  fields.errorType = errorType;
  fields.reportData = std::move(reportData);
  return withFields(std::move(fields));
}

std::shared_ptr<WendleError> WendleError::withFields(Fields fields) {
  // The constructor is private, which std::make_shared could not reach, hence the plain new.
  return std::shared_ptr<WendleError>(new WendleError(std::move(fields)));
}

std::string WendleError::description() const {
  // Keeps unset apart from empty: an unset id prints as errorId[(null)], an empty one as
  // errorId[].
  const auto text = [](const std::optional<std::string>& s) { return s ? *s : "(null)"; };
  return fmt::format(
      "errorLogId[{}] errorTime[{}] errorId[{}] errorMessage[{}] exception[{}] "
      "type[{}]",
      fields_.errorID, platform::description(platform::Value(fields_.date)),
      text(fields_.errorString), text(fields_.errorMessage), text(fields_.exceptionString),
      fields_.errorType);
}

void WendleError::appendToData(platform::Data& data) const {
  appendRecord(fields_.errorID, fields_.date, fields_.errorString, fields_.errorMessage,
               fields_.exceptionString, fields_.errorType, fields_.reportData, data);
}

void WendleError::appendCrashRecord(int32_t errorID, platform::Date date,
                                    const platform::Data& report, platform::Data& data) {
  // The caller supplies the id and date, so writing a crash record draws no new count and reads no
  // clock. The three texts go out as unset.
  appendRecord(errorID, date, std::nullopt, std::nullopt, std::nullopt, kCrash, report, data);
}

void WendleError::registerArchiveClass() {
  static std::once_flag once;
  // A concurrent caller waits here until the first one has finished, so the class is registered
  // whenever this returns. If the registration throws, the flag stays unset and the next call
  // tries again.
  std::call_once(once, [] {
    platform::ArchiveClass cls;
    cls.name = kClassName;
    cls.encode = [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
      // The cast is unchecked. It relies on this function being called just for objects archived
      // under kClassName.
      const Fields& f = static_cast<const WendleError&>(object).fields_;
      coder.encodeInt32("errorID", f.errorID);
      coder.encodeObject("date", platform::Value(f.date));
      if (f.errorString) coder.encodeObject("errorString", platform::Value(*f.errorString));
      if (f.errorMessage) coder.encodeObject("errorMessage", platform::Value(*f.errorMessage));
      if (f.exceptionString) {
        coder.encodeObject("exceptionString", platform::Value(*f.exceptionString));
      }
      coder.encodeInt32("errorType", f.errorType);
      coder.encodeObject("reportData", platform::Value(f.reportData));
    };
    cls.decode = [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
      Fields f;
      f.errorID = coder.decodeInt32("errorID");
      const platform::ArchiveObject date = coder.decodeObject("date");
      const platform::Value* dateValue = date.valuePtr();
      // The date is the one field whose absence rejects the record; missing texts or a missing
      // report leave their fields unset or empty.
      if (dateValue == nullptr || !dateValue->asDate()) {
        coder.fail("an error record needs its date");
        return nullptr;
      }
      f.date = *dateValue->asDate();
      f.errorString = stringOf(coder.decodeObject("errorString"));
      f.errorMessage = stringOf(coder.decodeObject("errorMessage"));
      f.exceptionString = stringOf(coder.decodeObject("exceptionString"));
      f.errorType = coder.decodeInt32("errorType");
      const platform::ArchiveObject report = coder.decodeObject("reportData");
      if (const platform::Value* value = report.valuePtr()) {
        // Anything other than data leaves the report empty, which appendToData then writes as flag
        // 0.
        if (const auto* bytes = value->dataPtr()) f.reportData = *bytes;
      }
      return withFields(std::move(f));
    };
    platform::registerArchiveClass(std::move(cls));
  });
}

}  // namespace tidora
