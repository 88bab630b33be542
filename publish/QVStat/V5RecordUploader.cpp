/*
 * Joins the records' lines into one body, gzips it on request and posts it while the caller waits.
 * Both upload() overloads end in uploadData(), which looks the host up on each call, so a changed
 * role takes effect with the next upload.
 */
#include "publish/QVStat/V5RecordUploader.h"

#include <string>
#include <utility>

#include "platform/net/HttpClient.h"
#include "publish/QVStat/NSDictionary+QVStatV5.h"
#include "publish/QVStat/V5Hosts.h"
#include "publish/ZNCommon/ZNGzipUtility.h"

namespace tidora {

namespace {

constexpr double kTimeoutSeconds = 10.0;

}  // namespace

bool V5RecordUploader::upload(const Records& records,
                              const platform::Value::Dictionary& commonInfos, bool compress) {
  std::string text;
  for (const auto& record : records) {
    if (!record) continue;
    text += record->description();
    text += "\r\n";
  }
  // Comes before the host lookup, so a batch of null entries succeeds even when the role has no
  // host.
  if (text.empty()) return true;

  platform::Data body(text.begin(), text.end());
  if (compress) {
    auto zipped = ZNGzipUtility::gzipData(body);
    if (!zipped) return false;
    body = std::move(*zipped);
  }
  return uploadData(std::move(body), commonInfos);
}

bool V5RecordUploader::upload(const Records& records, bool compress) {
  return upload(records, {}, compress);
}

bool V5RecordUploader::uploadData(platform::Data data,
                                  const platform::Value::Dictionary& commonInfos) {
  const auto url = v5RootUrl(kV5StatisticsRole);
  if (!url) return false;
  auto request = platform::HttpRequest::post(*url, std::move(data), "application/octet-stream");
  request.timeoutSeconds = kTimeoutSeconds;
  // The join percent-escapes the infos, so a line break in a value cannot end the header.
  if (!commonInfos.empty()) request.headers.set("tou", qvStat_v5Join(commonInfos));
  return platform::HttpClient::sendSync(request).succeeded();
}

}  // namespace tidora
