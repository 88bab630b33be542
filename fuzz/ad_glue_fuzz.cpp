// The ad glue's three parsers on any bytes: the service's ad configuration, the close-list file
// and the answer of the own ad page's marker script. Whatever they accept must hold the shapes
// the strip relies on, and a close list the app writes must read back as it was, or a closed ad
// would show again after a restart.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/OwnAdPage.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  (void)tidora::parseAdConfig(text);
  (void)tidora::parseOwnAdMeta(text);

  const auto list = tidora::parseAdCloseList(tidora::fuzz::bytesOf(data, size));
  if (!list) return 0;
  const auto saved =
      platform::serializePropertyList(platform::Value(*list), platform::PlistFormat::Xml);
  if (!saved) return 0;
  const auto reread = tidora::parseAdCloseList(*saved);
  check(reread.has_value());
  check(tidora::fuzz::sameValue(platform::Value(*reread), platform::Value(*list)));
  return 0;
}
