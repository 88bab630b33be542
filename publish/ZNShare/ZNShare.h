// The share framework's entry object. A screen hands it a payload (ZNShareData), the view over
// which a picker is laid and the controller on which an operation presents its own page
// (ZNShareShowArgs), a callback and an opaque tag. The share object shows a picker listing its
// items; the picked item goes to the operation of the same name after the checks every share
// passes (something picked, an operation of that name, a network when it needs one, a picture
// when the payload is one); the status comes back to the caller as a ZNShareResult, once.
//
// The same object answers the share-account settings: whether an operation's account is bound,
// and binding or unbinding it.
//
// Status codes, the same everywhere in the app:
//   0 handed over or sent          (the operations)
//   1 cancelled or nothing to do   (nothing picked, no operation of that name, a cancel)
//   2 failed                       (the operations; a show without a view to show over)
//   3 no network                   (the share object)
//   4 picture missing              (the share object: a wallpaper payload without bytes)
//   5 the chat app is missing or does not support the API (the two chat operations)
//
// Lifetime: a share object serves one show. While the show is open, the picker keeps the show's
// tag and its select callback, both of which keep the share object; an operation that answers
// later keeps its tag, which keeps it too. Once a result is delivered the share object lets go of
// its pickers, the picker lets go of the tag, and the object goes with the last of them. A later
// show on it finds no picker and does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "publish/ZNShare/ZNShareData.h"
#include "publish/ZNShare/ZNShareItem.h"
#include "publish/ZNShare/ZNShareSelectUI.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class ZNShare;
class ZNShareOperationManager;
class ZNShareUIManager;

// The answer of one share. Read-only.
class ZNShareResult {
 public:
  static constexpr int kSent = 0;
  static constexpr int kCancelled = 1;
  static constexpr int kFailed = 2;
  static constexpr int kNoNetwork = 3;
  static constexpr int kPictureMissing = 4;
  static constexpr int kChatAppMissing = 5;

  ZNShareResult(int statusCode, std::shared_ptr<ZNShareItem> shareItem, ZNShareData shareData,
                std::shared_ptr<void> tag);

  static std::shared_ptr<ZNShareResult> resultWithStatusCode(int statusCode,
                                                             std::shared_ptr<ZNShareItem> shareItem,
                                                             ZNShareData shareData,
                                                             std::shared_ptr<void> tag);
  // The status, item and payload of `prototype` with `tag` in place of its tag.
  static std::shared_ptr<ZNShareResult> resultWithPrototype(const ZNShareResult& prototype,
                                                            std::shared_ptr<void> tag);

  int statusCode() const { return statusCode_; }
  // The picked item; null when nothing was picked.
  std::shared_ptr<ZNShareItem> shareItem() const { return shareItem_; }
  // The payload of the show.
  const ZNShareData& shareData() const { return shareData_; }
  // The caller's tag, as it was given (null stays null).
  const std::shared_ptr<void>& tag() const { return tag_; }
  // True exactly when the status is 0.
  bool succeed() const { return statusCode_ == kSent; }

 private:
  int statusCode_;
  std::shared_ptr<ZNShareItem> shareItem_;
  ZNShareData shareData_;
  std::shared_ptr<void> tag_;
};

// Called once per show with its result.
using ZNShareCallback = std::function<void(const ZNShareResult&)>;

// The two places of a share request: the view over which the picker is laid (the screens pass the
// application's window) and the controller on which operations present their own pages (the
// screens pass themselves). Both are retained for as long as the request lives, which is until
// its result is delivered.
class ZNShareShowArgs {
 public:
  ZNShareShowArgs(std::shared_ptr<platform::ui::View> selectView,
                  std::shared_ptr<platform::ui::ViewController> showController);

  static std::shared_ptr<ZNShareShowArgs> argsWithSelectView(
      std::shared_ptr<platform::ui::View> selectView,
      std::shared_ptr<platform::ui::ViewController> showController);

  const std::shared_ptr<platform::ui::View>& selectView() const { return selectView_; }
  void setSelectView(std::shared_ptr<platform::ui::View> view) { selectView_ = std::move(view); }
  const std::shared_ptr<platform::ui::ViewController>& showController() const {
    return showController_;
  }
  void setShowController(std::shared_ptr<platform::ui::ViewController> controller) {
    showController_ = std::move(controller);
  }

