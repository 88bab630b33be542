/*
 * Plays a hit collector on the loopback address: a posted body is decoded, checked, answered,
 * recorded and then handed to an observer. The checking needs no server and gathers its findings
 * as sentences in the hit, going on after most of them so that one bad hit shows its faults
 * together. It runs even when a fault is set, but only without a fault do its findings decide the
 * answer. One mutex guards the fault, the delay, the records and the observer, which callers
 * change while server threads answer. It is released during the check and the observer's call.
 */
#include "tools/peers/MarquoCollectorPeer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <map>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "tools/peers/ShownField.h"

namespace platform {
namespace {

// Compared as exact text, so another case or spacing, such as "charset=utf-8", is reported too.
constexpr std::string_view kContentType = "application/x-www-form-urlencoded; charset=UTF-8";
constexpr std::string_view kAgentPrefix = "MarquoAnalytics/";
constexpr long long kDayMillis = 86400000LL;
// Hits are dropped unsent after 30 days, so none waits longer (a day's slack for clocks).
constexpr long long kLongestQueueMillis = 31 * kDayMillis;
// 2001-01-01: no hit of this service is older.
constexpr long long kEarliestHitMillis = 978307200000LL;

// The parameters every hit carries, and those each type adds.
const std::vector<std::string>& commonRequired() {
  // Built on the first call, which the language makes safe between threads. This matters because
  // checks run on server threads.
  static const std::vector<std::string> names{"v", "tid", "cid", "an", "t"};
  return names;
}
const std::map<std::string, std::vector<std::string>, std::less<>>& requiredByType() {
  // The keys double as the list of known types. An empty list means a known type that adds
  // nothing, while a type missing from the table is reported as unknown.
  static const std::map<std::string, std::vector<std::string>, std::less<>> table{
      {"appview", {"cd"}},    {"event", {}},     {"social", {"sn", "sa"}}, {"tran", {"ti"}},
      {"item", {"ti", "in"}}, {"exception", {}}, {"timing", {}},
  };
  return table;
}
// What the service assumes for an absent parameter: a client sending it wastes the bytes, and
// one that does shows its model failed to leave it out.
const std::map<std::string, std::string, std::less<>>& assumedValues() {
  // Values are compared as text: "sf" sent as "100" is reported, as "100.0" it is not.
  static const std::map<std::string, std::string, std::less<>> table{
      {"aip", "0"}, {"sf", "100"}, {"tr", "0"}, {"ts", "0"},
      {"tt", "0"},  {"ip", "0"},   {"iq", "0"}, {"exf", "1"},
  };
  return table;
}

bool isUnreserved(char c) {
  // The cast is needed because isalnum is undefined for negative values, which bytes from 0x80 up
  // have where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A form-encoded text decoded, or nullopt with the reason for bytes the form does not allow.
std::optional<std::string> decodeStrict(std::string_view text, std::string* why) {
  // Byte positions in the reasons count from the start of the name or value passed in, not from
  // the start of the body.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text, so "%" or "%4" at the end gives -1 and is refused.
      // "%7C" gives 7 * 16 + 12 = 124, the byte "|".
      const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        *why = "a malformed escape at byte " + std::to_string(i);
        return std::nullopt;
      }
      out += static_cast<char>(high * 16 + low);
      // Together with the loop's own step this passes the three bytes of the escape.
      i += 2;
    } else if (isUnreserved(c)) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      *why = std::string("an unescaped byte 0x") + kHex[byte >> 4] + kHex[byte & 15] + " at byte " +
             std::to_string(i);
      return std::nullopt;
    }
  }
  // Checked on the decoded whole, because one character may be spread over several escapes:
  // "%C3%A9" is a valid "é", while "%C3" alone is not valid.
  if (!isValidUtf8(out)) {
    *why = "text that is no UTF-8";
    return std::nullopt;
  }
  return out;
}

std::optional<long long> decimal(const std::string& text) {
  // 18 digits stay below the largest long long (about 9.2e18), so the value cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "12x" is refused. A minus sign is accepted by
  // from_chars, so callers check the range themselves.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> MarquoCollectedHit::value(std::string_view name) const {
  // A name sent twice gives its first value. A name sent with nothing after it gives "", which
  // differs from the nullopt of an absent one.
  for (const auto& [key, text] : parameters) {
    if (key == name) return text;
  }
  return std::nullopt;
}

MarquoParameters MarquoCollectedHit::stableParameters() const {
  MarquoParameters out;
  for (const auto& pair : parameters) {
    if (pair.first != "ht" && pair.first != "qt" && pair.first != "z") out.push_back(pair);
  }
  return out;
}

