/*
 * Runs a share from the request to its one result. Each show entry funnels into select, which
 * packs the payload, arguments, callback and caller's tag into a show tag and gives it to a
 * picker. The pick returns to _doShareWithItem, which either answers at once or starts an
 * operation, and both routes end in _doCallbackWithItem. Ownership runs through the tags: they
 * hold the share object while a picker or operation still owes an answer. Delivery empties the
 * tag's callback and drops the picker registry, so a share object has to be set up before its show
 * and is not reused afterwards.
 */
#include "publish/ZNShare/ZNShare.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/ZNNetwork.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ZNShareHost.h"
#include "publish/ZNShare/ZNShareOperationManager.h"
#include "publish/ZNShare/ZNShareUIManager.h"

namespace tidora {
namespace {

// The operation's tag: what its answer needs to find its show again.
struct OperationTag {
  // The object that dispatched the pick; it receives the answer even if the show tag's owner is
  // changed meanwhile.
  std::shared_ptr<ZNShare> owner;
  // Not null here, since _doShareWithItem answers a missing item before it builds this tag. An
  // operation reports only a status code, so the item has to travel along.
  std::shared_ptr<ZNShareItem> item;
  std::shared_ptr<ZNShareShowTag> showTag;
};

// One answer path for every operation of every show: the show travels in the tag.
void onOperationAnswer(int statusCode, const std::shared_ptr<void>& tag) {
  if (!tag) return;
  // The cast is unchecked, so an operation must hand back the very tag it was given. The temporary
  // pointer ends with this statement, but the reference stays valid because `tag` still owns the
  // object.
  const auto& operationTag = *std::static_pointer_cast<OperationTag>(tag);
  if (!operationTag.owner) return;
  operationTag.owner->_doCallbackWithItem(operationTag.item, operationTag.showTag, statusCode);
}

// `format` with its "%@" replaced by the app's version.
std::string appNameFromFormat(std::string format) {
  // Only the first "%@" is replaced. With version "3.2", "Tidora%@" is matched at position 6 and
  // its two characters give way to "Tidora3.2"; a format without the mark comes back unchanged.
  if (const size_t at = format.find("%@"); at != std::string::npos) {
    format.replace(at, 2, ZNShareHost::current().version());
  }
  return format;
}

// Fills what the payload leaves out of the app's identity.
void fillAppIdentity(ZNShareData& data, const char* nameFormat) {
  // The two fields are filled independently: a payload with a name but id 0 keeps its name and
  // gains only the id.
  if (data.appName.empty()) data.appName = appNameFromFormat(nameFormat);
  if (data.appId == 0) data.appId = ZNShareHost::current().id();
}

// The entries' answer to each result: the toast for a missing network, the caller's callback
// with the caller's tag, then the status bar when `lightStatusBar`.
ZNShareCallback entryCallback(ZNShareCallback callback, std::shared_ptr<void> tag,
                              bool lightStatusBar) {
  // Everything is captured by value because the result can arrive long after the entry has
  // returned. A show that finds no picker never runs this, so it brings neither toast nor status
  // bar change.
  return [callback = std::move(callback), tag = std::move(tag),
          lightStatusBar](const ZNShareResult& result) {
    // Stands outside the callback check, so the toast appears even for a caller that passed no
    // callback.
    if (result.statusCode() == ZNShareResult::kNoNetwork) {
      kAppToastView::showText(
          platform::Bundle::main().localizedString(ZNShare::kNoNetworkTextKey));
    }
    // The new result lives only until this call returns; a callback that needs it later must copy
    // what it wants.
    if (callback) callback(*ZNShareResult::resultWithPrototype(result, tag));
    // Comes after the callback, so it replaces any style the callback itself set.
    if (lightStatusBar && common::isIos7()) {
      platform::ui::Application::shared().setStatusBarStyle(
          platform::ui::StatusBarStyle::LightContent);
    }
  };
}

// The window the app made; the key window when the app made none.
std::shared_ptr<platform::ui::View> appDelegateWindow() {
  return ZNShareHost::current().appWindow();
}

}  // namespace

// ---- ZNShareResult ----

ZNShareResult::ZNShareResult(int statusCode, std::shared_ptr<ZNShareItem> shareItem,
                             ZNShareData shareData, std::shared_ptr<void> tag)
    : statusCode_(statusCode),
      shareItem_(std::move(shareItem)),
      shareData_(std::move(shareData)),
      tag_(std::move(tag)) {}

std::shared_ptr<ZNShareResult> ZNShareResult::resultWithStatusCode(
    int statusCode, std::shared_ptr<ZNShareItem> shareItem, ZNShareData shareData,
    std::shared_ptr<void> tag) {
  return std::make_shared<ZNShareResult>(statusCode, std::move(shareItem), std::move(shareData),
                                         std::move(tag));
}

std::shared_ptr<ZNShareResult> ZNShareResult::resultWithPrototype(const ZNShareResult& prototype,
                                                                  std::shared_ptr<void> tag) {
  // Item pointer and payload are copied, which leaves the prototype intact for whoever still holds
  // it.
  return resultWithStatusCode(prototype.statusCode_, prototype.shareItem_, prototype.shareData_,
                              std::move(tag));
}

// ---- ZNShareShowArgs and ZNShareShowTag ----

ZNShareShowArgs::ZNShareShowArgs(std::shared_ptr<platform::ui::View> selectView,
                                 std::shared_ptr<platform::ui::ViewController> showController)
    : selectView_(std::move(selectView)), showController_(std::move(showController)) {}

std::shared_ptr<ZNShareShowArgs> ZNShareShowArgs::argsWithSelectView(
    std::shared_ptr<platform::ui::View> selectView,
    std::shared_ptr<platform::ui::ViewController> showController) {
  return std::make_shared<ZNShareShowArgs>(std::move(selectView), std::move(showController));
}

ZNShareShowTag::ZNShareShowTag(ZNShareData data, std::shared_ptr<ZNShare> owner,
                               std::shared_ptr<ZNShareShowArgs> args, ZNShareCallback callback,
                               std::shared_ptr<void> tag)
    : data_(std::move(data)),
      owner_(std::move(owner)),
      args_(std::move(args)),
      callback_(std::move(callback)),
      tag_(std::move(tag)) {}

// ---- ZNShare: making one, its items ----

std::shared_ptr<ZNShare> ZNShare::create() {
  // The constructor is protected, which rules out make_shared. The object must be owned by a
  // shared_ptr from the start, because select and _doShareWithItem call shared_from_this.
  std::shared_ptr<ZNShare> share(new ZNShare());
  share->uiManager_ = ZNShareUIManager::createDefault();
  share->operationManager_ = ZNShareOperationManager::createDefault();
  return share;
}

std::shared_ptr<ZNShare> ZNShare::createDefault() {
  auto share = create();
  // Without the text the bundle answers the key itself, which names no item.
  const std::string list = platform::Bundle::main().localizedString(kItemsTextKey);
  for (auto& item : ZNShareItem::itemsFromList(list)) share->addItem(std::move(item));
  return share;
}

void ZNShare::addItem(std::shared_ptr<ZNShareItem> item) {
  // Dropping null here is what lets removeItemByName dereference each item unchecked. Duplicates
  // are kept.
  if (item) items_.push_back(std::move(item));
}

void ZNShare::removeItemByName(const std::string& name) {
  std::erase_if(items_, [&](const auto& item) { return item->opName() == name; });
}

// ---- ZNShare: the show family ----

void ZNShare::showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                           ZNShareCallback callback, std::shared_ptr<void> tag,
                           const std::shared_ptr<ZNShareSelectUI>& selectUI) {
  select(data, std::move(args), std::move(callback), std::move(tag), selectUI, true);
}

