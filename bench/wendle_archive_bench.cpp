// Keyed archiving of a full session against the same values as a plain binary property list: a
// session record of registered classes holding 1,000 events of 10 parameters each, the graph the
// session-analytics library saves on every pause, archived and unarchived, beside writing and
// reading the plain value. The keyed form should stay within three times the plain one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"

namespace {

using platform::ArchiveObject;
using platform::Date;
using platform::Value;

constexpr int kEvents = 1000;
// sessionGraph also uses this as the stride of its value numbering, so changing it shifts the text
// of nearly every parameter as well as their number.
constexpr int kParameters = 10;

// The class name returned here is repeated as a literal in registerClasses, and the encoder
// registered there casts to this type, so name, type and registration have to change together.
struct Event : platform::Archivable {
  std::string archiveClassName() const override { return "BenchEvent"; }
  std::string name;
  Date time;
  int32_t id = 0;
  Value parameters;
};

struct Session : platform::Archivable {
  std::string archiveClassName() const override { return "BenchSession"; }
  std::string identifier;
  Date start;
  double duration = 0;
  std::vector<std::shared_ptr<Event>> events;
};

// Registers an encoder and a decoder for each class. The two lambdas of a pair agree only through
// their key strings and the kind of call used for each key, so a renamed key or a changed number
// type has to be edited on both sides.
void registerClasses() {
  platform::registerArchiveClass(platform::ArchiveClass{
      "BenchEvent",
      {},
      [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
        // The cast is unchecked. It holds because this encoder is registered under the name that
        // Event itself returns.
        const auto& event = static_cast<const Event&>(object);
        coder.encodeObject("name", event.name);
        coder.encodeObject("time", event.time);
        coder.encodeInt32("id", event.id);
        coder.encodeObject("parameters", event.parameters);
      },
      [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
        auto event = std::make_shared<Event>();
        // Each step of the chain may come back empty, and value_or then supplies a default, so a
        // missing or non-string name becomes an empty string instead of stopping the decode. The
        // comparison in sameSession is what turns such a loss into an error.
        event->name =
            coder.decodeObject("name").toValue().value_or(Value()).asString().value_or("");
        event->time =
            coder.decodeObject("time").toValue().value_or(Value()).asDate().value_or(Date{});
        event->id = coder.decodeInt32("id");
        event->parameters = coder.decodeObject("parameters").toValue().value_or(Value());
        return event;
      },
  });
  platform::registerArchiveClass(platform::ArchiveClass{
      "BenchSession",
      {},
      [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
        const auto& session = static_cast<const Session&>(object);
        coder.encodeObject("identifier", session.identifier);
        coder.encodeObject("start", session.start);
        coder.encodeDouble("duration", session.duration);
        // The events go in as archivable objects, not as ready-made values, so the keyed form
        // carries 1,000 registered instances besides the session. That is the work the plain form
        // doesn't have.
        ArchiveObject::Array events(session.events.begin(), session.events.end());
        coder.encodeObject("events", events);
      },
      [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
        auto session = std::make_shared<Session>();
        session->identifier =
            coder.decodeObject("identifier").toValue().value_or(Value()).asString().value_or("");
        session->start =
            coder.decodeObject("start").toValue().value_or(Value()).asDate().value_or(Date{});
        session->duration = coder.decodeDouble("duration");
        for (const ArchiveObject& item : coder.decodeObject("events").elements()) {
          // An element that is not an Event is dropped, which leaves the list shorter. The size
          // check in sameSession notices that.
          if (auto event = item.objectAs<Event>()) session->events.push_back(std::move(event));
        }
        return session;
      },
  });
}

// Everything is computed from the loop indexes, with no clock or random source, so each run
// measures the same graph.
std::shared_ptr<Session> sessionGraph() {
  auto session = std::make_shared<Session>();
  session->identifier = "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58";
  session->start = Date{1700000000};
  session->duration = 1234.5;
  for (int i = 0; i < kEvents; ++i) {
    auto event = std::make_shared<Event>();
    // Only 23 different names occur, so event 23 is called "event_0" again and the names repeat
    // through the log.
    event->name = "event_" + std::to_string(i % 23);
    event->time = Date{1700000000.0 + i * 1.5};
    event->id = i + 1;
    for (int p = 0; p < kParameters; ++p) {
      // The values cycle through 97 texts. Event 9 with parameter 6 gives 96, and parameter 7
      // gives 97 % 97, so "value 0" returns there.
      event->parameters.set("parameter_" + std::to_string(p),
                            "value " + std::to_string((i * kParameters + p) % 97));
    }
    session->events.push_back(std::move(event));
  }
  return session;
}

// The same values as one plain property list.
Value plainGraph(const Session& session) {
  Value events;
  for (const auto& event : session.events) {
    Value entry;
    // These keys are the ones the registered encoders use, so both forms store the same names and
    // values and differ only in how they are wrapped.
    entry.set("name", event->name);
    entry.set("time", event->time);
    entry.set("id", event->id);
    entry.set("parameters", event->parameters);
    events.append(std::move(entry));
  }
  return Value::Dictionary{{"identifier", session.identifier},
                           {"start", session.start},
                           {"duration", session.duration},
                           {"events", std::move(events)}};
}

// Holds the inputs of all four benchmarks. The classes are registered before anything is archived,
// and the plain value is derived from the same session, so the two forms can't drift apart.
struct Fixture {
  Fixture() {
    registerClasses();
    session = sessionGraph();
    plain = plainGraph(*session);
    archive = *platform::KeyedArchiver::archivedData(session);
    plist = *platform::serializePropertyList(plain, platform::PlistFormat::Binary);
  }
  std::shared_ptr<Session> session;
  Value plain;
  platform::Data archive;
  platform::Data plist;
};

// The static is built once, on the first call. Each benchmark calls this before its timed loop,
// which keeps the setup out of the measured time.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Unarchived, the session must be the one archived: its events in order with their parameters.
bool sameSession(const Session& a, const Session& b) {
  // Equal sizes are established first, since the loop below indexes both lists by the positions of
  // one.
  if (a.identifier != b.identifier || a.events.size() != b.events.size()) return false;
  for (size_t i = 0; i < a.events.size(); ++i) {
    const Event& x = *a.events[i];
    const Event& y = *b.events[i];
    // Times are compared exactly, so the half seconds of every second event must survive the round
    // trip.
    if (x.name != y.name || x.id != y.id || !(x.parameters == y.parameters) ||
        x.time.secondsSince1970 != y.time.secondsSince1970) {
      return false;
    }
  }
  return true;
}

void BM_KeyedArchive(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto data = platform::KeyedArchiver::archivedData(f.session);
    benchmark::DoNotOptimize(data);
  }
  // The rate is based on the keyed archive's own size, while the plain benchmarks use the property
  // list's. Compare the times across the two forms, not the bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.archive.size()));
}

