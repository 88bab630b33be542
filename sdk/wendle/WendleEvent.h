// One named event a session logged: when it started, when a timed one ended, its parameters and
// its id among the session's events. Written into the session's current-session file as a keyed
// archive ("WendleEvent") and into upload bodies as an event record.
//
// An event belongs to the session that holds it and is touched only on the SDK's queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"

namespace tidora {

class WendleEvent final : public platform::Archivable {
 public:
  static constexpr const char* kClassName = "WendleEvent";
  // The most parameters an event holds.
  static constexpr size_t kMaxParameters = 10;

  struct Fields {
    std::string name;
    platform::Date started;
    std::optional<platform::Date> ended;
    bool timed = false;
    // The end was set by the session when it paused or ended, not by the app.
    bool automaticallyEnded = false;
    platform::Value::Dictionary parameters;
    int32_t eventLogId = 0;
  };

  // A new event started now, its id the next event count (WendleAutoIncrement).
  static std::shared_ptr<WendleEvent> create(std::string name, bool timed = false,
                                             platform::Value::Dictionary parameters = {});
  // An event with exactly these fields (a stored one, or a test's).
  static std::shared_ptr<WendleEvent> withFields(Fields fields);

  const Fields& fields() const { return fields_; }
  const std::string& name() const { return fields_.name; }
  platform::Date started() const { return fields_.started; }
  std::optional<platform::Date> ended() const { return fields_.ended; }
  bool timed() const { return fields_.timed; }
  bool automaticallyEnded() const { return fields_.automaticallyEnded; }
  const platform::Value::Dictionary& parameters() const { return fields_.parameters; }
  int32_t eventLogId() const { return fields_.eventLogId; }

  void setEnded(std::optional<platform::Date> ended) { fields_.ended = ended; }
  void setAutomaticallyEnded(bool automatically) { fields_.automaticallyEnded = automatically; }

  // Sets each given entry into a copy of the parameters (a null value removes its key) and
  // keeps the copy only when it holds at most kMaxParameters entries. Nothing for none.
  void updateParameters(const platform::Value::Dictionary& parameters);

  // A timed event that has no end yet.
  bool isUnterminated() const { return fields_.timed && !fields_.ended; }
  // Milliseconds from the start to the end of a timed event that has one; else 0.
  int32_t duration() const;
  // Milliseconds from `sessionStart` to this event's start.
  int32_t startOffsetFromSessionStart(platform::Date sessionStart) const;

  // The event record: id, name, parameters (key and value as text), start offset from
  // `sessionStart` and duration.
  platform::Data dataRelativeToSessionStart(platform::Date sessionStart) const;
  // The same record appended to `data`.
  void appendRelativeToSessionStart(platform::Date sessionStart, platform::Data& data) const;

  std::string archiveClassName() const override { return kClassName; }
  // Registers the class with the keyed archives. Any thread; idempotent.
  static void registerArchiveClass();

 private:
  explicit WendleEvent(Fields fields) : fields_(std::move(fields)) {}

  Fields fields_;
};

}  // namespace tidora
