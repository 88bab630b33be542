/*
 * Lays out the two tabs over a background and connects them to the rest of the app. Badge
 * notifications arrive through observe, which brings them to the main thread and calls a handler
 * that shows or fades the badge of one tab. Taps go the other way: a click sound, a usage record,
 * then the hook that switches the screen. The observers are registered whether or not the tabs are
 * built, so the code that uses a tab checks it for null first.
 */
#include "src/clean/BottomTabPanel.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "publish/ZNCommon/SoundPlayHelper.h"
#include "src/clean/MainScreenHooks.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Rect;

std::shared_ptr<BottomTabPanel> BottomTabPanel::create(const Rect& frame, bool storageCleanEnabled,
                                                       bool memBoostEnabled) {
  // The observers and the tab actions take a weak pointer from shared_from_this, which works only
  // once a shared_ptr owns the panel. That is why this work is done here and not in the
  // constructor.
  auto panel = std::make_shared<BottomTabPanel>(Token{}, frame);
  panel->observe("storage_showBadge", [](BottomTabPanel& p, const platform::Notification&) {
    p.showStorageBadgeView();
  });
  panel->observe("memory_showBadge", [](BottomTabPanel& p, const platform::Notification& n) {
    p.showMemoryBadgeView(n);
  });
  panel->observe("storage_hideBadge", [](BottomTabPanel& p, const platform::Notification&) {
    p.hideStorageBadgeView();
  });
  panel->observe("memory_hideBadge",
                 [](BottomTabPanel& p, const platform::Notification&) { p.hideMemoryBadgeView(); });
  if (MainScreenHooks::shared().showClearModule()) {
    panel->build(storageCleanEnabled, memBoostEnabled);
  }
  return panel;
}

BottomTabPanel::BottomTabPanel(Token, const Rect& frame) : View(frame) {}

void BottomTabPanel::observe(
    const char* name, std::function<void(BottomTabPanel&, const platform::Notification&)> handler) {
  // The handler holds the panel weakly, so being registered does not keep the panel alive.
  std::weak_ptr<BottomTabPanel> weak = std::static_pointer_cast<BottomTabPanel>(shared_from_this());
  observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
      name, nullptr, [weak, handler](const platform::Notification& notification) {
        // On the main thread the handler runs before the post returns, so the poster sees the
        // badge changed at once.
        if (platform::isMainThread()) {
          if (auto self = weak.lock()) handler(*self, notification);
          return;
        }
        // The notification is copied into the task because the reference may not outlive the post.
        // The weak pointer is locked again when the task runs, as the panel may be gone by then.
        platform::runOnMain([weak, handler, notification] {
          if (auto self = weak.lock()) handler(*self, notification);
        });
      }));
}

void BottomTabPanel::build(bool storageCleanEnabled, bool memBoostEnabled) {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  // The background rises 2 points above the panel: with a height of 48 it starts at -2 and is 50
  // tall. It is added first so that the tabs lie on top of it.
  auto background = std::make_shared<platform::ui::ImageView>(Rect{{0, -2}, {w, h + 2}});
  background->setImage(platform::ui::Image::namedOrMissing("tabbarbg.png"));
  addSubview(background);

  // With a height of 48 the icons start at y 6 and the titles at 31.5. The zero widths are fine
  // because the button uses its own width.
  const Rect iconRow{{0, h - 42}, {0, 25}};
  const Rect titleRow{{0, h - 16.5}, {0, 14}};
  const Color normal = Color::rgb(58, 58, 58);
  const Color blue = Color::rgb(0, 108, 193);
  const Color green = Color::rgb(0, 104, 55);
  std::weak_ptr<BottomTabPanel> weak = std::static_pointer_cast<BottomTabPanel>(shared_from_this());

  storageTab_ = BottomTabButton::create(Rect{{0, 0}, {100, h}});
  storageTab_->setIconFrame(iconRow);
  storageTab_->setLabelText(platform::Bundle::main().localizedString("storageClean_title"),
                            titleRow);
  storageTab_->setNormalImageName("storageCleanTabUnselected.png", normal);
  storageTab_->setHighlightedImageName("storageCleanTabHighlight.png", green);
  storageTab_->setSelectedImageName("storageCleanTabSelected.png", blue);
  // Comes after setIconFrame, because the badge is placed relative to the icon's frame.
  storageTab_->setBadgeText("", BottomTabButton::kBadgeRound);
  storageTab_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->switchToStorageView();
      },
      platform::ui::kControlEventTouchUpInside);
  // Gives the tab its first look, so the parts and the image names have to be set by now.
  storageTab_->setEnabled(storageCleanEnabled);
  addSubview(storageTab_);

  // The fixed x of 220 and width of 100 end at 320, the right edge of a panel 320 wide. The
  // position does not follow the panel's width.
  memTab_ = BottomTabButton::create(Rect{{220, 0}, {100, h}});
  memTab_->setIconFrame(iconRow);
  memTab_->setLabelText(platform::Bundle::main().localizedString("newMemoeyCleaning_Titile"),
                        titleRow);
  memTab_->setNormalImageName("memBoostTabUnselected.png", normal);
  memTab_->setHighlightedImageName("memBoostTabHighlight.png", blue);
  memTab_->setSelectedImageName("memBoostTabSelected.png", green);
  // The bubble reads "40%" until a notification brings a percentage of its own.
  memTab_->setBadgeText("40", BottomTabButton::kBadgeBubble);
  // Needs the icon and the title, whose frames it copies.
  memTab_->configChangeView();
  memTab_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->switchToMemView();
      },
      platform::ui::kControlEventTouchUpInside);
  memTab_->setEnabled(memBoostEnabled);
  addSubview(memTab_);
}

