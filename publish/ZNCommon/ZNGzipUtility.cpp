/*
 * Forwards to gzipCompress, passing the method name that its log lines carry.
 */
#include "publish/ZNCommon/ZNGzipUtility.h"

#include "publish/ZNCommon/Extensions/NSData+ZNGzip.h"

namespace tidora {

std::optional<platform::Data> ZNGzipUtility::gzipData(std::span<const uint8_t> data) {
  return gzipCompress(data, "+[ZNGzipUtility gzipData:]");
}

}  // namespace tidora
