// The share framework's entry point as the main screens use it: a payload (ZNShareData), where
// the picker stands and who presents an operation's screens (ZNShareShowArgs), and the one
// answer a share gives (ZNShareResult).
//
// No channel is wired in yet: a share fills the payload's app name and id, tells the request
// observer what it was asked, and answers "cancelled or no operation" (status 1) on the next
// turn of the main loop, as a picker closed without a choice would.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareData.h"
#include "publish/ZNShare/ZNShareItem.h"

namespace platform::ui {
class Image;
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

struct ZNShareResult {
  // 0 sent, 1 cancelled or no operation, 2 failed, 3 no network, 4 picture missing, 5 chat app
  // missing or without API support.
  int statusCode = 1;
  // The picked channel; empty when cancelled.
  std::shared_ptr<ZNShareItem> shareItem;
};

// Where a share shows: the view that hosts the picker (the application's window) and the
// controller that presents an operation's own screens. Neither is retained.
class ZNShareShowArgs {
 public:
  static std::shared_ptr<ZNShareShowArgs> argsWithSelectView(
      const std::shared_ptr<platform::ui::View>& selectView,
      const std::shared_ptr<platform::ui::ViewController>& showController);

  std::shared_ptr<platform::ui::View> selectView() const { return selectView_.lock(); }
  std::shared_ptr<platform::ui::ViewController> showController() const {
    return showController_.lock();
  }

 private:
  std::weak_ptr<platform::ui::View> selectView_;
  std::weak_ptr<platform::ui::ViewController> showController_;
};

class ZNShare {
 public:
  using Callback = std::function<void(const ZNShareResult&)>;
  // What one share was asked to do, after the app name and id were filled in.
  struct Request {
    ZNShareData data;
    std::shared_ptr<ZNShareShowArgs> args;
    int pickerType = 0;
  };
  using RequestObserver = std::function<void(const Request&)>;

  // Fills a missing app name (localized, with the version) and app id, shows the picker of
  // `pickerType` over the args' select view and calls `callback` once with the result, never
  // inside this call. `tag` is the caller's and not read.
  static void exshowWithData(ZNShareData data, std::shared_ptr<ZNShareShowArgs> args,
                             Callback callback, const void* tag, int pickerType);

  // The app's display name and short version ("Tidora 1.2"), as shares name the app.
  static std::string appNameWithVersion();
  // Sees every request exshowWithData takes (the command line prints them); empty for none.
  static void setRequestObserver(RequestObserver observer);
};

}  // namespace tidora
