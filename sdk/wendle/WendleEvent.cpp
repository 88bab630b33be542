/*
 * Creates events, merges in later parameters and turns the result into an upload record or a keyed
 * archive. Start and end are kept as absolute dates; offset and duration are computed on request,
 * so the session start is passed in and not stored. Parameters keep their value types until the
 * upload record is written, where they become text. Events restored from an archive keep their id
 * and start.
 */
#include "sdk/wendle/WendleEvent.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ValueDescription.h"
#include "sdk/wendle/WendleAutoIncrement.h"
#include "sdk/wendle/WendleProtocolData.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

// Milliseconds between two dates as the 32-bit count the record widens; a span beyond 32 bits
// saturates, as the phone's conversion did.
int32_t milliseconds32(platform::Date from, platform::Date to) {
  // Truncates toward zero: 1.2345 s is 1234.5 ms and gives 1234, and -1.5 ms gives -1.
  const double millis = std::trunc(to.timeIntervalSince(from) * 1000.0);
  // NaN fails both comparisons below and would reach the cast, whose result is then undefined, so
  // it is caught first.
  if (std::isnan(millis)) return 0;
  // The limits are tested as doubles because casting an out-of-range double is undefined too. They
  // lie near 24.8 days: a span of 30 days is 2592000000 ms and returns INT32_MAX.
  if (millis >= 2147483647.0) return INT32_MAX;
  if (millis <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(millis);
}

// Gives nullopt for a missing value as well as for one that is not a date. Decoding treats that as
// fatal for the start, but as "not ended" for the end.
std::optional<platform::Date> dateOf(const platform::ArchiveObject& object) {
  const platform::Value* value = object.valuePtr();
  if (value == nullptr) return std::nullopt;
  return value->asDate();
}

}  // namespace

std::shared_ptr<WendleEvent> WendleEvent::create(std::string name, bool timed,
                                                 platform::Value::Dictionary parameters) {
  Fields fields;
  fields.name = std::move(name);
  fields.started = platform::Clock::now();
  fields.timed = timed;
  fields.parameters = std::move(parameters);
  fields.eventLogId = WendleAutoIncrement::instance().nextCountFor(WendleAutoIncrement::kEventKey);
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("WendleEvent: initWithName eventLogId[{}]", fields.eventLogId));
  return withFields(std::move(fields));
}

std::shared_ptr<WendleEvent> WendleEvent::withFields(Fields fields) {
  return std::shared_ptr<WendleEvent>(new WendleEvent(std::move(fields)));
}

void WendleEvent::updateParameters(const platform::Value::Dictionary& parameters) {
  if (parameters.empty()) return;
  // Working on a copy makes the update all or nothing. With 9 entries held, two new keys make 11,
  // and the whole call is dropped, including its removals and replacements.
  platform::Value::Dictionary merged = fields_.parameters;
  for (const auto& [key, value] : parameters) {
    if (value.isNull()) {
      merged.erase(key);
    } else {
      merged.insert_or_assign(key, value);
    }
  }
  // Just the final size counts. With 10 entries held, a call that adds one key and removes another
  // passes, even if the copy held 11 for a moment.
  if (merged.size() <= kMaxParameters) fields_.parameters = std::move(merged);
}

int32_t WendleEvent::duration() const {
  // An end set on an untimed event is ignored. A result of 0 can also mean a timed event still
  // running, which isUnterminated tells apart.
  if (!fields_.timed || !fields_.ended) return 0;
  return milliseconds32(fields_.started, *fields_.ended);
}

int32_t WendleEvent::startOffsetFromSessionStart(platform::Date sessionStart) const {
  // Negative when the event started before the given session start.
  return milliseconds32(sessionStart, fields_.started);
}

platform::Data WendleEvent::dataRelativeToSessionStart(platform::Date sessionStart) const {
  platform::Data data;
  appendRelativeToSessionStart(sessionStart, data);
  return data;
}

void WendleEvent::appendRelativeToSessionStart(platform::Date sessionStart,
                                               platform::Data& data) const {
  using P = WendleProtocolData;
  P::appendUshort(static_cast<uint32_t>(fields_.eventLogId), data);
  P::appendString(fields_.name, data);
  // The count goes ahead of the pairs so that a reader knows how many key and value texts follow.
  P::appendUshort(static_cast<uint32_t>(fields_.parameters.size()), data);
  for (const auto& [key, value] : fields_.parameters) {
    P::appendString(key, data);
    P::appendString(platform::description(value), data);
  }
  // An event that starts 10 s into the session and runs 2.5 s writes 10000, then 2500.
  P::appendLong(startOffsetFromSessionStart(sessionStart), data);
  P::appendLong(duration(), data);
}

void WendleEvent::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::ArchiveClass cls;
    cls.name = kClassName;
    cls.encode = [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
      const Fields& f = static_cast<const WendleEvent&>(object).fields_;
      coder.encodeObject("name", platform::Value(f.name));
      coder.encodeObject("started", platform::Value(f.started));
      // Leaving the key out is how an open event is stored; on decoding, a timed one is
      // unterminated again.
      if (f.ended) coder.encodeObject("ended", platform::Value(*f.ended));
      coder.encodeBool("timed", f.timed);
      coder.encodeBool("automaticallyEnded", f.automaticallyEnded);
      if (!f.parameters.empty()) coder.encodeObject("parameters", platform::Value(f.parameters));
      // Stored as an integer object and not with encodeInt32, so decoding has to fetch it with
      // decodeObject and asInteger. Both sides must change together.
      coder.encodeObject("eventLogId", platform::Value(int64_t{f.eventLogId}));
    };
    cls.decode = [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
      Fields f;
      const platform::ArchiveObject name = coder.decodeObject("name");
      const platform::Value* nameValue = name.valuePtr();
      const std::optional<platform::Date> started = dateOf(coder.decodeObject("started"));
      // Name and start are required. Any other field that is absent or of the wrong kind does not
      // reject the event here.
      if (nameValue == nullptr || !nameValue->asString() || !started) {
        coder.fail("an event needs a name and a start");
        return nullptr;
      }
      f.name = *nameValue->asString();
      f.started = *started;
      f.ended = dateOf(coder.decodeObject("ended"));
      f.timed = coder.decodeBool("timed");
      f.automaticallyEnded = coder.decodeBool("automaticallyEnded");
      const platform::ArchiveObject parameters = coder.decodeObject("parameters");
      if (const platform::Value* value = parameters.valuePtr()) {
        if (const auto* dictionary = value->dictionaryPtr()) f.parameters = *dictionary;
      }
      const platform::ArchiveObject id = coder.decodeObject("eventLogId");
      if (const platform::Value* value = id.valuePtr()) {
        // An id that is not an integer becomes 0, the same as the field's default when the key is
        // absent.
        f.eventLogId = static_cast<int32_t>(value->asInteger().value_or(0));
      }
      return withFields(std::move(f));
    };
    platform::registerArchiveClass(std::move(cls));
  });
}

}  // namespace tidora
