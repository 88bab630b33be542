// "ShortMessage": the system's short-message composer with the payload's body, presented over the
// caller's screen. The callback and tag of the share are kept with its composer until that
// composer finishes, then get 1 for cancelled, 2 for failed, 0 for sent, once; a later share's
// composer keeps its own, so each share hears only its own composer. A device that cannot send
// text, or a share with no screen to present on, gets 2 on the next turn of the main loop, so the
// caller's share ends instead of waiting for a composer that never comes. Needs no network.
//
// Main thread only. Made with create().
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/MessageComposeViewController.h"
#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

class ZNShareShortMessageOperation
    : public ZNShareOperationBase,
      public platform::ui::MessageComposeViewControllerDelegate,
      public std::enable_shared_from_this<ZNShareShortMessageOperation> {
 public:
  static constexpr const char* kName = "ShortMessage";
  static constexpr int kStatusSent = 0;
  static constexpr int kStatusCancelled = 1;
  static constexpr int kStatusFailed = 2;

  static std::shared_ptr<ZNShareShortMessageOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  bool isNeedNetwork() const override { return false; }
  // Presents a composer with the body on `controller`, keeping `callback` and `tag` with it until
  // it finishes. Without text messaging, without a controller,
  // or when the controller cannot present it, `callback` gets 2 with `tag` on the next turn of
  // the main loop (if this operation still lives) and nothing is kept.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;

  // The composer finished: it is dismissed (animated) and the callback kept with it gets the
  // status with its tag, once. A composer this operation does not wait for is only dismissed.
  void messageComposeViewController(platform::ui::MessageComposeViewController& controller,
                                    platform::ui::MessageComposeResult result) override;

  // The composers this operation waits for, oldest first.
  std::vector<std::shared_ptr<platform::ui::MessageComposeViewController>> composers() const;

 protected:
  ZNShareShortMessageOperation() = default;

 private:
  // Presents a composer for `body` on `controller` and answers it; null when none could be shown.
  std::shared_ptr<platform::ui::MessageComposeViewController> _displaySMSComposerSheet(
      const std::string& body, const std::shared_ptr<platform::ui::ViewController>& controller);

  struct Pending {
    std::shared_ptr<platform::ui::MessageComposeViewController> composer;
    ZNShareOperationCallback callback;
    std::shared_ptr<void> tag;
  };
  std::vector<Pending> pending_;
};

}  // namespace tidora
