// The milestone share card: it slides over a finished memory-boost or storage-clean screen and
// covers it with the function's background, up to five stars, the milestone's two lines, a prompt
// to share and a row of channel buttons (Lirra Microblog, Natter timeline and Natter for a
// Simplified Chinese interface, Facebook and Twitter for every other), and a back button.
//
// The card does not share by itself: a channel button posts a notification that the screen
// listening for it hands to ForceSharePresenter::presentOperationView. The card stays up after a
// share; only the back button takes it away.
//
// Notifications (default centre, object null, main thread), userInfo {"source": the pressed
// button's operation name (string), "type": shareType() (integer)}:
//   kStorageCleanNotification  for the storage-clean types 1, 3-7 and 13-17 (kStorageCleanMask)
//   kMemoryBoostNotification   for the memory-boost types 2, 8-12 and 18-22 (kMemoryBoostMask)
// A card showing any other type posts nothing.
//
// Create with ForceShareView::create. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNShare/ForceShareButtonView.h"

namespace tidora {

class ForceShareView : public platform::ui::View {
 public:
  static constexpr char kStorageCleanNotification[] = "notif.forceshare.storageclean";
  static constexpr char kMemoryBoostNotification[] = "notif.forceshare.memoryboost";
  // Bit (1 << type) is set for the types of each function.
  static constexpr unsigned kStorageCleanMask = 0x3E0FA;
  static constexpr unsigned kMemoryBoostMask = 0x7C1F04;
  // How long one jump of a channel icon shrinks it, and how long it takes to grow back.
  static constexpr double kJumpDuration = 0.3;
  static constexpr double kJumpReturnDuration = 0.1;
  // How long the card takes to slide out after back.
  static constexpr double kBackDuration = 0.5;
  // Where the card ends when it slides out (and where the presenter starts it).
  static constexpr double kOffScreenX = 320;

  // A card of `frame` (x, y, W, H) with every part built and the stars and channel buttons
  // hidden: nothing is shown until updateDisplay.
  static std::shared_ptr<ForceShareView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  ForceShareView(Token, const platform::ui::Rect& frame);
  ~ForceShareView() override;

  // Shows milestone `type`: sets shareType(); for 1..22 the function's background (type 2's
  // unstretched, every other one stretchable below its top 450 points), the type's two lines,
  // its stars and the channel buttons of the interface language. Any other type leaves the card
  // empty, without buttons.
  void updateDisplay(int type);
  int shareType() const { return shareType_; }

  // The channel icons jump into view one after another, starting now: Lirra Microblog, the
  // timeline 0.1 s and Natter 0.2 s later in Simplified Chinese, else Facebook and Twitter
  // 0.4 s later. The delayed jumps are dropped if the card goes first.
  void shareItembeginJump();
  // One jump of `button`'s icon: it shrinks to 0.8 of its size in kJumpDuration, then grows back
  // in kJumpReturnDuration.
  void jumpAnimation(ForceShareButtonView& button);

  // What a channel button does on touch-up-inside: posts the notification of shareType() with
  // the sender's operation name, when `sender` is a ForceShareButton and the type has one.
  void openShareView(platform::ui::Control& sender);
  // What back does: slides the card to x kOffScreenX in kBackDuration, then removes it from its
  // superview.
  void goBack();

  // The notification a channel button posts for `type`, or empty when none does (also for types
  // beyond the masks' width or negative ones).
  static std::string_view notificationNameForType(int type);

  const std::shared_ptr<platform::ui::ImageView>& backgroundView() const { return backgroundView_; }
  // Star 1 to 5 (null for any other index).
  std::shared_ptr<platform::ui::ImageView> topStarView(int index) const;
  const std::shared_ptr<platform::ui::Label>& descLine1Label() const { return descLine1Label_; }
  const std::shared_ptr<platform::ui::Label>& descLine2Label() const { return descLine2Label_; }
  const std::shared_ptr<platform::ui::Label>& wantToShareLabel() const { return wantToShareLabel_; }
  const std::shared_ptr<ForceShareButtonView>& microblogButton() const { return microblogButton_; }
  const std::shared_ptr<ForceShareButtonView>& nattertimelineButton() const {
    return nattertimelineButton_;
  }
  const std::shared_ptr<ForceShareButtonView>& natterButton() const { return natterButton_; }
  const std::shared_ptr<ForceShareButtonView>& facebookButton() const { return facebookButton_; }
  const std::shared_ptr<ForceShareButtonView>& twitterButton() const { return twitterButton_; }
  const std::shared_ptr<platform::ui::Button>& backButton() const { return backButton_; }

 private:
  void build();
  void updateShareButtons();
  // Star k shows when `count` is at least k.
  void updateStars(int count);
  // The background: `imageName` stretchable below its top 450 points.
  void updateBackground(const std::string& imageName);
  std::shared_ptr<platform::ui::ImageView> getTopStarView(const platform::ui::Rect& frame);
  std::shared_ptr<ForceShareButtonView> getShareButton(const platform::ui::Rect& frame,
                                                       const std::string& imageName,
                                                       const std::string& title,
                                                       const std::string& operationName);
  std::shared_ptr<platform::ui::Label> getDescLabel(const platform::ui::Rect& frame);
  // The icon-button jump with its duration; `length` is carried as the caller gave it but not
  // used, as the card has always done.
  void _jumpAnimation(ForceShareButtonView& button, double duration, double length);
  // jumpAnimation on `button` after `delay` seconds, if the card still lives.
  void jumpLater(const std::shared_ptr<ForceShareButtonView>& button, double delay);

  int shareType_ = 0;
  std::shared_ptr<platform::ui::ImageView> backgroundView_;
  std::array<std::shared_ptr<platform::ui::ImageView>, 5> topStarViews_;
  std::shared_ptr<platform::ui::Label> descLine1Label_;
  std::shared_ptr<platform::ui::Label> descLine2Label_;
  std::shared_ptr<platform::ui::Label> wantToShareLabel_;
  std::shared_ptr<ForceShareButtonView> microblogButton_;
  std::shared_ptr<ForceShareButtonView> nattertimelineButton_;
  std::shared_ptr<ForceShareButtonView> natterButton_;
  std::shared_ptr<ForceShareButtonView> facebookButton_;
  std::shared_ptr<ForceShareButtonView> twitterButton_;
  std::shared_ptr<platform::ui::Button> backButton_;
};

}  // namespace tidora