void BM_KeyedUnarchive(benchmark::State& state) {
  const Fixture& f = fixture();
  // One untimed round trip comes first, so a decoder that loses data can't pass as a fast one. The
  // pointer is null when the root is not a Session.
  const auto back = platform::KeyedUnarchiver::unarchiveObject(f.archive).objectAs<Session>();
  if (!back || !sameSession(*back, *f.session)) {
    state.SkipWithError("the unarchived session differs from the archived one");
    // SkipWithError only marks the run as failed and doesn't leave the function, so the return is
    // needed.
    return;
  }
  for (auto _ : state) {
    auto object = platform::KeyedUnarchiver::unarchiveObject(f.archive);
    benchmark::DoNotOptimize(object);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.archive.size()));
}

// Serializes the value prepared in the fixture, so the cost of plainGraph is not part of the
// result.
void BM_PlainPlistWrite(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto data = platform::serializePropertyList(f.plain, platform::PlistFormat::Binary);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plist.size()));
}

void BM_PlainPlistRead(benchmark::State& state) {
  const Fixture& f = fixture();
  if (platform::parsePropertyList(f.plist) != f.plain) {
    state.SkipWithError("the plain property list does not read back");
    return;
  }
  for (auto _ : state) {
    auto value = platform::parsePropertyList(f.plist);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plist.size()));
}

// All four report in milliseconds, so the keyed and plain times can be set side by side.
BENCHMARK(BM_KeyedArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyedUnarchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPlistWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPlistRead)->Unit(benchmark::kMillisecond);

}  // namespace
