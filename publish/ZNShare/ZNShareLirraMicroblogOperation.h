// "LirraMicroblog": shares through the compose page on the Lirra Microblog channel, and owns the
// app's Lirra Microblog session (the engine's stored token). Binding always opens the
// account-connect screen, even over a valid session, so the user can change the account.
//
// Main thread only. Made with create().
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareComposePageOperation.h"

namespace tidora {

class LMEngine;

class ZNShareLirraMicroblogOperation : public ZNShareComposePageOperation {
 public:
  static constexpr const char* kName = "LirraMicroblog";
  static constexpr const char* kPageTitle = "丽拉微博分享";

  static std::shared_ptr<ZNShareLirraMicroblogOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  // Opens the compose page (channel 1) on the key window; the page reports 0 after a post
  // attempt, 1 when the user leaves it. Under the system look that wants it, the status bar goes
  // back to the default style first. `controller` is not used.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;
  // Whether the engine holds a valid session (the stored token is read into a new engine).
  bool isAccountBinded() override;
  // true: opens the account-connect screen for Lirra Microblog, whatever the session. false:
  // the engine logs out, forgetting the stored token.
  void bindAccount(bool bind) override;

  // The engine in use: reused while its session is valid, else a new one with the app's
  // registration, authorising, the server table's redirect address, not user-exclusive.
  std::shared_ptr<LMEngine> _getEngine();

 protected:
  ZNShareLirraMicroblogOperation() = default;

 private:
  std::shared_ptr<LMEngine> engine_;
};

}  // namespace tidora
