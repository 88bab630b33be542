// The older generation's upload: every record's line in one body, gzip-compressed, POSTed to the
// root of the older statistics host with the common infos in a "tou" header. No key exchange and
// no cipher, unlike QVStatV5RecordUploader.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStatV5Record.h"

namespace tidora {

class V5RecordUploader {
 public:
  using Records = std::vector<std::shared_ptr<QVStatV5Record>>;

  V5RecordUploader() = default;
  V5RecordUploader(const V5RecordUploader&) = delete;
  V5RecordUploader& operator=(const V5RecordUploader&) = delete;

  // Sends `records` (null entries are skipped) as their descriptions, each followed by "\r\n",
  // in UTF-8, gzip-compressed when `compress` is true, through uploadData(). True when there is
  // nothing to send or the host answered 2xx; false when compression fails or the host does not
  // answer 2xx. The caller keeps the records either way. Blocks for up to the 10-second
  // time-out: call it on a worker thread.
  bool upload(const Records& records, const platform::Value::Dictionary& commonInfos,
              bool compress);
  // upload() without common infos.
  bool upload(const Records& records, bool compress);

  // POSTs `data` to "/" of the host role kV5StatisticsRole as "application/octet-stream" with a
  // 10-second time-out and, when `commonInfos` is not empty, the header "tou" holding their
  // qvStat_v5Join. True for a 2xx answer; false for any other answer, no answer, or a role with
  // no host. Synchronous, on the caller's thread.
  bool uploadData(platform::Data data, const platform::Value::Dictionary& commonInfos);
};

}  // namespace tidora
