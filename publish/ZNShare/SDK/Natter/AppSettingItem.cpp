/*
 * Registers a writer and a reader for this record with the keyed archives. The key strings alone
 * tie an archived field to its member, so both functions must use the same key with the same type.
 */
#include "publish/ZNShare/SDK/Natter/AppSettingItem.h"

#include "publish/ZNShare/SDK/Natter/NatterArchiveFields.h"

namespace tidora {

void AppSettingItem::registerArchiveClass() {
  using namespace natter_archive;
  registerRecord<AppSettingItem>(
      [](const AppSettingItem& item, platform::KeyedEncoder& coder) {
        encodeText(coder, "appID", item.appID);
        encodeText(coder, "openID", item.openID);
        encodeInt32(coder, "flag", item.flag);
        coder.encodeBool("appAddedByUser", item.appAddedByUser);
      },
      [](AppSettingItem& item, platform::KeyedDecoder& coder) {
        item.appID = decodeText(coder, "appID");
        item.openID = decodeText(coder, "openID");
        item.flag = decodeInt32(coder, "flag");
        item.appAddedByUser = coder.decodeBool("appAddedByUser");
      });
}

}  // namespace tidora
