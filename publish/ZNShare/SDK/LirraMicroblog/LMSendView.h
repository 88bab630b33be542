// A window-level dialog for composing a Lirra Microblog status: a panel with a title, a close
// button, a send button, the editable text, the count of characters left, and an optional
// picture that the user may take off. It posts through a Microblog engine of its own
// (LMEngine.h), which reports the post to the share framework as any other post. It lays itself
// out for portrait and landscape, turns with the status bar when the device turns, and moves its
// controls out of the keyboard's way on a phone.
//
// The share framework composes on its own page and calls the engine directly, so nothing in the
// app shows this dialog; the command line does, to see it.
//
// Created hidden; show() puts it over the key window and starts following the device and the
// keyboard; hide() stops that and takes it away. Identities made through create(), held by
// std::shared_ptr; a shown dialog is kept alive by its window. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"

namespace tidora {

class LMSendView;

// What the dialog tells its owner. Every message is optional (empty by default) and carries the
// dialog. Main thread.
class LMSendViewDelegate {
 public:
  virtual ~LMSendViewDelegate() = default;
  virtual void sendViewWillAppear(LMSendView& view) {}
  virtual void sendViewDidAppear(LMSendView& view) {}
  virtual void sendViewWillDisappear(LMSendView& view) {}
  virtual void sendViewDidDisappear(LMSendView& view) {}
  virtual void sendViewDidFinishSending(LMSendView& view) {}
  virtual void sendViewDidFailWithError(LMSendView& view, const platform::Error& error) {}
  virtual void sendViewNotAuthorized(LMSendView& view) {}
  virtual void sendViewAuthorizeExpired(LMSendView& view) {}
};

class LMSendView : public platform::ui::View,
                   public platform::ui::TextViewDelegate,
                   public LMEngineDelegate {
 public:
  using OptionalString = std::optional<std::string>;
  // Where the text, picture and counter stand in one layout (LMSendView.cpp has the table).
  struct ContentLayout;

  // The most a status may count (textLength).
  static constexpr int64_t kMaxLength = 140;
  // The box a picture is fitted into, in points.
  static constexpr double kPictureWidth = 120;
  static constexpr double kPictureHeight = 80;
  // How long the controls take to move out of the keyboard's way, and the hide's fade.
  static constexpr double kKeyboardMoveDuration = 0.3;
  static constexpr double kFadeOutDuration = 0.3;
  // The show's three steps: to scale 1.1 (alpha 0.5), to 0.9 (alpha 0.8), to 1 (alpha 1).
  static constexpr double kBounceOutDuration = 0.2;
  static constexpr double kBounceInDuration = 0.13;
  static constexpr double kBounceNormalDuration = 0.13;
  static constexpr double kInitialPanelScale = 0.3;
  // The dialog's background while shown: black at this alpha.
  static constexpr double kDimAlpha = 0.6;

  // The bundle images the dialog shows.
  static constexpr char kPortraitPanelImage[] = "bg.png";
  static constexpr char kLandscapePanelImage[] = "bg_land.png";
  static constexpr char kButtonImage[] = "btn.png";
  static constexpr char kClearTextImage[] = "delete.png";
  static constexpr char kClearImageImage[] = "close.png";

  // A dialog of 320 x 480 points with an engine for `appKey` and `appSecret`, the text `text`
  // (none: empty), counted, and the picture `image` (null: none), laid out for portrait. Hidden
  // until show().
  static std::shared_ptr<LMSendView> create(const OptionalString& appKey,
                                            const OptionalString& appSecret,
                                            const OptionalString& text,
                                            std::shared_ptr<platform::ui::Image> image);
  ~LMSendView() override;

  // --- Showing ------------------------------------------------------------------------------

  // Lays the dialog out for the status bar's orientation, puts it on the key window (the first
  // window when none is key; without any window nothing happens), then sendViewWillAppear.
  // Animated, the panel grows in three steps while the dialog darkens (bounceOut..., then
  // allAnimationsStopped); otherwise allAnimationsStopped at once. Then follows the device's
  // turns and the keyboard.
  void show(bool animated);
  // sendViewWillDisappear; then, after a fade of the whole dialog when `animated`, or at once,
  // hideAndCleanUp.
  void hide(bool animated);

  // --- The buttons (touch-up-inside actions) ------------------------------------------------

  // hide(true).
  void onCloseButtonTouched();
  // An empty text: an alert "丽拉微博" / "请输入微博内容" with the button "确定", nothing sent.
  // Otherwise the engine's sendMicroblogWithText with the text and contentImage(). The dialog
  // stays.
  void onSendButtonTouched();
  // Empties the text and counts again.
  void onClearTextButtonTouched();
  // Hides the picture and its button and lets go of contentImage(): a later send has no picture.
  void onClearImageButtonTouched();

  // --- Counting -----------------------------------------------------------------------------

  // How much `text` counts against kMaxLength: per UTF-16 unit, 1 for a unit whose UTF-8 form
  // takes 3 bytes (the CJK characters among them), 0.5 for any other (Latin letters, digits,
  // each half of a pair of surrogates); the sum rounded up. Pure.
  static int64_t textLength(std::string_view text);
  // Stores the shown text as contentText() and shows kMaxLength - textLength in the counter
  // ("%i"). Below 0 the counter is red and the send button disabled with a gray title;
  // otherwise the counter is dark gray and the button enabled with a white title. Never changes
  // the text.
  void calculateTextLength();

  // --- Layout -------------------------------------------------------------------------------

  // The status bar's orientation.
  platform::ui::InterfaceOrientation currentOrientation() const;
  // Lays the dialog out for `orientation` (LMSendView.cpp has the table; portrait, landscape,
  // and on a phone with the keyboard shown, landscape or the panel raised in portrait), centres
  // it in the screen's application frame, turns it for the orientation
  // (transformForOrientation) and remembers the orientation.
  void sizeToFitOrientation(platform::ui::InterfaceOrientation orientation);
  // Upside down -pi, landscape left -pi/2, landscape right +pi/2, portrait none: the turn that
  // brings the dialog's bottom to the edge the status bar's orientation has at the bottom, where
  // the keyboard comes up.
  static platform::ui::AffineTransform transformForOrientation(
      platform::ui::InterfaceOrientation orientation);
  // True for any orientation other than the one last laid out for.
  bool shouldRotateToOrientation(platform::ui::InterfaceOrientation orientation) const;
  // The device turned: a status-bar orientation other than the remembered one lays the dialog
  // out again inside an animation as long as the status bar's turn.
  void deviceOrientationDidChange(const platform::Notification& notification);

  // --- The keyboard -------------------------------------------------------------------------

  // Follows the device's turns and the keyboard's will-show and will-hide notifications.
  void addObservers();
  void removeObservers();
  // Marks the keyboard shown (nothing when already marked) and, on a phone, moves the controls
  // to the keyboard layout over kKeyboardMoveDuration.
  void keyboardWillShow(const platform::Notification& notification);
  // Clears the mark and, on a phone, moves the controls back over kKeyboardMoveDuration.
  void keyboardWillHide(const platform::Notification& notification);

  // --- The show's and hide's steps ----------------------------------------------------------

  void bounceOutAnimationStopped();
  void bounceInAnimationStopped();
  void bounceNormalAnimationStopped();
  // Darkens the dialog (black at kDimAlpha), then sendViewDidAppear.
  void allAnimationsStopped();
  // Stops following the device and the keyboard, takes the dialog off its window, then
  // sendViewDidDisappear.
  void hideAndCleanUp();

  // --- platform::ui::TextViewDelegate -------------------------------------------------------

  // Counts again.
  void textViewDidChange(platform::ui::TextView& textView) override;
  // Every change is let in: an over-long text is shown as over, never cut.
  bool shouldChangeTextInRange(platform::ui::TextView& textView, platform::ui::TextRange range,
                               const std::string& replacement) override;

  // --- LMEngineDelegate: the engine's events told to the delegate ----------------------------
  // (The engine tells its events only to itself, so these are not reached in this app.)

  void engineRequestDidSucceedWithResult(LMEngine& engine, const platform::Value& result) override;
  void engineRequestDidFailWithError(LMEngine& engine, const platform::Error& error) override;
  void engineNotAuthorized(LMEngine& engine) override;
  void engineAuthorizeExpired(LMEngine& engine) override;

  // Posts through `engine` from now on, without keeping it alive; the dialog's own engine is let
  // go. With the engine gone, a send does nothing.
  void CopyEngine(const std::shared_ptr<LMEngine>& engine);

  // --- Fields -------------------------------------------------------------------------------

  // The engine sends go through; null once a CopyEngine engine is gone.
  std::shared_ptr<LMEngine> engine() const { return engine_.lock(); }
  // The text as last counted.
  const std::string& contentText() const { return contentText_; }
  // Shows `text` in the text view and counts it.
  void setContentText(const std::string& text);
  // The picture a send carries; null without one.
  const std::shared_ptr<platform::ui::Image>& contentImage() const { return contentImage_; }
  // Shows `image` fitted to the picture box with its remove button (null: as the remove button
  // does).
  void setContentImage(std::shared_ptr<platform::ui::Image> image);
  std::shared_ptr<LMSendViewDelegate> delegate() const { return delegate_.lock(); }
  // Not retained.
  void setDelegate(std::weak_ptr<LMSendViewDelegate> delegate) { delegate_ = std::move(delegate); }
  platform::ui::InterfaceOrientation previousOrientation() const { return previousOrientation_; }
  bool isKeyboardShowing() const { return isKeyboardShowing_; }

  // The dialog's views, for drivers and tests.
  platform::ui::View& panelView() { return *panelView_; }
  platform::ui::ImageView& panelImageView() { return *panelImageView_; }
  platform::ui::Button& closeButton() { return *closeButton_; }
  platform::ui::Label& titleLabel() { return *titleLabel_; }
  platform::ui::Button& sendButton() { return *sendButton_; }
  platform::ui::TextView& contentTextView() { return *contentTextView_; }
  platform::ui::Label& wordCountLabel() { return *wordCountLabel_; }
  platform::ui::Button& clearTextButton() { return *clearTextButton_; }
  platform::ui::ImageView& contentImageView() { return *contentImageView_; }
  platform::ui::Button& clearImageButton() { return *clearImageButton_; }

 protected:
  LMSendView(const OptionalString& appKey, const OptionalString& appSecret,
             const OptionalString& text, std::shared_ptr<platform::ui::Image> image);

 private:
  // Places the text view, picture, its button, counter and clear-text button as contentLayout
  // says.
  void placeContent();
  // Whether the keyboard layout applies: the keyboard is shown on a phone.
  bool keyboardLayout() const;
  // The layout table's row for the orientation laid out last, the keyboard layout and whether a
  // picture is shown.
  const ContentLayout& contentLayout() const;
  // Centres the picture at `centre` and its remove button on its top-right corner.
  void placePicture(platform::ui::Point centre);
  // Sets the counter in the layout's counter box, widened to the left when its figure does not
  // fit there even at the smallest size.
  void placeCounter();
  // Animates the panel to `scale` and `alpha` over `duration`, then runs `next`.
  void bounceTo(double scale, double alpha, double duration, void (LMSendView::*next)());
  void tell(void (LMSendViewDelegate::*message)(LMSendView&));

  std::shared_ptr<LMEngine> ownEngine_;
  std::weak_ptr<LMEngine> engine_;
  std::shared_ptr<platform::ui::View> panelView_;
  std::shared_ptr<platform::ui::ImageView> panelImageView_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Button> sendButton_;
  std::shared_ptr<platform::ui::TextView> contentTextView_;
  std::shared_ptr<platform::ui::Label> wordCountLabel_;
  std::shared_ptr<platform::ui::Button> clearTextButton_;
  std::shared_ptr<platform::ui::ImageView> contentImageView_;
  std::shared_ptr<platform::ui::Button> clearImageButton_;
  std::string contentText_;
  std::shared_ptr<platform::ui::Image> contentImage_;
  platform::ui::InterfaceOrientation previousOrientation_ =
      platform::ui::InterfaceOrientation::Portrait;
  bool isKeyboardShowing_ = false;
  std::weak_ptr<LMSendViewDelegate> delegate_;
  platform::ObserverToken orientationObserver_;
  platform::ObserverToken keyboardShowObserver_;
  platform::ObserverToken keyboardHideObserver_;
};

}  // namespace tidora