 private:
  std::shared_ptr<platform::ui::View> selectView_;
  std::shared_ptr<platform::ui::ViewController> showController_;
};

// The context of one show: handed to the picker as its tag and back with the pick. It keeps the
// share object that made it, so the show lives as long as the picker or an operation holds it.
class ZNShareShowTag {
 public:
  ZNShareShowTag(ZNShareData data, std::shared_ptr<ZNShare> owner,
                 std::shared_ptr<ZNShareShowArgs> args, ZNShareCallback callback,
                 std::shared_ptr<void> tag);

  const ZNShareData& data() const { return data_; }
  void setData(ZNShareData data) { data_ = std::move(data); }
  const std::shared_ptr<ZNShare>& owner() const { return owner_; }
  void setOwner(std::shared_ptr<ZNShare> owner) { owner_ = std::move(owner); }
  const std::shared_ptr<ZNShareShowArgs>& args() const { return args_; }
  void setArgs(std::shared_ptr<ZNShareShowArgs> args) { args_ = std::move(args); }
  // Empty once the show's result has been delivered.
  const ZNShareCallback& callback() const { return callback_; }
  void setCallback(ZNShareCallback callback) { callback_ = std::move(callback); }
  const std::shared_ptr<void>& tag() const { return tag_; }
  void setTag(std::shared_ptr<void> tag) { tag_ = std::move(tag); }

  // Takes the callback out: whoever delivers the result calls what this returns, and a second
  // delivery finds nothing to call.
  ZNShareCallback takeCallback() { return std::exchange(callback_, nullptr); }

 private:
  ZNShareData data_;
  std::shared_ptr<ZNShare> owner_;
  std::shared_ptr<ZNShareShowArgs> args_;
  ZNShareCallback callback_;
  std::shared_ptr<void> tag_;
};

class ZNShare : public std::enable_shared_from_this<ZNShare> {
 public:
  // What the two entries name the app when the payload names none; "%@" is the app's version.
  static constexpr char kScreenAppNameFormat[] = "Tidora%@";
  static constexpr char kControllerAppNameFormat[] = "Ampvale%@";
  // The localized toast the entries show for status 3.
  static constexpr char kNoNetworkTextKey[] = "share_net_work_tip";
  // The localized list of items createDefault reads.
  static constexpr char kItemsTextKey[] = "share_items";

  // A share object with no items, the default pickers (0 menu, 1 panel, 2 pop-up) and the
  // default operations.
  static std::shared_ptr<ZNShare> create();
  // create() with the items of the localized "share_items": entries separated by ";", each parsed
  // by ZNShareItem::itemFromString, those that give an item appended in order. A bundle without
  // the text gives no items.
  static std::shared_ptr<ZNShare> createDefault();

  ZNShare(const ZNShare&) = delete;
  ZNShare& operator=(const ZNShare&) = delete;

  // Appends `item`; null is ignored.
  void addItem(std::shared_ptr<ZNShareItem> item);
  // Removes every item whose operation name is `name`.
  void removeItemByName(const std::string& name);
  // The items in the pickers' order.
  const ZNShareItemList& allItems() const { return items_; }

  // ---- The show family ----
  // Each shows a picker over `args`'s select view listing allItems(); the pick is dispatched
  // and `callback` (may be empty) hears the result once, with `tag` handed back unchanged. When
  // there is no such picker (none registered under the type, or this object has already
  // delivered a result) nothing is shown and no result ever comes. Without a select view (no
  // args, or args without one) nothing is shown and the result is status 2 (failed), at once.

