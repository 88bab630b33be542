// "NatterFriend": hands the payload to the Natter app as a post for the user's timeline (scene
// 1). A payload without a link carries the maker's web site, so the post always leads somewhere.
//
// Main thread only. Made with create().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

class ZNShareNatterFriendOperation : public ZNShareOperationBase {
 public:
  static constexpr const char* kName = "NatterFriend";
  static constexpr int32_t kScene = 1;
  static constexpr const char* kNotInstalledLog =
      "natter is not installed or not support post to timeline!";
  // The role of the maker's web site, the link of a payload without one.
  static constexpr std::string_view kMakerSiteHostRole = "makersite";

  static std::shared_ptr<ZNShareNatterFriendOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  // As "Natter" (ZNShareNatterOperation::sendToNatter), to the timeline, calling back inside this
  // call; an empty url becomes makerSiteURL().
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;

  // The "makersite" role's base URL as configured now; empty when the role is unknown.
  static std::string makerSiteURL();

 protected:
  ZNShareNatterFriendOperation() = default;
};

}  // namespace tidora
