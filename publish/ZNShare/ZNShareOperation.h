// A share operation carries one payload to one channel and reports a status through a
// ZNShareOperationCallback: 0 handed over or sent, 1 cancelled, 2 failed, 5 chat app missing
// (3 and 4 are the share object's own). Operations are registered by name in a
// ZNShareOperationManager; the share object calls them after its checks, the milestone card
// calls them directly. Some also own an account session, which the share-account settings bind
// and unbind through them.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareData.h"

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

// An operation's answer: the status and the tag the share was given, handed back unchanged.
using ZNShareOperationCallback =
    std::function<void(int statusCode, const std::shared_ptr<void>& tag)>;

class ZNShareOperation {
 public:
  virtual ~ZNShareOperation() = default;

  // The registry key; nullopt for an operation that has none (the registry ignores it).
  virtual std::optional<std::string> getOperationName() const = 0;
  // Shares `data`; `controller` (may be null) is where the operation presents its own screens.
  // `callback` (may be empty) gets the status and `tag` once, later or never, as each operation
  // says; never inside this call unless the operation says so.
  virtual void shareWithData(const ZNShareData& data,
                             const std::shared_ptr<platform::ui::ViewController>& controller,
                             ZNShareOperationCallback callback, std::shared_ptr<void> tag) = 0;
  // Whether the operation's account is logged in.
  virtual bool isAccountBinded() = 0;
  // Logs the account in (true) or out (false), as each operation says.
  virtual void bindAccount(bool bind) = 0;
  // Whether the share object must see a network before calling shareWithData.
  virtual bool isNeedNetwork() const = 0;
};

// The defaults: no name, sharing does nothing and never calls back, never bound, binding does
// nothing, network needed.
class ZNShareOperationBase : public ZNShareOperation {
 public:
  ZNShareOperationBase() = default;
  ZNShareOperationBase(const ZNShareOperationBase&) = delete;
  ZNShareOperationBase& operator=(const ZNShareOperationBase&) = delete;

  std::optional<std::string> getOperationName() const override { return std::nullopt; }
  void shareWithData(const ZNShareData& /*data*/,
                     const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
                     ZNShareOperationCallback /*callback*/,
                     std::shared_ptr<void> /*tag*/) override {}
  bool isAccountBinded() override { return false; }
  void bindAccount(bool /*bind*/) override {}
  bool isNeedNetwork() const override { return true; }
};

}  // namespace tidora