MarquoCollectedHit checkMarquoHit(std::string_view body, std::string_view contentType,
                                  std::string_view userAgent, long long nowMillis) {
  MarquoCollectedHit hit;
  hit.body = body;
  hit.contentType = contentType;
  hit.userAgent = userAgent;
  auto problem = [&hit](std::string text) { hit.problems.push_back(std::move(text)); };

  if (contentType != kContentType) {
    problem("the content type is \"" + std::string(contentType) + "\", not \"" +
            std::string(kContentType) + "\"");
  }
  if (!userAgent.starts_with(kAgentPrefix)) {
    problem("the User-Agent \"" + std::string(userAgent) + "\" is not the SDK's");
  }
  // Stops here because the loop below would read an empty body as one nameless pair and add a
  // missing-field problem for each required name.
  if (body.empty()) {
    problem("the body is empty");
    return hit;
  }

  std::set<std::string, std::less<>> seen;
  size_t start = 0;
  // The `<=` gives a trailing "&" its own empty pair: for "v=1&" the second round starts at 4, the
  // body's size, and reports a pair without a name. After a normal last pair `start` is one past
  // the size and the loop ends.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    // Only the first "=" separates. A second one belongs to the value, where it is an unescaped
    // byte and is refused. Without any, the whole pair is the name and the value is empty.
    const size_t equals = pair.find('=');
    std::string why;
    const auto name = decodeStrict(pair.substr(0, equals), &why);
    const auto value = equals == std::string_view::npos
                           ? std::optional<std::string>("")
                           : decodeStrict(pair.substr(equals + 1), &why);
    // A pair that cannot be decoded is left out of the parameters, so a required one is reported
    // again below as missing.
    if (!name || !value) {
      problem("the pair \"" + std::string(pair) + "\" holds " + why);
    } else if (name->empty()) {
      problem("a pair has no name");
    } else {
      // A repeated name is reported but still recorded, so the parameters show what was really
      // sent.
      if (!seen.insert(*name).second) problem("\"" + *name + "\" is sent twice");
      hit.parameters.emplace_back(*name, *value);
    }
    start = end + 1;
  }

  const std::optional<std::string> type = hit.value("t");
  std::vector<std::string> required;
  if (type) {
    auto found = requiredByType().find(*type);
    if (found == requiredByType().end()) {
      problem("the hit type \"" + *type + "\" is unknown");
    } else {
      required = found->second;
    }
  }
  // The common names are added even when the type is unknown or absent. An absent "t" is itself
  // reported through this list.
  required.insert(required.end(), commonRequired().begin(), commonRequired().end());
  for (const std::string& name : required) {
    const std::optional<std::string> value = hit.value(name);
    if (!value || value->empty()) problem("the required \"" + name + "\" is missing");
  }
  // Looks only at a version that was sent. A missing one has already been reported as a required
  // field.
  if (auto v = hit.value("v"); v && *v != "1") problem("the protocol version is \"" + *v + "\"");
  for (const auto& [name, value] : hit.parameters) {
    auto assumed = assumedValues().find(name);
    if (assumed != assumedValues().end() && assumed->second == value) {
      problem("\"" + name + "\" is sent with the value assumed without it, \"" + value + "\"");
    }
  }

  if (const auto ht = hit.value("ht")) {
    const std::optional<long long> millis = decimal(*ht);
    // The upper limit leaves a day for a client whose clock runs ahead of the collector's.
    if (!millis || *millis < kEarliestHitMillis || *millis > nowMillis + kDayMillis) {
      problem("the hit time \"" + *ht + "\" is no time of a hit");
    }
  } else {
    problem("the hit time \"ht\" is missing");
  }
  if (const auto qt = hit.value("qt")) {
    const std::optional<long long> millis = decimal(*qt);
    // The queue time may be left out, but one that is sent must be above 0 and at most 31 *
    // 86400000 = 2678400000 ms.
    if (!millis || *millis <= 0 || *millis > kLongestQueueMillis) {
      problem("the queue time \"" + *qt + "\" is no time a hit waits");
    }
  }
  if (!hit.value("z")) {
    problem("the cache buster \"z\" is missing");
  } else {
    // There is a last parameter to look at, since "z" was just found among them.
    if (hit.parameters.back().first != "z") problem("the cache buster \"z\" is not last");
    const std::string z = *hit.value("z");
    // Checked as text and not with decimal(), which stops at 18 digits: 20 are enough for the
    // largest unsigned 64-bit number.
    if (z.empty() || z.size() > 20 || z.find_first_not_of("0123456789") != std::string::npos) {
      problem("the cache buster \"" + z + "\" is no number");
    }
  }
  return hit;
}

std::string describeMarquoHit(const MarquoCollectedHit& hit) {
  std::string text = "hit answered " + std::to_string(hit.answeredStatus) + "\n";
  for (const auto& [name, value] : hit.parameters) {
    text += "  " + shownField(name) + " = " + shownField(value) + "\n";
  }
  for (const std::string& problem : hit.problems)
    text += "  problem: " + shownField(problem) + "\n";
  return text;
}

MarquoCollectorPeer::MarquoCollectorPeer() {
  // A port the system handed out and took back: nothing listens there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The address asks for port 0, so the system picks a free one and getsockname tells which. The
  // socket never listens, so connections to the port are refused. If a step fails, refusingPort_
  // stays 0.
  if (fd >= 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      refusingPort_ = ntohs(address.sin_port);
    }
    close(fd);
  }
  // The handlers keep `this`, so the peer must stay where it was built.
  server_.route("POST", std::string(kPath),
                [this](const FakeRequest& request) { return answer(request); });
  // A 307 makes the client repeat the POST with its body, where a 302 may turn it into a GET. The
  // hit is recorded only when it arrives at the harvest path.
  server_.route("POST", std::string(kMovedPath),
                [this](const FakeRequest&) { return FakeResponse::redirect(harvestUrl(), 307); });
}