void ZNShare::showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                           ZNShareCallback callback, std::shared_ptr<void> tag, int type) {
  // After a delivered result there is no registry: the show finds no picker.
  const auto selectUI = uiManager_ ? uiManager_->getSelectUIByType(type) : nullptr;
  showWithData(data, std::move(args), std::move(callback), std::move(tag), selectUI);
}

void ZNShare::showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                           ZNShareCallback callback, std::shared_ptr<void> tag) {
  // Type 1 here names the picker, and the selection is the extended one; this differs from
  // panelType 1 below, which asks for the plain one.
  showWithData(data, std::move(args), std::move(callback), std::move(tag), 1);
}

void ZNShare::showWithDataPannelType(const ZNShareData& data,
                                     std::shared_ptr<ZNShareShowArgs> args,
                                     ZNShareCallback callback, std::shared_ptr<void> tag,
                                     int panelType) {
  // The picker is type 1 whatever panelType says; panelType only decides how that picker is asked.
  const auto selectUI = uiManager_ ? uiManager_->getSelectUIByType(1) : nullptr;
  showWithData(data, std::move(args), std::move(callback), std::move(tag), selectUI, panelType);
}

void ZNShare::showWithData(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                           ZNShareCallback callback, std::shared_ptr<void> tag,
                           const std::shared_ptr<ZNShareSelectUI>& selectUI, int panelType) {
  // panelType 1 makes the flag false and leads to select; 0 or 2 makes it true and leads to
  // selectEX.
  select(data, std::move(args), std::move(callback), std::move(tag), selectUI, panelType != 1);
}

