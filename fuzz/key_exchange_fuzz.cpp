// The statistics host's key-exchange reply on any bytes, read for a fixed session: the key it
// yields must have its three fields, none holding the field separator.
#include "fuzz/FuzzSupport.h"
#include "publish/QVStat/QVStatV5RecordUploader.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The session the seed replies were enciphered with.
  constexpr std::string_view kSession = "fuzz5e55";
  const auto key =
      tidora::QVStatV5RecordUploader::_keyFromReply(tidora::fuzz::bytesOf(data, size), kSession);
  if (!key) return 0;
  for (const std::string* field : {&key->keyB, &key->keyType, &key->keyId}) {
    check(field->find('|') == std::string::npos);
  }
  return 0;
}