MarquoCollectorPeer::~MarquoCollectorPeer() = default;

std::string MarquoCollectorPeer::refusingUrl() const {
  return "http://127.0.0.1:" + std::to_string(refusingPort_) + std::string(kPath);
}

void MarquoCollectorPeer::pointRoles(HostRoles& roles) const {
  roles.setOverride(std::string(HostRoles::kMarquo), baseUrl());
}

bool MarquoCollectorPeer::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                                          const HostEntries& others, HostsTableFound* found) const {
  HostEntries roles{{std::string(HostRoles::kMarquo), baseUrl()}};
  roles.insert(roles.end(), others.begin(), others.end());
  return addRolesToHostsTable(path, roles, error, found);
}

void MarquoCollectorPeer::setFault(MarquoCollectorFault fault, int count) {
  // Fault and count change under one lock, so no hit meets a new fault with the old count. What
  // was left of the earlier count is dropped.
  std::lock_guard lock(mutex_);
  fault_ = fault;
  faultCount_ = count;
}

void MarquoCollectorPeer::setTimeoutDelay(double seconds) {
  std::lock_guard lock(mutex_);
  timeoutDelay_ = seconds;
}

void MarquoCollectorPeer::setObserver(std::function<void(const MarquoCollectedHit&)> observer) {
  std::lock_guard lock(mutex_);
  // Does not wait for a call already under way: answer() works with a copy, so the earlier
  // observer may still be called after this returns, and what it uses must live that long.
  observer_ = std::move(observer);
}

std::vector<MarquoCollectedHit> MarquoCollectorPeer::hits() const {
  std::lock_guard lock(mutex_);
  return hits_.all();
}

size_t MarquoCollectorPeer::hitCount() const {
  std::lock_guard lock(mutex_);
  return hits_.size();
}

std::vector<MarquoCollectedHit> MarquoCollectorPeer::acceptedHits() const {
  std::lock_guard lock(mutex_);
  std::vector<MarquoCollectedHit> accepted;
  hits_.forEach([&](const MarquoCollectedHit& hit) {
    // A hang-up is recorded as 0 and falls out here. A hit held by the Timeout fault counts as
    // accepted, as its answer is a 200 even if the client had left by then.
    if (hit.answeredStatus >= 200 && hit.answeredStatus < 300) accepted.push_back(hit);
  });
  return accepted;
}

void MarquoCollectorPeer::clearRecords() {
  std::lock_guard lock(mutex_);
  hits_.clear();
}

FakeResponse MarquoCollectorPeer::answer(const FakeRequest& request) {
  MarquoCollectorFault fault;
  double delay;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
    delay = timeoutDelay_;
    // The fault is copied before the count goes down, so the hit that uses up the count still gets
    // it. With a count of 2, the first hit leaves 1 and the second leaves 0 and restores None for
    // the third. A negative count is never touched.
    if (faultCount_ > 0 && --faultCount_ == 0) fault_ = MarquoCollectorFault::None;
  }
  const auto nowMillis = static_cast<long long>(Clock::current().seconds() * 1000);
  MarquoCollectedHit hit =
      checkMarquoHit(request.body, request.headers.get("Content-Type").value_or(""),
                     request.headers.get("User-Agent").value_or(""), nowMillis);

  FakeResponse response = FakeResponse::text("");
  switch (fault) {
    case MarquoCollectorFault::None:
      // Only the first problem goes into the refusal. The full list stays in the record.
      if (!hit.problems.empty()) response = FakeResponse::text(hit.problems.front(), 400);
      break;
    case MarquoCollectorFault::NoContent:
      response = FakeResponse::text("", 204);
      break;
    case MarquoCollectorFault::BadRequest:
      response = FakeResponse::text("refused", 400);
      break;
    case MarquoCollectorFault::ServerError:
      response = FakeResponse::text("collector failed", 500);
      break;
    case MarquoCollectorFault::Unavailable:
      response = FakeResponse::text("try later", 503);
      break;
    case MarquoCollectorFault::RequestTimeout:
      response = FakeResponse::text("too slow", 408);
      break;
    case MarquoCollectorFault::Timeout:
      response.delaySeconds = delay;
      break;
    case MarquoCollectorFault::HangUp:
      response.hangUp = true;
      response.body = "never sent";
      break;
  }
  // Set before recording, so that the stored hit and the one the observer sees both carry the
  // answer.
  hit.answeredStatus = response.hangUp ? 0 : response.status;

  std::function<void(const MarquoCollectedHit&)> observer;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the observer runs, so a look at hits() from the observer already includes
    // this hit.
    hits_.add(hit, requestBytes(request));
    observer = observer_;
  }
  // Called without the lock, because the mutex is not recursive: an observer that calls hits() or
  // setFault() would otherwise block forever.
  if (observer) observer(hit);
  return response;
}

}  // namespace platform
