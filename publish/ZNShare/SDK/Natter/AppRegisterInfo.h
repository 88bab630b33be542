// What the chat app keeps of an app registered with it: its names and descriptions (with their
// Traditional Chinese and English forms), addresses, update flags and times, type list and
// developer information. A keyed-archive record ("AppRegisterInfo") of the chat-app client;
// nothing in this app makes or stores one. A new record has nil, 0 and NO.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/KeyedArchive.h"

namespace tidora {

struct AppRegisterInfo final : public platform::Archivable {
  static constexpr const char* kClassName = "AppRegisterInfo";

  uint32_t appInfoVer = 0;
  bool needUpdateInfo = false;
  bool needUpdateIcon = false;
  bool needUpdateWatermark = false;
  std::optional<std::string> appName;
  std::optional<std::string> appName4ZhTw;
  std::optional<std::string> appName4EnUs;
  std::optional<std::string> appID;
  std::optional<std::string> appIdentifier;
  std::optional<std::string> appDescription;
  std::optional<std::string> appDescription4ZhTw;
  std::optional<std::string> appDescription4EnUs;
  std::optional<std::string> appInstallUrl;
  bool appAddedByUser = false;
  std::optional<std::string> appIconUrl;
  std::optional<std::string> appWatermarkUrl;
  uint32_t lastUpdateInfoTime = 0;
  uint32_t lastUpdateWatermarkTime = 0;
  uint32_t lastUpdateIconTime = 0;
  std::optional<std::string> appTypeList;
  std::optional<std::string> appDevInfo;
  uint32_t appInfoFlag = 0;
  uint32_t appUpdateVersion = 0;
  bool appCanShowNew = false;
  bool isNewApp = false;

  // "{ name:NAME appid:APPID}", "(null)" standing for a nil one.
  std::string description() const;

  std::string archiveClassName() const override { return kClassName; }
  // Registers the class with the keyed archives. Every field is written, in the chat app's key
  // order, under its key: texts as objects, the version and the three update times as integers,
  // the info flag and the update version as 32-bit integers, the flags as booleans. The keys
  // mostly follow the fields ("needUpdateWaterMark"; "description...", "appurl", "added",
  // "appiconurl", "appwatermarkurl", "apptypelist", "appdevinfo", "appinfoflag",
  // "appupdateversion", "appcanshownew", "isnewapp" for the others). A missing key reads as nil,
  // 0 or NO. Any thread; idempotent.
  static void registerArchiveClass();
};

}  // namespace tidora
