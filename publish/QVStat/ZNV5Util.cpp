/*
 * Renders records as text lines and posts text gzip-compressed. The two halves are separate: the
 * text from dataWithNSArray() reaches uploadZippedData() only if the caller passes it on.
 * uploadZippedData() checks and compresses the text, builds the request with postRequestWithURL()
 * and sends it on the calling thread.
 */
#include "publish/QVStat/ZNV5Util.h"

#include <fmt/format.h>

#include <utility>

#include "platform/foundation/Strings.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HttpClient.h"
#include "publish/QVStat/QVStatV5Record.h"
#include "publish/QVStat/ZNV5Log.h"
#include "publish/ZNCommon/Extensions/NSData+ZNGzip.h"

namespace tidora {

namespace {

constexpr double kTimeoutSeconds = 10.0;

// A line break inside a field would end the record early and start a forged one.
std::string withoutLineBreaks(std::string_view text) {
  // Going byte by byte is fine for UTF-8, where these two bytes never occur inside a longer
  // character. "a\r\nb" becomes "a%0D%0Ab".
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// Dates are picked out first so that they appear as the day text of dateString() and not in the
// general description's form.
std::string fieldText(const platform::Value& value) {
  if (const auto date = value.asDate()) return ZNV5Util::dateString(*date);
  return platform::description(value);
}

// The NSURLErrorDomain code the phones reported for the same failure.
int urlErrorCode(platform::HttpError error) {
  switch (error) {
    case platform::HttpError::None:
      return 0;
    case platform::HttpError::Timeout:
      return -1001;
    case platform::HttpError::Dns:
      return -1003;
    case platform::HttpError::ConnectionLost:
      return -1005;
    case platform::HttpError::CannotConnect:
      return -1004;
    case platform::HttpError::NotConnected:
      return -1009;
    case platform::HttpError::Cancelled:
      return -999;
    case platform::HttpError::TooManyRedirects:
      return -1007;
    case platform::HttpError::TooLarge:
      return -1103;
    case platform::HttpError::Other:
      return -1;
  }
  // Reached only by a value outside the cases above. With no default label, a compiler can warn
  // when HttpError gains an enumerator.
  return -1;
}

std::string headersDescription(const platform::HttpHeaders& headers) {
  platform::Value::Dictionary fields;
  // If a name occurs twice, the later value is the one logged.
  for (const auto& field : headers.fields()) fields[field.first] = field.second;
  return platform::description(platform::Value(std::move(fields)));
}

}  // namespace

std::string ZNV5Util::dateString(platform::Date date) {
  return qvStatV5DayString(date);
}

std::string ZNV5Util::dataWithZNV5Data(const ZNV5Data& record) {
  std::string line;
  const auto& data = record.data();
  // Counts down to tell the last field from the others: with two fields the first is followed by
  // '&' (1 left) and the second by '\n' (0 left). An empty record gives "", without a line break.
  size_t remaining = data.size();
  for (const auto& [key, value] : data) {
    --remaining;
    line += withoutLineBreaks(key);
    line += '=';
    line += withoutLineBreaks(fieldText(value));
    line += remaining == 0 ? '\n' : '&';
  }
  return line;
}

std::string ZNV5Util::dataWithNSArray(const std::vector<ZNV5Data>& records,
                                      std::string_view /*actionName*/) {
  std::string text;
  // Needs no separator, as each non-empty record ends its own line.
  for (const auto& record : records) text += dataWithZNV5Data(record);
  return text;
}

platform::HttpRequest ZNV5Util::postRequestWithURL(std::string url, platform::Data data,
                                                   std::string_view /*fileName*/) {
  auto request =
      platform::HttpRequest::post(std::move(url), std::move(data), "application/octet-stream");
  request.timeoutSeconds = kTimeoutSeconds;
  // Logged while building, so both lines appear even when the send fails later.
  znv5Log("URL:" + request.url);
  znv5Log("REQUEST:" + headersDescription(request.headers));
  return request;
}

int ZNV5Util::uploadZippedData(std::optional<std::string_view> text, std::string url,
                               std::string_view /*id*/) {
  // Each failure path returns 0, so only the logged line tells them apart.
  if (!text || text->empty()) {
    znv5Log("error no data");
    return 0;
  }
  if (!platform::isValidUtf8(*text)) {
    znv5Log("error null data");
    return 0;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
  auto zipped = gzipCompress({bytes, text->size()}, "+[ZNV5Util uploadZippedData:withURL:withID:]");
  if (!zipped) {
    znv5Log("Error compress file");
    return 0;
  }
  // Has to precede the send, which moves the compressed bytes away.
  znv5Log(fmt::format("gzipData:{}", zipped->size()));
  const auto response =
      platform::HttpClient::sendSync(postRequestWithURL(std::move(url), std::move(*zipped), {}));
  if (!response.ok()) {
    znv5Log(fmt::format("post fail:Submission error:{}, {}\n", urlErrorCode(response.error),
                        response.errorMessage));
    return 0;
  }
  znv5Log(fmt::format("Response:{} ", response.statusCode));
  return response.statusCode;
}

}  // namespace tidora
