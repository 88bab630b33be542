// The oldest statistics upload: records written as "key=value&...\n" lines, gzip-compressed and
// POSTed as one body. Class methods only; each send is synchronous on the caller's thread, so
// callers run them on a worker thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "publish/QVStat/ZNV5Data.h"

namespace tidora {

class ZNV5Util {
 public:
  ZNV5Util() = delete;

  // The date as "yyyyMMdd" on the Gregorian calendar in the device's time zone, with ASCII
  // digits whatever the user's locale; "" for a date the calendar cannot place. Any thread.
  static std::string dateString(platform::Date date);

  // The record's line: each entry in key order as "key=value", joined by "&" and ended by "\n";
  // a date value is written with dateString(), any other value as its description. Keys and
  // values are written as they are, except that a carriage return or a line feed inside them
  // becomes "%0D" or "%0A": a raw one would split the record into lines of its own. "" for a
  // record with no entries.
  static std::string dataWithZNV5Data(const ZNV5Data& record);

  // The lines of all records, concatenated in order; "" for none. `actionName` is not used: the
  // records carry their own names.
  static std::string dataWithNSArray(const std::vector<ZNV5Data>& records,
                                     std::string_view actionName);

  // A POST of `data` to `url` as "application/octet-stream" with a 10-second time-out. Logs
  // "URL:<url>" and "REQUEST:<header fields>". `fileName` is not used.
  static platform::HttpRequest postRequestWithURL(std::string url, platform::Data data,
                                                  std::string_view fileName);

  // Gzips `text` and POSTs it to `url` synchronously. Answers the reply's HTTP status (logging
  // "gzipData:<compressed size>" before and "Response:<status> " after), or 0 with a log line
  // when nothing is sent or nothing comes back: "error no data" for a missing or empty text,
  // "error null data" for text that is not UTF-8, "Error compress file" when gzip fails, and
  // "post fail:Submission error:<code>, <description>\n" when the request fails (the code in
  // the NSURLErrorDomain numbering the server side knows from the phones). `id` is not used.
  // Blocks for up to the 10-second time-out; any thread but the main one.
  static int uploadZippedData(std::optional<std::string_view> text, std::string url,
                              std::string_view id);
};

}  // namespace tidora
