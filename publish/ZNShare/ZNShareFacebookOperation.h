// "Facebook": opens the web sharer page in the browser with the app's store link. The link goes
// into the sharer's "u=" percent-encoded, so its own parameters stay part of it. The share
// reports 0 when the address opened and 2 when it did not, on the next turn of the main loop.
//
// Main thread only. Made with create().
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

class ZNShareFacebookOperation : public ZNShareOperationBase,
                                 public std::enable_shared_from_this<ZNShareFacebookOperation> {
 public:
  static constexpr const char* kName = "Facebook";
  static constexpr std::string_view kSharerHostRole = "sharer";
  static constexpr std::string_view kSharerPath = "/sharer/sharer.php";
  static constexpr std::string_view kAppStoreHostRole = "appstore";

  static std::shared_ptr<ZNShareFacebookOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  // Opens sharerURL(data.appId) through the application; `callback` (if any) gets 0 with `tag`
  // when it opened, 2 when it did not (or a role is not configured), on the next turn of the
  // main loop while this operation lives. `controller` is not used.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;

  // The store link of `appId`: the "appstore" role + "/app/id<appId>?ls=1&mt=8".
  static std::optional<std::string> appStoreURL(uint64_t appId);
  // The "sharer" role + "/sharer/sharer.php?u=" + the store link, percent-encoded; nullopt when
  // either role is unknown.
  static std::optional<std::string> sharerURL(uint64_t appId);

 protected:
  ZNShareFacebookOperation() = default;
};

}  // namespace tidora