void BottomTabPanel::showStorageBadgeView() {
  // The showing is recorded even when the panel has no tabs.
  MainScreenHooks::shared().track("StorageRedBadge", "RedBadgeShow");
  if (storageTab_) storageTab_->hideBadgeView(false);
}

void BottomTabPanel::showMemoryBadgeView(const platform::Notification& notification) {
  // A decimal text as the app posts it; a whole number is shown the same way. Anything else
  // keeps the text shown before.
  const platform::Value& value = notification.userInfo["percentage"];
  // The text "92" is shown as "92%". A value that is neither text nor an integer leaves this
  // empty, which hideBadgeView takes as keeping the current text.
  std::string percentage = value.asString().value_or("");
  if (value.type() == platform::Value::Type::Integer) {
    percentage = std::to_string(*value.asInteger());
  }
  MainScreenHooks::shared().track("MemoryRedBadge", "RedBadgeShow");
  if (memTab_) memTab_->hideBadgeView(false, percentage);
}

void BottomTabPanel::hideStorageBadgeView() {
  if (storageTab_) storageTab_->hideBadgeView(true);
}

void BottomTabPanel::hideMemoryBadgeView() {
  if (memTab_) memTab_->hideBadgeView(true);
}

void BottomTabPanel::switchToStorageView() {
  SoundPlayHelper::playClickSound();
  const MainScreenHooks& hooks = MainScreenHooks::shared();
  hooks.track("StorageTab", "ClickTab");
  // Without a hook, the click is still heard and recorded, but no screen is switched.
  if (hooks.switchToStorageClean) hooks.switchToStorageClean();
}

void BottomTabPanel::switchToMemView() {
  SoundPlayHelper::playClickSound();
  const MainScreenHooks& hooks = MainScreenHooks::shared();
  hooks.track("MemoryTab", "ClickTab");
  if (hooks.switchToMemBoost) hooks.switchToMemBoost();
}

void BottomTabPanel::setStorageEnabled(bool enabled) {
  if (!storageTab_) return;
  storageTab_->setEnabled(enabled);
  // Has to follow setEnabled, which puts the selected look on a disabled tab. In the other order a
  // locked tab would look like the current screen's tab.
  storageTab_->resetToNormal();
}

void BottomTabPanel::setMemBoostEnabled(bool enabled) {
  if (!memTab_) return;
  memTab_->setEnabled(enabled);
  memTab_->resetToNormal();
}

void BottomTabPanel::turnYellow(bool yellow, double seconds) {
  if (memTab_) memTab_->turnYellow(yellow, seconds);
}

void BottomTabPanel::turnRed(bool red, double seconds) {
  if (memTab_) memTab_->turnRed(red, seconds);
}

}  // namespace tidora
