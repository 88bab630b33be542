/*
 * Decides how long a stored HTTP answer may be served, and turns an entry into file bytes and
 * back. Freshness is worked out from the stored headers at each call: isFresh compares the
 * lifetime the server granted with the answer's age, both in seconds. After a 304, refreshHeaders
 * merges the new fields so that later calls see the new dates. Encoding writes text lines, an
 * empty line and the raw body; parsing takes the lines off the front and accepts what remains as
 * the body once its length and checksum agree.
 */
#include "platform/net/CachedResponse.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/ByteCount.h"

namespace platform {
namespace {

// The parser compares the whole first line with this text, so changing it makes existing cache
// files unreadable and thus misses.
constexpr std::string_view kMagic = "tidora response cache 1";

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Changes A to Z and leaves other bytes alone, so the result does not depend on the process
// locale.
std::string asciiLowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A whole number of seconds as HTTP writes them (digits only); nullopt otherwise.
std::optional<double> parseSeconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits too large for 64 bits mean a very long time, not a bad value, so they become the
  // largest double. Text such as "-5" or "12a" gives nullopt.
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::max();
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<double>(value);
}

// Splits a field value at the commas that lie outside quoted strings.
std::vector<std::string_view> splitDirectives(std::string_view value) {
  std::vector<std::string_view> out;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    // A quote after a backslash does not open or close a quotation. For example, private="a,b",
    // max-age=60 splits in two, at the second comma.
    if (value[i] == '"' && (i == 0 || value[i - 1] != '\\')) quoted = !quoted;
    if (value[i] == ',' && !quoted) {
      out.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is added even when empty, so an empty field gives one empty directive, which matches
  // no name.
  out.push_back(value.substr(start));
  return out;
}

uint32_t crc32Of(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most uInt bytes at a time.
  while (!bytes.empty()) {
    const size_t chunk = std::min<size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(chunk));
    bytes.remove_prefix(chunk);
  }
  return static_cast<uint32_t>(crc);
}

// Succeeds when the number takes up the entire text, so trailing characters or a leading blank
// fail. The base applies to integers; a floating-point T ignores it and also accepts "inf" and
// "nan", which callers must rule out themselves.
template <typename T>
bool parseNumber(std::string_view text, T& out, int base = 10) {
  const char* end = text.data() + text.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(text.data(), end, out);
  } else {
    r = std::from_chars(text.data(), end, out, base);
  }
  return r.ec == std::errc() && r.ptr == end && !text.empty();
}