void ZNShare::select(const ZNShareData& data, std::shared_ptr<ZNShareShowArgs> args,
                     ZNShareCallback callback, std::shared_ptr<void> tag,
                     const std::shared_ptr<ZNShareSelectUI>& selectUI, bool extended) {
  // Leaves before a show tag exists, so the callback is dropped uncalled and the registry stays in
  // place.
  if (!selectUI) return;
  const bool hasView = args && args->selectView();
  // Copied out now because `args` is moved into the show tag next and is null from then on.
  auto view = hasView ? args->selectView() : nullptr;
  auto showTag = std::make_shared<ZNShareShowTag>(data, shared_from_this(), std::move(args),
                                                  std::move(callback), std::move(tag));
  // A picker needs a view to lay itself over. Without one the caller would wait for ever: the
  // show fails at once.
  if (!hasView) {
    platform::SystemLog::write("Share picker not shown: no view to show it over");
    // The callback runs before the show call returns. Delivery also drops the registry, so trying
    // again with a view needs a new share object.
    _doCallbackWithItem(nullptr, showTag, ZNShareResult::kFailed);
    return;
  }
  // A show dispatches one pick, even from a picker that delivers twice.
  ZNShareSelectCallback onPick = [self = shared_from_this(), picked = std::make_shared<bool>(false)](
                                     const std::shared_ptr<ZNShareItem>& item,
                                     const ZNShareSelectTag& pickTag) {
    // The flag sits behind a shared pointer because a std::function can be copied, and all copies
    // must see the same flag. The first call reads false and sets true; a second reads true and
    // stops.
    if (std::exchange(*picked, true)) return;
    // Another unchecked cast: a picker must return the tag it received, not one of its own.
    self->_doShareWithItem(item, std::static_pointer_cast<ZNShareShowTag>(pickTag));
  };
  if (extended) {
    selectUI->selectEX(items_, view, data, std::move(onPick), std::move(showTag));
  } else {
    selectUI->select(items_, view, std::move(onPick), std::move(showTag));
  }
}

void ZNShare::showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args,
                                    ZNShareCallback callback, std::shared_ptr<void> tag,
                                    const std::shared_ptr<ZNShareSelectUI>& selectUI) {
  // The temporary pointer to the new object is gone after this statement. From then on only the
  // tag and callback held by the picker keep the object; with no picker it is destroyed right
  // here.
  createDefault()->showWithData(data, std::move(args), std::move(callback), std::move(tag),
                                selectUI);
}

void ZNShare::showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args,
                                    ZNShareCallback callback, std::shared_ptr<void> tag,
                                    int type) {
  createDefault()->showWithData(data, std::move(args), std::move(callback), std::move(tag), type);
}

void ZNShare::showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args,
                                    ZNShareCallback callback, std::shared_ptr<void> tag) {
  createDefault()->showWithData(data, std::move(args), std::move(callback), std::move(tag));
}

void ZNShare::showWithDataOnDefaultPannelType(const ZNShareData& data,
                                              std::shared_ptr<ZNShareShowArgs> args,
                                              ZNShareCallback callback,
                                              std::shared_ptr<void> tag, int panelType) {
  createDefault()->showWithDataPannelType(data, std::move(args), std::move(callback),
                                          std::move(tag), panelType);
}

void ZNShare::showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args,
                                    const std::shared_ptr<ZNShareSelectUI>& selectUI) {
  // The null callback becomes an empty std::function, so the result is built for nobody and
  // delivery merely drops the registry.
  showWithDataOnDefault(data, std::move(args), nullptr, nullptr, selectUI);
}

void ZNShare::showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args, int type) {
  showWithDataOnDefault(data, std::move(args), nullptr, nullptr, type);
}

void ZNShare::showWithDataOnDefault(const ZNShareData& data,
                                    std::shared_ptr<ZNShareShowArgs> args) {
  showWithDataOnDefault(data, std::move(args), nullptr, nullptr);
}

