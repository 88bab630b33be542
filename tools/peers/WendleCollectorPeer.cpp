/*
 * Turns the bytes of an analytics upload into structs, turns those into text, and runs a local
 * HTTP endpoint that does the first for each POST it reads. A request enters through the handler
 * into answer(), which parses the body, picks a response from the current fault and the parse
 * result, then records the upload. Parsing goes through one Reader passed by reference from
 * function to function, so the order of the read calls is the wire format itself. The fault,
 * delay, observer and kept uploads are shared between server threads and callers, and are touched
 * under mutex_.
 */
#include "tools/peers/WendleCollectorPeer.h"

#include <fmt/format.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <ctime>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Strings.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/ShownField.h"

namespace platform {
namespace {

// Reads the body front to back. The first problem stops it: every later read fails too and the
// problem, with the offset where it was met, is kept.
class Reader {
 public:
  // Keeps a view and not a copy, so the bytes must outlive the Reader.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  size_t offset() const { return offset_; }
  // Cannot wrap below zero: offset_ moves forward just after a check against left(), and otherwise
  // only back to an earlier position.
  size_t left() const { return bytes_.size() - offset_; }

  // The first message wins. Callers that have already consumed the field set offset_ back before
  // calling, so that the message points at the field's start.
  void fail(std::string_view what) {
    if (error_.empty()) error_ = fmt::format("{} at byte {}", what, offset_);
  }

