#include "publish/ZNShare/SDK/Natter/AppSettingItem.h"

#include <memory>
#include <mutex>

#include "publish/ZNShare/SDK/Natter/NatterArchiveFields.h"

namespace tidora {

void AppSettingItem::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace natter_archive;
    platform::ArchiveClass cls;
    cls.name = kClassName;
    cls.encode = [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
      const auto& item = static_cast<const AppSettingItem&>(object);
      encodeText(coder, "appID", item.appID);
      encodeText(coder, "openID", item.openID);
      encodeInt32(coder, "flag", item.flag);
      coder.encodeBool("appAddedByUser", item.appAddedByUser);
    };
    cls.decode = [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
      auto item = std::make_shared<AppSettingItem>();
      item->appID = decodeText(coder, "appID");
      item->openID = decodeText(coder, "openID");
      item->flag = decodeInt32(coder, "flag");
      item->appAddedByUser = coder.decodeBool("appAddedByUser");
      return item;
    };
    platform::registerArchiveClass(std::move(cls));
  });
}

}  // namespace tidora