// ---- ZNShare: the entries ----

void ZNShare::exshowWithData(ZNShareData data, std::shared_ptr<ZNShareShowArgs> args,
                             ZNShareCallback callback, std::shared_ptr<void> tag,
                             int pickerType) {
  fillAppIdentity(data, kScreenAppNameFormat);
  // `tag` is copied into both arguments rather than moved, since argument evaluation order is
  // unspecified and a move could leave the other use empty.
  showWithDataOnDefault(data, std::move(args), entryCallback(std::move(callback), tag, true), tag,
                        pickerType);
}

void ZNShare::exShowWithData(ZNShareData data,
                             std::shared_ptr<platform::ui::ViewController> controller,
                             ZNShareCallback callback, std::shared_ptr<void> tag) {
  fillAppIdentity(data, kControllerAppNameFormat);
  // If the window is null, select finds no view and the caller gets kFailed at once.
  auto args = ZNShareShowArgs::argsWithSelectView(appDelegateWindow(), std::move(controller));
  showWithDataOnDefault(data, std::move(args), entryCallback(std::move(callback), tag, false),
                        tag);
}

// ---- ZNShare: accounts ----

bool ZNShare::isAccountBinded(const std::string& name) {
  // Delivery drops only the picker registry, so account calls still work on an object whose show
  // is over.
  const auto operation = operationManager_ ? operationManager_->getOperationByName(name) : nullptr;
  return operation && operation->isAccountBinded();
}

void ZNShare::bindAccount(const std::string& name, bool bind) {
  const auto operation = operationManager_ ? operationManager_->getOperationByName(name) : nullptr;
  if (operation) operation->bindAccount(bind);
}

// ---- ZNShare: dispatch and delivery ----

void ZNShare::_doShareWithItem(const std::shared_ptr<ZNShareItem>& item,
                               const std::shared_ptr<ZNShareShowTag>& showTag) {
  // Without a show tag there is no callback to answer, so nothing is delivered and the registry is
  // kept.
  if (!showTag) return;
  // A null item is how a picker reports that it was dismissed.
  if (!item) {
    _doCallbackWithItem(item, showTag, ZNShareResult::kCancelled);
    return;
  }
  const auto operation =
      operationManager_ ? operationManager_->getOperationByName(item->opName()) : nullptr;
  if (!operation) {
    // Same status as a dismissal, but the result carries the item, so a caller can tell the two
    // apart by shareItem().
    _doCallbackWithItem(item, showTag, ZNShareResult::kCancelled);
    return;
  }
  // The network is checked at the moment of the pick, not when the picker opened, and only for
  // operations that need it.
  if (operation->isNeedNetwork() && !ZNNetwork::isNetEnable()) {
    _doCallbackWithItem(item, showTag, ZNShareResult::kNoNetwork);
    return;
  }
  const ZNShareData& data = showTag->data();
  // Only wallpaper payloads are held to this; others reach the operation even with empty image
  // data.
  if (data.isWallpaper && data.imageData.empty()) {
    _doCallbackWithItem(item, showTag, ZNShareResult::kPictureMissing);
    return;
  }
  const auto controller = showTag->args() ? showTag->args()->showController() : nullptr;
  auto operationTag = std::make_shared<OperationTag>(OperationTag{shared_from_this(), item, showTag});
  // The operation may answer during this call or later; both ways go through onOperationAnswer.
  // Should it answer twice, the second finds the callback already taken.
  operation->shareWithData(data, controller, onOperationAnswer, std::move(operationTag));
}

void ZNShare::_doCallbackWithItem(const std::shared_ptr<ZNShareItem>& item,
                                  const std::shared_ptr<ZNShareShowTag>& showTag, int statusCode) {
  // The pickers may go with the registry while this runs from one of their callbacks; they keep
  // themselves alive for that, and this object is kept by whoever called.
  if (showTag) {
    // Taken out before it is called, so a callback that leads back here for the same show cannot
    // run twice. The local copy keeps the function alive during the call.
    if (ZNShareCallback callback = showTag->takeCallback()) {
      callback(*ZNShareResult::resultWithStatusCode(statusCode, item, showTag->data(),
                                                    showTag->tag()));
    }
  }
  // Breaks the ring of share object, registry, picker, show tag and share object, which would
  // otherwise hold itself in memory. It runs after the callback, so the registry is still present
  // while the callback executes, and it runs even when there was nothing to call.
  uiManager_.reset();
}

}  // namespace tidora