  // Reads a big-endian number of up to 8 bytes: 00 78 gives (0 << 8 | 0x00) and then (0 << 8 |
  // 0x78), which is 120. A number cut short consumes nothing, so the error offset is where the
  // number began.
  uint64_t unsignedOf(size_t width, std::string_view field) {
    // Zero after a failure means that a later count reads as 0 and its loop does not run.
    if (failed()) return 0;
    if (left() < width) {
      fail(fmt::format("{} cut short", field));
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[offset_ + i];
    offset_ += width;
    return value;
  }

  uint8_t byte(std::string_view field) { return static_cast<uint8_t>(unsignedOf(1, field)); }
  uint16_t uint16(std::string_view field) { return static_cast<uint16_t>(unsignedOf(2, field)); }
  // The cast keeps the bit pattern, so FF FF FF FF reads as -1.
  int32_t int32(std::string_view field) { return static_cast<int32_t>(unsignedOf(4, field)); }
  int64_t int64(std::string_view field) { return static_cast<int64_t>(unsignedOf(8, field)); }
  // Reinterprets the four bytes as an IEEE float without converting the number: 41 C8 00 00
  // becomes 25.0, not 1103626240.
  float float32(std::string_view field) {
    return std::bit_cast<float>(static_cast<uint32_t>(unsignedOf(4, field)));
  }
  double float64(std::string_view field) { return std::bit_cast<double>(unsignedOf(8, field)); }

  // A failed read yields false, so an optional field behind the flag is skipped. For a value above
  // 1 the offset goes back by one byte, so the error names the flag itself and not the byte after
  // it.
  bool flag(std::string_view field) {
    const size_t at = offset_;
    const uint8_t value = byte(field);
    if (value > 1 && !failed()) {
      offset_ = at;
      fail(fmt::format("{} is {} (a flag is 0 or 1)", field, value));
    }
    return value == 1;
  }

  Data bytes(size_t count, std::string_view field) {
    if (failed()) return {};
    // The announced length is compared with what is left before anything is allocated, so a false
    // 32-bit length cannot ask for gigabytes.
    if (left() < count) {
      fail(fmt::format("{} announces {}, {} left", field, formatExactByteCount(count), left()));
      return {};
    }
    Data out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
             bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
    return out;
  }

  // A 16-bit byte length and that many bytes of UTF-8, at most 255 UTF-16 units of text.
  std::string string(std::string_view field) {
    // Start of the length prefix. The encoding and length errors below are reported there, while a
    // length that runs past the end is reported after the prefix, where bytes() stopped.
    const size_t at = offset_;
    const uint16_t length = uint16(field);
    const Data raw = bytes(length, field);
    if (failed()) return {};
    std::string text(raw.begin(), raw.end());
    if (!isValidUtf8(text)) {
      offset_ = at;
      fail(fmt::format("{} is not UTF-8", field));
      return {};
    }
    // Counts UTF-16 units and not bytes: 255 Chinese characters of three bytes each take 765 bytes
    // and still pass, while a character that needs a surrogate pair counts as two.
    if (utf16Length(text) > 255) {
      offset_ = at;
      fail(fmt::format("{} is longer than 255 characters", field));
      return {};
    }
    return text;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  std::string error_;
};

// On a failure the event comes back partly filled. The caller still appends it and then leaves its
// loop because in.failed() is true.
WendleCollectedEvent readEvent(Reader& in) {
  WendleCollectedEvent event;
  event.id = in.uint16("event id");
  event.name = in.string("event name");
  const uint16_t parameters = in.uint16("parameter count");
  // Without the failed() test, a body cut short after a count of 65535 would add tens of thousands
  // of empty pairs.
  for (uint16_t i = 0; i < parameters && !in.failed(); ++i) {
    std::string key = in.string("parameter key");
    std::string value = in.string("parameter value");
    event.parameters.emplace_back(std::move(key), std::move(value));
  }
  event.startOffsetMillis = in.int64("event start offset");
  event.durationMillis = in.int64("event duration");
  return event;
}

WendleCollectedError readError(Reader& in) {
  WendleCollectedError error;
  error.id = in.uint16("error id");
  error.timeMillis = in.int64("error time");
  error.errorId = in.string("error id text");
  error.message = in.string("error message");
  error.cause = in.string("error cause");
  error.type = in.byte("error type");
  if (in.flag("report flag")) {
    // The report has a 32-bit length, unlike strings, whose prefix is 16 bits, so it is read here
    // and passed to bytes() directly.
    const auto length = static_cast<size_t>(in.unsignedOf(4, "report length"));
    error.report = in.bytes(length, "report");
  }
  return error;
}

WendleCollectedSession readSession(Reader& in) {
  WendleCollectedSession s;
  s.serializationVersion = in.uint16("serialization version");
  s.appVersion = in.string("session app version");
  s.startMillis = in.int64("session start");
  s.lengthMillis = in.int64("session length");
  s.pausedMillis = in.int64("paused time");
  s.locale = in.string("locale");
  s.timeZone = in.string("time zone");
  s.networkStatus = in.byte("network status");
  s.userId = in.string("user id");
  s.locationPresent = in.flag("location flag");
  // The three location fields take their 20 bytes whatever the location flag says. Making them
  // depend on it would shift every field that follows.
  s.latitude = in.float64("latitude");
  s.longitude = in.float64("longitude");
  s.accuracy = in.float32("accuracy");
  s.pageViews = in.int32("page views");
  s.deviceFlag = in.byte("device flag");
  s.appFlag = in.byte("app flag");
  // The cast turns the byte FF into -1, which genderText() shows as not given.
  s.gender = static_cast<int8_t>(in.byte("gender"));
  // Unlike the location, the birth date has no bytes on the wire when its flag is 0.
  if (in.flag("age flag")) s.birthDateMillis = in.int64("birth date");
  const uint16_t names = in.uint16("event name count");
  for (uint16_t i = 0; i < names && !in.failed(); ++i) {
    std::string name = in.string("counted event name");
    const int32_t count = in.int32("event count");
    s.eventCounts.emplace_back(std::move(name), count);
  }
  const uint16_t events = in.uint16("event log count");
  for (uint16_t i = 0; i < events && !in.failed(); ++i) s.events.push_back(readEvent(in));
  s.eventLogComplete = in.flag("event log complete");
  s.totalErrorCount = in.int32("total error count");
  const uint16_t errors = in.uint16("logged error count");
  for (uint16_t i = 0; i < errors && !in.failed(); ++i) s.errors.push_back(readError(in));
  // These must be consumed even though nothing interprets them: the next session record, or the
  // end of the body, comes right after these four bytes.
  s.reserved1 = in.uint16("session reserved field");
  s.reserved2 = in.uint16("session reserved field");
  return s;
}

// Fills the caller's body in place, so the fields read before a problem stay available to whoever
// examines a refused upload.
void readHeader(Reader& in, WendleCollectedBody& body) {
  body.protocolVersion = in.uint16("protocol version");
  body.adRequestVersion = in.uint16("ad request version");
  body.reserved1 = in.int64("reserved int64");
  body.reserved2 = in.uint16("reserved uint16");
  body.platform = in.uint16("platform");
  body.agentVersion = in.uint16("agent version");
  body.sendMillis = in.int64("send time");
  body.apiKey = in.string("API key");
  body.appVersion = in.string("app version");
  const uint16_t identifiers = in.uint16("identifier count");
  for (uint16_t i = 0; i < identifiers && !in.failed(); ++i) {
    WendleCollectedIdentifier id;
    id.type = in.uint16("identifier type");
    // The type decides the layout of what follows: a string for 6 and 7, a 16-bit length and raw
    // bytes for 4. An unknown type stops the reading because there is no way to tell where its
    // entry ends.
    if (id.type == 6 || id.type == 7) {
      id.text = in.string("identifier");
    } else if (id.type == 4) {
      id.digest = in.bytes(in.uint16("identifier digest length"), "identifier digest");
    } else if (!in.failed()) {
      in.fail(fmt::format("unknown identifier type {}", id.type));
    }
    body.identifiers.push_back(std::move(id));
  }
  body.reserved3 = in.byte("reserved byte");
  body.previousReportSuccessful = in.flag("previous report flag");
  body.initialMillis = in.int64("initial timestamp");
  body.sessionMillis = in.int64("session timestamp");
  const uint16_t properties = in.uint16("property count");
  for (uint16_t i = 0; i < properties && !in.failed(); ++i) {
    std::string key = in.string("property key");
    std::string value = in.string("property value");
    body.properties.emplace_back(std::move(key), std::move(value));
  }
  body.reserved4 = in.uint16("reserved uint16");
  if (in.flag("push token flag")) body.pushToken = in.string("push token");
  const uint16_t options = in.uint16("launch option count");
  for (uint16_t i = 0; i < options && !in.failed(); ++i) {
    std::string key = in.string("launch option key");
    // Creates as many empty strings as announced, at most 65535, and fills them in place. The
    // inner loop needs no failed() test, since reads after a problem return empty strings at once
    // and add nothing.
    std::vector<std::string> values(in.uint16("launch option value count"));
    for (std::string& value : values) value = in.string("launch option value");
    body.launchOptions.emplace_back(std::move(key), std::move(values));
  }
}

std::string utcText(int64_t millis) {
  // Rounds towards minus infinity, so the remainder stays within 0 to 999 for dates before 1970
  // too: -1 ms gives second -1 and remainder 999, shown as 1969-12-31 23:59:59.999. Plain division
  // would give second 0 and a remainder of -1.
  const int64_t seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  // gmtime_r returns null when the year does not fit its int field, which a corrupt timestamp can
  // cause. The raw number is shown then.
  if (gmtime_r(&t, &tm) == nullptr) return fmt::format("{} ms", millis);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d} UTC", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     static_cast<int>(millis - seconds * 1000));
}

std::string inQuotes(std::string_view text) {
  return fmt::format("\"{}\"", shownField(text));
}

// Keeps the order in which the pairs were sent, and repeated keys as well. No pairs give "{}".
std::string pairsText(const WendleTextPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += ", ";
    out += inQuotes(key) + "=" + inQuotes(value);
  }
  return "{" + out + "}";
}

// Negative values are shown as raw milliseconds because both the quotient and the remainder would
// carry the sign: -1500 would come out as "-1.-500 s". For others, 250 gives "0.250 s".
std::string millisText(int64_t millis) {
  return millis < 0 ? fmt::format("{} ms", millis)
                    : fmt::format("{}.{:03d} s", millis / 1000, static_cast<int>(millis % 1000));
}

std::string genderText(int8_t gender) {
  if (gender == 1) return "male";
  if (gender == 0) return "female";
  return "not given";
}

std::string networkText(uint8_t status) {
  if (status == 0) return "not reachable";
  if (status == 2) return "Wi-Fi";
  if (status == 3) return "cellular";
  return fmt::format("unknown ({})", status);
}

// Appends to out. The index counts from 0 and is printed from 1.
void describeSession(std::string& out, size_t index, const WendleCollectedSession& s) {
  out += fmt::format("  session {}: started {}, ", index + 1, utcText(s.startMillis));
  // Any negative length is shown as an open session, not just -1.
  out += s.lengthMillis < 0 ? "not ended" : "length " + millisText(s.lengthMillis);
  out += fmt::format(", paused {}\n", millisText(s.pausedMillis));
  out += fmt::format("    app version {}, locale {}, time zone {}, network {}\n",
                     inQuotes(s.appVersion), inQuotes(s.locale), inQuotes(s.timeZone),
                     networkText(s.networkStatus));
  out += fmt::format("    user id {}, gender {}, birth date {}, page views {}\n",
                     inQuotes(s.userId), genderText(s.gender),
                     s.birthDateMillis ? utcText(*s.birthDateMillis) : std::string("not given"),
                     s.pageViews);
  out += fmt::format("    location {:.3f}, {:.3f} within {:g} m\n", s.latitude, s.longitude,
                     s.accuracy);
  std::string counts;
  for (const auto& [name, count] : s.eventCounts) {
    counts += fmt::format("{}{} x{}", counts.empty() ? "" : ", ", inQuotes(name), count);
  }
  out += fmt::format("    event counts: {}\n", counts.empty() ? "none" : counts);
  out += fmt::format("    events logged: {}{}\n", s.events.size(),
                     s.eventLogComplete ? "" : " (log incomplete: some were refused)");
  for (const WendleCollectedEvent& e : s.events) {
    out +=
        fmt::format("      #{} {} at +{}", e.id, inQuotes(e.name), millisText(e.startOffsetMillis));
    // A duration of zero is left out, so an event without one ends after its offset.
    if (e.durationMillis != 0) out += ", lasting " + millisText(e.durationMillis);
    if (!e.parameters.empty()) out += " " + pairsText(e.parameters);
    out += "\n";
  }
  // The total is the number the client sent, and the second figure counts the records read.
  // Parsing does not compare them, so they may differ in an accepted body.
  out += fmt::format("    errors: {} reported, {} logged\n", s.totalErrorCount, s.errors.size());
  for (const WendleCollectedError& e : s.errors) {
    out += fmt::format("      #{} type {} at {}: {} {} {}", e.id, e.type, utcText(e.timeMillis),
                       inQuotes(e.errorId), inQuotes(e.message), inQuotes(e.cause));
    // Tests for presence and not for size, so a report of zero bytes is still mentioned.
    if (e.report) out += ", report of " + formatExactByteCount(e.report->size());
    out += "\n";
  }
}

}  // namespace

WendleCollectedBody parseWendleUploadBody(std::span<const uint8_t> bytes) {
  WendleCollectedBody body;
  body.size = bytes.size();
  // Without this guard, size() - 4 would wrap round for a shorter body. Exactly four bytes get
  // past it and then fail as a protocol version cut short at byte 0.
  if (bytes.size() < 4) {
    body.error = "shorter than its checksum";
    return body;
  }
  const std::span<const uint8_t> covered = bytes.first(bytes.size() - 4);
  // The inner crc32 call with a null buffer returns zlib's starting value. The result is cast to
  // signed so that it compares bit for bit with the trailer, which is read as an int32.
  body.computedChecksum = static_cast<int32_t>(
      crc32(crc32(0, nullptr, 0), covered.data(), static_cast<uInt>(covered.size())));
  Reader trailer(bytes.last(4));
  body.checksum = trailer.int32("checksum");

  // This reader ends before the trailer, so a body with missing fields fails as cut short and does
  // not take checksum bytes for data.
  Reader in(covered);
  readHeader(in, body);
  const uint16_t sessions = in.uint16("session count");
  for (uint16_t i = 0; i < sessions && !in.failed(); ++i) body.sessions.push_back(readSession(in));
  if (!in.failed() && in.left() > 0) in.fail(formatExactByteCount(in.left()) + " left over");
  // A reading problem takes precedence over a wrong checksum, since it tells where the body went
  // wrong. The checksum is compared only once the body has been read to its end.
  if (in.failed()) {
    body.error = in.error();
  } else if (body.checksum != body.computedChecksum) {
    // The unsigned casts make a checksum with its top bit set print as eight hex digits without a
    // minus sign.
    body.error = fmt::format("checksum {:08X} where the bytes give {:08X}",
                             static_cast<uint32_t>(body.checksum),
                             static_cast<uint32_t>(body.computedChecksum));
  }
  return body;
}

// Uses the same readSession() as an upload, but a lone record has no checksum trailer, so damage
// that leaves the layout intact goes unnoticed. *error is left untouched on success.
std::optional<WendleCollectedSession> parseWendleSessionRecord(std::span<const uint8_t> bytes,
                                                               std::string* error) {
  Reader in(bytes);
  WendleCollectedSession session = readSession(in);
  if (!in.failed() && in.left() > 0) in.fail(formatExactByteCount(in.left()) + " left over");
  if (in.failed()) {
    if (error) *error = in.error();
    return std::nullopt;
  }
  return session;
}

std::string describeWendleSessionRecord(size_t number, const WendleCollectedSession& session) {
  std::string out;
  // Subtracting 1 cancels the 1 that describeSession() adds, so `number` is printed as given.
  describeSession(out, number - 1, session);
  return out;
}

// Also works for a refused body: it shows what was read, defaults for the rest, and ends with the
// error in place of the checksum line.
std::string describeWendleUploadBody(const WendleCollectedBody& body) {
  std::string out = fmt::format("body of {}, protocol {}, agent {}, platform {}, sent {}\n",
                                formatExactByteCount(body.size), body.protocolVersion,
                                body.agentVersion, body.platform, utcText(body.sendMillis));
  out += fmt::format("  API key {}, app version {}\n", inQuotes(body.apiKey),
                     inQuotes(body.appVersion));
  for (const WendleCollectedIdentifier& id : body.identifiers) {
    if (id.type == 4) {
      out += fmt::format("  identifier 4 (MAC digest) {}\n", hexEncode(id.digest));
    } else {
      out += fmt::format("  identifier {} ({}) {}\n", id.type,
                         id.type == 7 ? "advertising" : "vendor", shownField(id.text));
    }
  }
  out += fmt::format("  first launch {}, session {}, earlier report {}\n",
                     utcText(body.initialMillis), utcText(body.sessionMillis),
                     body.previousReportSuccessful ? "succeeded" : "never succeeded");
  out += "  properties " + pairsText(body.properties) + "\n";
  if (body.pushToken) out += "  push token " + shownField(*body.pushToken) + "\n";
  for (const auto& [key, values] : body.launchOptions) {
    std::string joined;
    // A quoted value holds at least its two quote marks, so joined is empty only before the first
    // value, and empty strings in the list still get their commas.
    for (const std::string& value : values)
      joined += (joined.empty() ? "" : ", ") + inQuotes(value);
    out += fmt::format("  launch option {}: {}\n", inQuotes(key), joined);
  }
  out += fmt::format("  sessions: {}\n", body.sessions.size());
  for (size_t i = 0; i < body.sessions.size(); ++i) describeSession(out, i, body.sessions[i]);
  out += body.ok() ? fmt::format("  checksum {:08X} holds\n", static_cast<uint32_t>(body.checksum))
                   : "  unreadable: " + body.error + "\n";
  return out;
}

WendleCollectorPeer::WendleCollectorPeer() {
  // The handler captures this, so the object must stay at its address while the server runs.
  const auto handler = [this](const FakeRequest& request) { return answer(request); };
  server_.route("POST", std::string(kPath), handler);
  // A redirect fault sends the client back here, which it reaches with another method.
  server_.route("GET", std::string(kPath), handler);
}

WendleCollectorPeer::~WendleCollectorPeer() = default;

void WendleCollectorPeer::pointRoles(HostRoles& roles) const {
  roles.setOverride(std::string(HostRoles::kWendle), baseUrl());
}

bool WendleCollectorPeer::writeHostsPlist(const std::filesystem::path& path,
                                          std::string* error) const {
  return addRolesToHostsTable(path, {{std::string(HostRoles::kWendle), baseUrl()}}, error);
}

// answer() copies the fault when it starts, so a request already under way keeps the earlier one.
void WendleCollectorPeer::setFault(WendleCollectorFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void WendleCollectorPeer::setTimeoutDelay(double seconds) {
  std::lock_guard lock(mutex_);
  timeoutDelay_ = seconds;
}

// An answer() that has already copied the old observer may still call it after this returns, so
// what the old one refers to must outlive the requests in progress.
void WendleCollectorPeer::setObserver(std::function<void(const WendleCollectedUpload&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Returns a copy made under the lock, which the caller can read while more uploads arrive.
std::vector<WendleCollectedUpload> WendleCollectorPeer::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_.all();
}

size_t WendleCollectorPeer::uploadCount() const {
  std::lock_guard lock(mutex_);
  return uploads_.size();
}

std::vector<WendleCollectedSession> WendleCollectorPeer::acceptedSessions() const {
  std::lock_guard lock(mutex_);
  std::vector<WendleCollectedSession> sessions;
  uploads_.forEach([&](const WendleCollectedUpload& upload) {
    // Leaves out hang-ups, recorded as 0, as well as 400 and 500. An upload under the Timeout
    // fault is recorded as 200 and counts, even if the client gave up waiting.
    if (upload.answeredStatus < 200 || upload.answeredStatus > 299) return;
    sessions.insert(sessions.end(), upload.body.sessions.begin(), upload.body.sessions.end());
  });
  return sessions;
}

// Clears the peer's uploads and the server's own request list. The fault, delay and observer stay
// as set.
void WendleCollectorPeer::clearRecords() {
  std::lock_guard lock(mutex_);
  uploads_.clear();
  server_.clearRequests();
}

FakeResponse WendleCollectorPeer::answer(const FakeRequest& request) {
  WendleCollectorFault fault;
  double delay;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
    delay = timeoutDelay_;
  }
  // Comes before the method check because a client may follow the 302 with a GET. That GET must be
  // redirected again, or the chain would end in a 405.
  if (fault == WendleCollectorFault::Redirect) {
    return FakeResponse::redirect(server_.url(kPath), 302);
  }
  if (fault == WendleCollectorFault::NotFound) {
    return FakeResponse::text("no collection here", 404);
  }
  if (request.method != "POST") return FakeResponse::text("uploads are posted", 405);

  WendleCollectedUpload upload;
  upload.contentType = request.headers.get("Content-Type").value_or("");
  upload.body = parseWendleUploadBody(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size()));

  // The order of the cases matters: a server error or hang-up applies to unreadable bodies too,
  // while an unreadable body gets its 400 at once even under the Timeout fault.
  FakeResponse response = FakeResponse::text("ok");
  if (fault == WendleCollectorFault::ServerError) {
    response = FakeResponse::text("collector failed", 500);
  } else if (fault == WendleCollectorFault::HangUp) {
    response.hangUp = true;
    response.body = "never sent";
  } else if (!upload.body.ok()) {
    response = FakeResponse::text("unreadable body: " + upload.body.error, 400);
  } else if (fault == WendleCollectorFault::Timeout) {
    response.delaySeconds = delay;
  }
  upload.answeredStatus = response.hangUp ? 0 : response.status;

  std::function<void(const WendleCollectedUpload&)> observer;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the response is returned, so a client that has its answer finds the upload
    // in uploads().
    uploads_.add(upload, requestBytes(request));
    // Copied here and called after the lock is released. mutex_ is not recursive, so an observer
    // that called uploads() under it would deadlock.
    observer = observer_;
  }
  if (observer) observer(upload);
  return response;
}

}  // namespace platform