  // The extended selection on `selectUI` (it also sees the payload).
  void showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                    ZNShareCallback callback, std::shared_ptr<void> tag,
                    const std::shared_ptr<ZNShareSelectUI>& selectUI);
  // The extended selection on the picker registered under `type`.
  void showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                    ZNShareCallback callback, std::shared_ptr<void> tag, int type);
  // The panel (type 1).
  void showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                    ZNShareCallback callback, std::shared_ptr<void> tag);
  // The panel (type 1), as showWithData(..., selectUI, panelType).
  void showWithDataPannelType(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                              ZNShareCallback callback, std::shared_ptr<void> tag, int panelType);
  // On `selectUI`: panel type 1 asks for the plain selection (no payload), any other value for
  // the extended one.
  void showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                    ZNShareCallback callback, std::shared_ptr<void> tag,
                    const std::shared_ptr<ZNShareSelectUI>& selectUI, int panelType);

  // The same shows, each on a new createDefault() object.
  static void showWithDataOnDefault(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                                    ZNShareCallback callback, std::shared_ptr<void> tag,
                                    const std::shared_ptr<ZNShareSelectUI>& selectUI);
  static void showWithDataOnDefault(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                                    ZNShareCallback callback, std::shared_ptr<void> tag, int type);
  static void showWithDataOnDefault(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                                    ZNShareCallback callback, std::shared_ptr<void> tag);
  static void showWithDataOnDefaultPannelType(const ZNShareData& data,
                                              std::shared_ptr<ZNShareShowArgs> args,
                                              ZNShareCallback callback, std::shared_ptr<void> tag,
                                              int panelType);
  // Without a callback or a tag.
  static void showWithDataOnDefault(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                                    const std::shared_ptr<ZNShareSelectUI>& selectUI);
  static void showWithDataOnDefault(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                                    int type);
  static void showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args);

  // ---- The two entries of the app's screens ----

  // The main screens' share: a missing app name becomes "Tidora" with the app's version, an app
  // id of 0 the app's id; the picker of `pickerType` is shown on a new createDefault() object.
  // For each result a status of 3 first shows the localized "share_net_work_tip" toast, then
  // `callback` (may be empty) hears the result with `tag` as its tag, then on the iOS 7 look the
  // status bar turns light.
  static void exshowWithData(ZNShareData data, std::shared_ptr<ZNShareShowArgs> args,
                             ZNShareCallback callback, std::shared_ptr<void> tag, int pickerType);
  // A controller's share: as exshowWithData, with "Ampvale" and the version as the missing app
  // name, the app delegate's window as the select view, `controller` as the show controller and
  // the panel (type 1) as the picker; the status bar is left alone.
  static void exShowWithData(ZNShareData data,
                             std::shared_ptr<platform::ui::ViewController> controller,
                             ZNShareCallback callback = {}, std::shared_ptr<void> tag = nullptr);

  // ---- Accounts ----

  // Whether the operation of `name` has its account bound; false for an unknown name.
  bool isAccountBinded(const std::string& name);
  // Binds (true) or unbinds the account of the operation of `name`; nothing for an unknown name.
  void bindAccount(const std::string& name, bool bind);

  // ---- The registries (tests put their own in) ----

  // Null once a result has been delivered.
  const std::shared_ptr<ZNShareUIManager>& uiManager() const { return uiManager_; }
  void setUIManager(std::shared_ptr<ZNShareUIManager> manager) { uiManager_ = std::move(manager); }
  const std::shared_ptr<ZNShareOperationManager>& operationManager() const {
    return operationManager_;
  }
  void setOperationManager(std::shared_ptr<ZNShareOperationManager> manager) {
    operationManager_ = std::move(manager);
  }

  // ---- The steps a pick and an operation's answer take ----

  // Checks, in this order, and delivers the first failure at once: nothing picked (1), no
  // operation of the item's name (1), an operation that needs a network without one (3), a
  // wallpaper payload without picture bytes (4). Otherwise hands the payload to the operation,
  // whose status arrives later through _doCallbackWithItem.
  void _doShareWithItem(const std::shared_ptr<ZNShareItem>& item,
                        const std::shared_ptr<ZNShareShowTag>& showTag);
  // Calls the show's callback, if it still has one, with the status, the item, the show's
  // payload and the caller's tag, then lets go of the pickers. A show's result is delivered once;
  // later calls for the same show only let go of the pickers.
  void _doCallbackWithItem(const std::shared_ptr<ZNShareItem>& item,
                           const std::shared_ptr<ZNShareShowTag>& showTag, int statusCode);

 protected:
  ZNShare() = default;

 private:
  // The extended (true) or plain selection of `selectUI`.
  void select(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
              ZNShareCallback callback, std::shared_ptr<void> tag,
              const std::shared_ptr<ZNShareSelectUI>& selectUI, bool extended);

  ZNShareItemList items_;
  std::shared_ptr<ZNShareUIManager> uiManager_;
  std::shared_ptr<ZNShareOperationManager> operationManager_;
};

}  // namespace tidora
