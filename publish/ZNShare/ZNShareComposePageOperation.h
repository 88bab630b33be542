// What the three web share operations have in common: each share opens a compose page on the key
// window (else the first window) with the payload, the operation's page title and channel, the
// caller's callback and tag, and the operation as the page's delegate. The operation keeps the page
// until the page removes itself; a page replaced by a later share is still kept until it has
// delivered its status, so no caller's share is left without an answer.
//
// Main thread only. Made in a std::shared_ptr (the page holds its delegate weakly).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "publish/ZNShare/ZNShareOperation.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace tidora {

class ZNShareComposePageOperation
    : public ZNShareOperationBase,
      public kDailyAppSharePageViewControllerDelegate,
      public std::enable_shared_from_this<ZNShareComposePageOperation> {
 public:
  // The page of the latest share, until it removes itself; null before and after.
  const std::shared_ptr<kDailyAppSharePageViewController>& sharePageViewController() const {
    return sharePageViewController_;
  }
  void setSharePageViewController(std::shared_ptr<kDailyAppSharePageViewController> page) {
    sharePageViewController_ = std::move(page);
  }
  // The page is leaving: it stops telling this operation and is let go (it keeps itself alive
  // until its status is out and its view has slid away).
  void kDailyAppSharePageViewControllerRemoveSelfView() override;
  // Where an operation that binds through the account-connect screen opens it:
  // SDKUtility::connect2OpenPlatform by default.
  void setConnectOpener(std::function<void(int channel)> opener) {
    connectOpener_ = std::move(opener);
  }

 protected:
  ZNShareComposePageOperation() = default;

  // Makes the page for `data` with `title` and `classType`, makes this operation its delegate,
  // keeps it as sharePageViewController() and adds its view on top of the key window, or of the
  // application's first window when none is key. The page reports its status through `callback`
  // with `tag`, once. Without any window no page is made and `callback` gets status 2 (failed)
  // at once.
  void openSharePage(const ZNShareData& data, const std::string& title, int classType,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag);
  // Opens the account-connect screen for `channel` through the opener set, if any.
  void openConnectScreen(int channel);

 private:
  void forgetPage(uint64_t serial);

  std::shared_ptr<kDailyAppSharePageViewController> sharePageViewController_;
  // Every page opened that has not reported yet, by the order it was opened in.
  std::map<uint64_t, std::shared_ptr<kDailyAppSharePageViewController>> openPages_;
  uint64_t nextSerial_ = 0;
  std::function<void(int channel)> connectOpener_;
};

}  // namespace tidora
