// The records the chat app leaves on the shared pasteboards: a property list of {app id: wire
// dictionary}. Any bytes give a list or none; a list written back reads the same; every entry
// reads as requests, responses and messages within the transport's limits; a text or a media
// record the app writes from what it read reads back the same.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

using tidora::NatterApiUtil;
using tidora::NTCommunicateData;
using tidora::fuzz::check;

namespace {

bool withinUnits(const std::optional<std::string>& text, size_t limit) {
  return !text || platform::utf16Length(*text) <= limit;
}

void checkTextReadsBack(const std::string& text) {
  NTCommunicateData written;
  written.initCommonField(NTCommunicateData::kCommandTextMessage);
  if (!written.MakeTextMessage(text)) return;
  check(written.propertList().has_value());
  check(NTCommunicateData(*written.propertList()).textMessage() == text);
}

void checkMediaReadsBack(const std::shared_ptr<tidora::NTMediaInternalMessage>& flat) {
  NTCommunicateData written;
  if (!written.MakeMediaInternalMessage(flat)) return;
  check(written.propertList().has_value());
  const auto reread = NTCommunicateData(*written.propertList()).mediaInternalMessage();
  check(reread != nullptr);
  check(reread->objectType == flat->objectType && reread->title == flat->title &&
        reread->description == flat->description && reread->thumbData == flat->thumbData &&
        reread->mediaTagName == flat->mediaTagName && reread->mediaUrl == flat->mediaUrl &&
        reread->mediaLowBandUrl == flat->mediaLowBandUrl &&
        reread->mediaDataUrl == flat->mediaDataUrl &&
        reread->mediaLowBandDataUrl == flat->mediaLowBandDataUrl &&
        reread->extInfo == flat->extInfo && reread->fileExt == flat->fileExt);
}

void checkEntry(const platform::Value::Dictionary& dictionary) {
  const NTCommunicateData wire(dictionary);
  if (const auto auth = wire.authRequest()) {
    check(auth->scope.has_value());
    check(withinUnits(auth->scope, NTCommunicateData::kMaxAuthFieldLength) &&
          withinUnits(auth->state, NTCommunicateData::kMaxAuthFieldLength));
  }
  if (const auto text = wire.textMessage()) {
    check(withinUnits(text, NTCommunicateData::kMaxTextLength));
    checkTextReadsBack(*text);
  }
  (void)wire.mediaMessage();
  (void)wire.DataToReq();
  (void)wire.DataToResp();
  if (const auto flat = wire.mediaInternalMessage()) {
    check(withinUnits(flat->title, NTCommunicateData::kMaxTitleLength) &&
          withinUnits(flat->description, NTCommunicateData::kMaxDescriptionLength));
    checkMediaReadsBack(flat);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto list = NatterApiUtil::propertyListFromData(platform::Data(data, data + size));
  if (!list) return 0;
  if (const auto saved = NatterApiUtil::dataFromPropertyList(*list)) {
    const auto reread = NatterApiUtil::propertyListFromData(*saved);
    check(reread && tidora::fuzz::sameValue(*reread, *list));
  }
  const auto* all = list->dictionaryPtr();
  if (!all) return 0;
  for (const auto& [appId, entry] : *all) {
    if (const auto* dictionary = entry.dictionaryPtr()) checkEntry(*dictionary);
  }
  return 0;
}
