// One answer kept by the response cache, the rules that say how long it may be served without
// asking the server again, and the plain functions that turn it into the bytes of its file and
// back. The file format is ours: a few "name: value" lines, the response's header fields, an
// empty line, then the body, whose length and CRC-32 the lines carry so that a torn or damaged
// file is recognised and treated as missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpResponse.h"

namespace platform {

// The directives of a response's Cache-Control fields that decide whether and how long it is
// kept. Unknown directives are ignored.
struct CacheControl {
  bool noStore = false;
  // Stored, but checked with the server before every use.
  bool noCache = false;
  // Seconds the answer stays fresh; nullopt when no max-age came. A max-age that is not a
  // number counts as 0: the answer is stale at once.
  std::optional<double> maxAge;
};

// Reads every Cache-Control field of `headers` (directives may be spread over several fields,
// names compare without regard to case, values may be quoted). Never fails: text it cannot read
// is skipped.
CacheControl parseCacheControl(const HttpHeaders& headers);

// The seconds since 1970 that an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the two older
// forms) names; nullopt when `text` is not one.
std::optional<double> parseHttpDate(std::string_view text);

struct CachedResponse {
  // The URL the answer belongs to; a file whose URL differs from the one looked up is a miss
  // (two URLs whose file names collide).
  std::string url;
  int statusCode = 200;
  HttpHeaders headers;
  Data body;
  // When the request that brought the answer (or last confirmed it) was sent and when its
  // answer came, on the platform clock, in seconds since 1970.
  double requestTime = 0;
  double responseTime = 0;

  // How long the answer is fresh from its Date: max-age when given (s-maxage is for shared
  // caches and this one is the user's own), else Expires minus Date, else 0. Nothing is
  // guessed from Last-Modified: an answer without explicit freshness is stale at once.
  double freshnessLifetime() const;
  // The answer's age at `now`: what it had when it arrived (from its Date and its Age field,
  // and the time the exchange took) plus the time it has been kept since.
  double currentAge(double now) const;
  // True when it may be served at `now` without asking the server: not "no-cache", and
  // younger than its freshness lifetime.
  bool isFresh(double now) const;
  // True when it carries an ETag or a Last-Modified the server can be asked about.
  bool hasValidator() const;

  // The answer as a caller receives it: status, stored headers and body, from `url`.
  HttpResponse toResponse() const;

  // Takes the header fields of a 304 that confirmed this answer: each field the 304 names
  // replaces the stored ones of that name, except those that describe the stored body's bytes
  // (Content-Length, Content-Encoding, Transfer-Encoding, Content-Range).
  void refreshHeaders(const HttpHeaders& notModified);
};

// The bytes of the cache file for `entry`.
std::string encodeCachedResponse(const CachedResponse& entry);
// The entry in `bytes`; nullopt, with what is wrong in `error` when one is given, for anything
// that is not a whole, undamaged file of this format (torn, truncated, bit flips in the body,
// a foreign file).
std::optional<CachedResponse> parseCachedResponse(std::string_view bytes,
                                                  std::string* error = nullptr);

}  // namespace platform
