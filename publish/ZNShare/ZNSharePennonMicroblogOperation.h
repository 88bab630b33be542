// "PennonMicroblog": shares through the compose page on the Pennon Microblog channel, and owns
// the app's Pennon Microblog session, restored from the stored login on every account question.
// Binding opens the account-connect screen only when no session is valid.
//
// Main thread only. Made with create().
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareComposePageOperation.h"

namespace tidora {

class PenSdkOauth;

class ZNSharePennonMicroblogOperation : public ZNShareComposePageOperation {
 public:
  static constexpr const char* kName = "PennonMicroblog";
  static constexpr const char* kPageTitle = "鹏农微博分享";

  static std::shared_ptr<ZNSharePennonMicroblogOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  // Opens the compose page (channel 2) on the key window; `controller` is not used.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;
  bool isAccountBinded() override;
  // true: the account-connect screen for Pennon Microblog, only when the session is not valid.
  // false: the three stored keys go and the session's token, open id and lifetime are cleared.
  void bindAccount(bool bind) override;

  // The session, made once; every call takes in the stored login (a token that is not empty
  // and an open id, with the stored lifetime) when there is one, then the registration's app
  // key and secret.
  std::shared_ptr<PenSdkOauth> _getAuth();

 protected:
  ZNSharePennonMicroblogOperation() = default;

 private:
  std::shared_ptr<PenSdkOauth> auth_;
};

}  // namespace tidora
