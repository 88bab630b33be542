// The record a session keeps of one error the app reported: its id among the session's errors,
// when it happened, the app's error id, message and cause, its type and an optional live crash
// report. Written into the current-session file as a keyed archive ("WendleError") and into
// upload bodies as an error record. (WendleErrorObject is the error object handed in.)
//
// A record belongs to the session that holds it and is touched only on the SDK's queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"

namespace tidora {

class WendleError final : public platform::Archivable {
 public:
  static constexpr const char* kClassName = "WendleError";

  enum Type : int32_t { kErrorObject = 1, kException = 2, kCrash = 3 };

  struct Fields {
    int32_t errorID = 0;
    platform::Date date;
    std::optional<std::string> errorString;
    std::optional<std::string> errorMessage;
    std::optional<std::string> exceptionString;
    int32_t errorType = kErrorObject;
    platform::Data reportData;
  };

  // A new record dated now, its id the next error count (WendleAutoIncrement).
  static std::shared_ptr<WendleError> errorWithString(std::optional<std::string> errorString,
                                                      std::optional<std::string> message,
                                                      std::optional<std::string> exceptionString,
                                                      int32_t errorType, platform::Data reportData);
  // A record with exactly these fields (a stored one, or a test's).
  static std::shared_ptr<WendleError> withFields(Fields fields);

  const Fields& fields() const { return fields_; }
  int32_t errorID() const { return fields_.errorID; }

  // "errorLogId[%d] errorTime[%@] errorId[%@] errorMessage[%@] exception[%@] type[%d]".
  std::string description() const;

  // Appends the error record: id, time, id text, message, cause, type, and the report when it
  // holds at least one byte.
  void appendToData(platform::Data& data) const;
  // The crash record a session whose process crashed carries after its logged errors.
  static void appendCrashRecord(int32_t errorID, platform::Date date, const platform::Data& report,
                                platform::Data& data);

  std::string archiveClassName() const override { return kClassName; }
  // Registers the class with the keyed archives. Any thread; idempotent.
  static void registerArchiveClass();

 private:
  explicit WendleError(Fields fields) : fields_(std::move(fields)) {}

  Fields fields_;
};

}  // namespace tidora