std::optional<CachedResponse> rejected(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

CacheControl parseCacheControl(const HttpHeaders& headers) {
  CacheControl control;
  for (const std::string& field : headers.values("Cache-Control")) {
    for (std::string_view directive : splitDirectives(field)) {
      directive = trimSpace(directive);
      const size_t equals = directive.find('=');
      // Without a "=", equals is npos and substr takes the whole directive as the name.
      const std::string name = asciiLowercase(trimSpace(directive.substr(0, equals)));
      std::string_view value = equals == std::string_view::npos
                                   ? std::string_view{}
                                   : trimSpace(directive.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      if (name == "no-store") {
        control.noStore = true;
      } else if (name == "no-cache") {
        control.noCache = true;
      } else if (name == "max-age" && !control.maxAge) {
        // The first max-age wins, even an unreadable one: "max-age=x, max-age=60" gives 0.
        control.maxAge = parseSeconds(value).value_or(0);
      }
    }
  }
  return control;
}

std::optional<double> parseHttpDate(std::string_view text) {
  // curl_getdate needs a NUL-terminated string, which a string_view does not promise.
  const std::string copy(trimSpace(text));
  if (copy.empty()) return std::nullopt;
  const time_t seconds = curl_getdate(copy.c_str(), nullptr);
  if (seconds == -1) return std::nullopt;
  return static_cast<double>(seconds);
}

double CachedResponse::freshnessLifetime() const {
  const CacheControl control = parseCacheControl(headers);
  if (control.maxAge) return *control.maxAge;
  const std::optional<std::string> expiresField = headers.get("Expires");
  if (!expiresField) return 0;
  // An Expires that is no date ("0", "-1") means already expired.
  const std::optional<double> expires = parseHttpDate(*expiresField);
  if (!expires) return 0;
  // Without a readable Date, the moment the answer arrived stands in for it. With Date 1000 and
  // Expires 1600 the lifetime is 600; an Expires before Date gives 0.
  const double date = parseHttpDate(headers.get("Date").value_or("")).value_or(responseTime);
  return std::max(0.0, *expires - date);
}

// Example: Date 1000, sent 1002, received 1005, Age 10, now 1065. The apparent age is 5, the
// corrected age 10 + 3 = 13, and the larger plus 60 seconds of keeping gives 73. The clamps to 0
// keep a server clock that runs ahead, or a local clock set back, from making an answer younger.
double CachedResponse::currentAge(double now) const {
  const double date = parseHttpDate(headers.get("Date").value_or("")).value_or(responseTime);
  const double apparentAge = std::max(0.0, responseTime - date);
  const double ageField = parseSeconds(trimSpace(headers.get("Age").value_or(""))).value_or(0);
  const double correctedAge = ageField + std::max(0.0, responseTime - requestTime);
  return std::max(apparentAge, correctedAge) + std::max(0.0, now - responseTime);
}

bool CachedResponse::isFresh(double now) const {
  if (parseCacheControl(headers).noCache) return false;
  // The comparison is strict and the age is at least 0, so a lifetime of 0 is stale even at the
  // moment of arrival.
  return freshnessLifetime() > currentAge(now);
}

bool CachedResponse::hasValidator() const {
  return headers.contains("ETag") || headers.contains("Last-Modified");
}

HttpResponse CachedResponse::toResponse() const {
  HttpResponse response;
  response.statusCode = statusCode;
  response.headers = headers;
  response.body = body;
  response.finalUrl = url;
  return response;
}

void CachedResponse::refreshHeaders(const HttpHeaders& notModified) {
  static constexpr std::string_view kBodyFields[] = {"Content-Length", "Content-Encoding",
                                                     "Transfer-Encoding", "Content-Range"};
  // Remembers which names this 304 has already supplied. The stored fields of a name are removed
  // at its first appearance; removing them again at a second would drop the value just added and
  // keep just the last of a repeated field.
  HttpHeaders replaced;
  for (const auto& field : notModified.fields()) {
    // No structured binding: clang 14, which the fuzz build uses, cannot capture one.
    const std::string& name = field.first;
    const auto& value = field.second;
    const bool describesBody =
        std::any_of(std::begin(kBodyFields), std::end(kBodyFields),
                    [name](std::string_view f) { return HttpHeaders::sameName(f, name); });
    if (describesBody) continue;
    if (!replaced.contains(name)) headers.remove(name);
    replaced.add(name, value);
    headers.add(name, value);
  }
}

std::string encodeCachedResponse(const CachedResponse& entry) {
  const std::string_view body(reinterpret_cast<const char*>(entry.body.data()), entry.body.size());
  std::string out = fmt::format(
      "{}\nurl: {}\nstatus: {}\nrequest-time: {:.6f}\nresponse-time: {:.6f}\nbody-size: {}\n"
      "body-crc32: {:08x}\n",
      kMagic, entry.url, entry.statusCode, entry.requestTime, entry.responseTime, body.size(),
      crc32Of(body));
  for (const auto& [name, value] : entry.headers.fields()) {
    out += fmt::format("header: {}: {}\n", name, value);
  }
  // The empty line ends the header lines. The body follows unescaped and may itself contain
  // newlines, since the reader goes by body-size.
  out += '\n';
  out += body;
  return out;
}

std::optional<CachedResponse> parseCachedResponse(std::string_view bytes, std::string* error) {
  // Takes a line off the front of bytes, captured by reference, so when the loop below ends bytes
  // holds exactly the body. Text without a closing newline is not a line, which is how a file cut
  // off among its headers is noticed.
  const auto nextLine = [&bytes]() -> std::optional<std::string_view> {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    return line;
  };
  if (nextLine() != kMagic) return rejected(error, "not a response cache file");

  CachedResponse entry;
  std::optional<uint64_t> bodySize;
  std::optional<uint32_t> bodyCrc;
  bool hasUrl = false, hasStatus = false, hasRequestTime = false, hasResponseTime = false;
  for (;;) {
    const std::optional<std::string_view> line = nextLine();
    if (!line) return rejected(error, "the header lines end before the body");
    if (line->empty()) break;
    // Splits at the first ": ", so the value may contain more of them: "header: Content-Type:
    // text/html" hands "Content-Type: text/html" to addLine.
    const size_t colon = line->find(": ");
    if (colon == std::string_view::npos) return rejected(error, "a line without a name");
    const std::string_view name = line->substr(0, colon);
    const std::string_view value = line->substr(colon + 2);
    bool ok = true;
    if (name == "url") {
      entry.url = value;
      ok = hasUrl = !value.empty();
    } else if (name == "status") {
      ok = hasStatus = parseNumber(value, entry.statusCode);
    } else if (name == "request-time") {
      // from_chars reads "inf" and "nan" as numbers, and either would spoil the age arithmetic, so
      // both times must be finite.
      ok = hasRequestTime =
          parseNumber(value, entry.requestTime) && std::isfinite(entry.requestTime);
    } else if (name == "response-time") {
      ok = hasResponseTime =
          parseNumber(value, entry.responseTime) && std::isfinite(entry.responseTime);
    } else if (name == "body-size") {
      uint64_t size = 0;
      ok = parseNumber(value, size);
      bodySize = size;
    } else if (name == "body-crc32") {
      uint32_t crc = 0;
      // The writer pads the checksum to eight hexadecimal digits, so any other length marks a
      // damaged line.
      ok = value.size() == 8 && parseNumber(value, crc, 16);
      bodyCrc = crc;
    } else if (name == "header") {
      ok = entry.headers.addLine(value);
    } else {
      // An unknown name rejects the whole file, so a new kind of line in the encoder needs its own
      // branch here.
      ok = false;
    }
    if (!ok) return rejected(error, fmt::format("a bad \"{}\" line", name));
  }
  // A new entry already has status 200 and times of 0, so a missing line would pass for real data
  // without these flags.
  if (!hasUrl || !hasStatus || !hasRequestTime || !hasResponseTime || !bodySize || !bodyCrc) {
    return rejected(error, "a field is missing");
  }
  // The length must match exactly: extra bytes after the body are refused just like a short one.
  if (bytes.size() != *bodySize) {
    return rejected(error, fmt::format("the body has {} where {} were stored",
                                       formatExactByteCount(bytes.size()), *bodySize));
  }
  if (crc32Of(bytes) != *bodyCrc) return rejected(error, "the body's checksum does not match");
  entry.body.assign(bytes.begin(), bytes.end());
  return entry;
}

}  // namespace platform
