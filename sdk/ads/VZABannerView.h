// The view a publisher places in its layout to show banner ads. It owns no ad logic: its slot
// controller (VZAObjectPrivate, kept in the library's side table under the view) loads, shows
// and refreshes the ads inside it, and the slot's delegate manager reports to the publisher's
// delegate. The view keeps its ad size and its frame in step, checks sizes, forwards the
// publisher's settings to the slot and reports misuse (a publisher log line, never a throw).
//
// Frame and size: any frame or bounds change that gives another size makes a new ad size (a
// custom one unless the size is a standard one) and reloads the last request; any size change
// sets the frame. An alpha other than 0 shows the banner fully opaque.
//
// Main thread only. Made by the create functions (the slot needs the view's identity).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZARequest.h"

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZADelegateManager;
class VZAObjectPrivate;
class VZAWebView;

// One element of a list of sizes a publisher hands over: a boxed VZAAdSize, or a value of
// another kind, which readers of sizes skip.
using VZAAdSizeBox = std::variant<VZAAdSize, platform::Value>;

class VZABannerView : public platform::ui::View {
 public:
  // ---- Creation ----
  // A banner of `frame` whose ad size is the frame's size (VZAAdSizeFromCGSize).
  static std::shared_ptr<VZABannerView> create(const platform::ui::Rect& frame = {});
  // A banner of `adSize` at the origin; null, with a publisher log line naming the size, when
  // the size is not valid.
  static std::shared_ptr<VZABannerView> createWithAdSize(VZAAdSize adSize);
  // The same, moved to `origin`.
  static std::shared_ptr<VZABannerView> createWithAdSize(VZAAdSize adSize,
                                                         platform::ui::Point origin);
  // A banner as a layout file's loader makes it: the frame only, no slot until awakeFromNib.
  static std::shared_ptr<VZABannerView> createForNib(const platform::ui::Rect& frame);
  // Gives a loaded banner its slot, whose ad type becomes a banner of the frame's size without a
  // reload; the frame stays as loaded and its size is not checked.
  void awakeFromNib();

  // Cancels the slot's pending and future work and drops its side-table entry.
  ~VZABannerView() override;

  // ---- Settings, kept by the slot controller ----
  std::string adUnitID() const;
  void setAdUnitID(std::string adUnitID);
  // The controller full-screen ad actions are presented from; not retained. A load needs it.
  std::shared_ptr<platform::ui::ViewController> rootViewController() const;
  void setRootViewController(std::weak_ptr<platform::ui::ViewController> controller);
  // The publisher's delegate, kept (not retained) by the slot's delegate manager, which also
  // learns this view as its ad view.
  std::shared_ptr<VZABannerViewDelegate> delegate() const;
  void setDelegate(std::weak_ptr<VZABannerViewDelegate> delegate);
  // Whether the slot has reloaded on its own timer; the mediated ad's view; the ad's web view.
  bool hasAutoRefreshed() const;
  std::shared_ptr<platform::ui::View> mediatedAdView() const;
  std::shared_ptr<VZAWebView> webView() const;

  // ---- Size ----
  // The slot's ad type's size; zero width, height and flags without a slot or an ad type.
  VZAAdSize adSize() const;
  // setAdSize(adSize, true).
  void setAdSize(VZAAdSize adSize);
  // Nothing without a slot or for the current size; an invalid size is refused with the publisher
  // log line. Otherwise the frame takes the size at its origin (without the frame rule) and the
  // slot a banner type of the size, reloading the last request when `reload` is set.
  void setAdSize(VZAAdSize adSize, bool reload);
  // The size the ad takes in points.
  platform::ui::Size intrinsicContentSize() const;
  // The sizes the server may answer with; none for a plain banner (ZODBannerView keeps a list).
  virtual std::optional<std::vector<VZAAdSizeBox>> validAdSizes() const { return std::nullopt; }

  // ---- Loading ----
  // The slot loads `request`. Without a root view
  // controller nothing loads: the publisher log says so and the delegate gets code 0 for the
  // request. For a null request the slot loads a default one.
  void loadRequest(std::shared_ptr<VZARequest> request);

  // The slot controller, or null before awakeFromNib of a loaded banner.
  std::shared_ptr<VZAObjectPrivate> objectPrivate() const;
  // The slot's delegate manager, or null without a slot.
  std::shared_ptr<VZADelegateManager> delegateManager() const;

 protected:
  explicit VZABannerView(const platform::ui::Rect& frame);

  // Clear background, and a new slot for this view kept in the side table.
  virtual void commonInitializer();
  // The frame and bounds rule: a size that differs from the ad size's becomes the new ad size.
  void boundsSizeDidChange(platform::ui::Size oldSize) override;
  // Any alpha but 0 shows the banner fully opaque.
  double alphaForSetting(double alpha) const override { return alpha == 0 ? 0 : 1; }

  // Makes a T, runs commonInitializer and sets the frame's size as ad size.
  template <class T>
  static std::shared_ptr<T> makeWithFrame(const platform::ui::Rect& frame) {
    std::shared_ptr<T> view(new T(frame));
    view->commonInitializer();
    view->setAdSize(VZAAdSizeFromCGSize(frame.size));
    return view;
  }
  // Makes a T of `adSize` (null when the size is invalid), at `origin` when given.
  template <class T>
  static std::shared_ptr<T> makeWithAdSize(VZAAdSize adSize,
                                           std::optional<platform::ui::Point> origin) {
    if (!checkAdSize(adSize)) return nullptr;
    std::shared_ptr<T> view(new T(platform::ui::Rect{}));
    view->commonInitializer();
    view->setAdSize(adSize);
    if (origin) view->moveTo(*origin);
    return view;
  }
  template <class T>
  static std::shared_ptr<T> makeForNib(const platform::ui::Rect& frame) {
    return std::shared_ptr<T>(new T(frame));
  }

 private:
  // Whether `adSize` is valid; the publisher log line when it is not.
  static bool checkAdSize(VZAAdSize adSize);
  void moveTo(platform::ui::Point origin);

  bool applyingSize_ = false;  // the size step's own frame change must not re-enter the rule
};

}  // namespace tidora
