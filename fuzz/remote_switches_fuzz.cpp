// The remote switches on any bytes, both as the service's answer and as the switch file: the
// switches of an answer that the app saves must read back from the file as they were, or the
// storage-clean module would come and go between launches.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/RemoteSwitchConfig.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto stored = tidora::parseRemoteSwitchFile(tidora::fuzz::bytesOf(data, size))) {
    (void)stored->isShowClearModule();
    (void)stored->isEmpty();
  }
  const auto answer = tidora::parseRemoteSwitchReply(tidora::fuzz::textOf(data, size));
  if (!answer) return 0;
  // The file is written as saveToFile writes it; a JSON null cannot go into it, and then
  // nothing is saved.
  const auto saved = platform::serializePropertyList(answer->config(), platform::PlistFormat::Xml);
  if (!saved) return 0;
  const auto reread = tidora::parseRemoteSwitchFile(*saved);
  check(reread.has_value());
  check(reread->isShowClearModule() == answer->isShowClearModule());
  check(reread->isEmpty() == answer->isEmpty());
  return 0;
}
