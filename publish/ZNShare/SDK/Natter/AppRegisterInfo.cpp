/*
 * Writes an app record to a keyed archive, reads it back, and prints a short form of it.
 * Registration hands over a writer and a reader for the class, which must agree on every key and
 * on the kind of value under it. The writer's sequence becomes the key order in the archive; the
 * reader asks by key, so its different sequence has no effect.
 */
#include "publish/ZNShare/SDK/Natter/AppRegisterInfo.h"

#include <fmt/format.h>

#include "publish/ZNShare/SDK/Natter/NatterArchiveFields.h"

namespace tidora {

std::string AppRegisterInfo::description() const {
  // Doubled braces are fmt's escape for a literal one, so "{}}}" is a placeholder followed by "}".
  // Only an absent text prints "(null)"; an empty one prints nothing.
  return fmt::format("{{ name:{} appid:{}}}", appName.value_or("(null)"), appID.value_or("(null)"));
}

void AppRegisterInfo::registerArchiveClass() {
  using namespace natter_archive;
  registerRecord<AppRegisterInfo>(
      [](const AppRegisterInfo& info, platform::KeyedEncoder& coder) {
        // The chat app's own order of the keys.
        coder.encodeBool("added", info.appAddedByUser);
        // An unset text is still written, as the archive's nil, so the key is present in every
        // record.
        encodeText(coder, "appID", info.appID);
        encodeText(coder, "appIdentifier", info.appIdentifier);
        encodeText(coder, "appName", info.appName);
        encodeText(coder, "appName4ZhTw", info.appName4ZhTw);
        encodeText(coder, "appName4EnUs", info.appName4EnUs);
        encodeText(coder, "description", info.appDescription);
        encodeText(coder, "description4EnUs", info.appDescription4EnUs);
        encodeText(coder, "description4ZhTw", info.appDescription4ZhTw);
        encodeText(coder, "appurl", info.appInstallUrl);
        coder.encodeBool("needUpdateInfo", info.needUpdateInfo);
        coder.encodeBool("needUpdateIcon", info.needUpdateIcon);
        // The key strings are the stored format. Respelling one here and in the reader would make
        // existing archives read as NO, with no error.
        coder.encodeBool("needUpdateWaterMark", info.needUpdateWatermark);
        // Stored as the unsigned number itself: 4294967295 stays 4294967295.
        encodeInteger(coder, "appInfoVer", info.appInfoVer);
        encodeText(coder, "appiconurl", info.appIconUrl);
        encodeText(coder, "appwatermarkurl", info.appWatermarkUrl);
        encodeInteger(coder, "lastUpdateInfoTime", info.lastUpdateInfoTime);
        encodeInteger(coder, "lastUpdateWatermarkTime", info.lastUpdateWatermarkTime);
        encodeInteger(coder, "lastUpdateIconTime", info.lastUpdateIconTime);
        encodeText(coder, "apptypelist", info.appTypeList);
        encodeText(coder, "appdevinfo", info.appDevInfo);
        // Stored as the signed number with the same 32 bits: 4294967294 is written as -2. The
        // reader must use the matching 32-bit call.
        encodeInt32(coder, "appinfoflag", info.appInfoFlag);
        encodeInt32(coder, "appupdateversion", info.appUpdateVersion);
        coder.encodeBool("appcanshownew", info.appCanShowNew);
        coder.encodeBool("isnewapp", info.isNewApp);
      },
      [](AppRegisterInfo& info, platform::KeyedDecoder& coder) {
        info.appInfoVer = decodeInteger(coder, "appInfoVer");
        info.needUpdateInfo = coder.decodeBool("needUpdateInfo");
        info.needUpdateIcon = coder.decodeBool("needUpdateIcon");
        info.needUpdateWatermark = coder.decodeBool("needUpdateWaterMark");
        info.appName = decodeText(coder, "appName");
        info.appName4ZhTw = decodeText(coder, "appName4ZhTw");
        info.appName4EnUs = decodeText(coder, "appName4EnUs");
        info.appID = decodeText(coder, "appID");
        info.appIdentifier = decodeText(coder, "appIdentifier");
        info.appDescription = decodeText(coder, "description");
        info.appDescription4ZhTw = decodeText(coder, "description4ZhTw");
        info.appDescription4EnUs = decodeText(coder, "description4EnUs");
        info.appInstallUrl = decodeText(coder, "appurl");
        info.appAddedByUser = coder.decodeBool("added");
        info.appIconUrl = decodeText(coder, "appiconurl");
        info.appWatermarkUrl = decodeText(coder, "appwatermarkurl");
        info.lastUpdateInfoTime = decodeInteger(coder, "lastUpdateInfoTime");
        info.lastUpdateWatermarkTime = decodeInteger(coder, "lastUpdateWatermarkTime");
        info.lastUpdateIconTime = decodeInteger(coder, "lastUpdateIconTime");
        info.appTypeList = decodeText(coder, "apptypelist");
        info.appDevInfo = decodeText(coder, "appdevinfo");
        // Turns the bits back: a stored -2 reads as 4294967294.
        info.appInfoFlag = decodeInt32(coder, "appinfoflag");
        info.appUpdateVersion = decodeInt32(coder, "appupdateversion");
        info.appCanShowNew = coder.decodeBool("appcanshownew");
        info.isNewApp = coder.decodeBool("isnewapp");
      });
}

}  // namespace tidora
