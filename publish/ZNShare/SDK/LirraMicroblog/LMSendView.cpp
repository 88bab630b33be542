#include "publish/ZNShare/SDK/LirraMicroblog/LMSendView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace tidora {

// The text view's box, the picture's centre, the counter and the clear-text button.
struct LMSendView::ContentLayout {
  platform::ui::Rect text;
  platform::ui::Point picture;
  platform::ui::Rect counter;
  platform::ui::Rect clearText;
};

namespace {

using platform::ui::AffineTransform;
using platform::ui::Application;
using platform::ui::Color;
using platform::ui::InterfaceOrientation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::ViewAnimation;

// The layout, in the panel's coordinates unless said otherwise.
constexpr Rect kPortraitDialog{0, 0, 320, 480};
constexpr Rect kLandscapeDialog{0, 0, 480, 320};
constexpr Rect kPortraitPanel{16, 63, 288, 335};
// The panel raised 51 points so that the text and counter stay above the keyboard.
constexpr Rect kPortraitPanelOverKeyboard{16, 12, 288, 335};
constexpr Rect kLandscapePanel{16, 10, 448, 280};
constexpr Rect kCloseButton{15, 13, 48, 30};
constexpr Rect kPortraitSendButton{225, 13, 48, 30};
constexpr Rect kLandscapeSendButton{385, 13, 48, 30};
constexpr Size kTitleSize{140, 30};
constexpr Point kPortraitTitleCentre{144, 27};
constexpr Point kLandscapeTitleCentre{224, 27};
constexpr LMSendView::ContentLayout kPortraitContent{
    {13, 60, 262, 150}, {144, 260}, {210, 190, 30, 30}, {240, 191, 30, 30}};
constexpr LMSendView::ContentLayout kLandscapeContent{
    {13, 50, 422, 110}, {224, 215}, {314, 160, 30, 30}, {344, 161, 30, 30}};
constexpr LMSendView::ContentLayout kLandscapeContentOverKeyboard{
    {13, 50, 422, 60}, {224, 155}, {314, 100, 30, 30}, {344, 101, 30, 30}};
// With the keyboard up the raised portrait panel shows its top 242 points on the short screen,
// and the panel on its side its top 138: a picture in the layouts above would lie half under the
// keyboard. With a picture, the text gives it room: upright the picture stands under a shorter
// text at the left, beside the counter; on its side, beside the narrowed text. It ends above the
// keyboard, and its remove button stays clear of the text and of the send button.
constexpr LMSendView::ContentLayout kPortraitContentOverKeyboardWithPicture{
    {13, 60, 262, 80}, {73, 196}, {210, 206, 30, 30}, {240, 207, 30, 30}};
constexpr LMSendView::ContentLayout kLandscapeContentOverKeyboardWithPicture{
    {13, 50, 222, 60}, {305, 90}, {175, 100, 30, 30}, {205, 101, 30, 30}};
constexpr Size kClearImageButtonSize{30, 30};
// The portrait panel's image keeps corners of this many points when stretched.
constexpr int kPanelCap = 18;
constexpr double kPictureBorder = 5;

// The texts, translated where the app's tables have them.
constexpr char kCloseText[] = "关闭";
constexpr char kTitleText[] = "丽拉微博";
constexpr char kSendText[] = "发送";
constexpr char kEmptyText[] = "请输入微博内容";
constexpr char kOKText[] = "确定";

std::string localized(const char* chinese) {
  return platform::Bundle::main().localizedString(chinese, chinese);
}

// The distance between the baselines of the text view's lines, Chinese or Latin.
double textLinePitch(const platform::ui::Font& font) {
  platform::ui::TextOptions options;
  options.font = font;
  return platform::ui::layoutText("中A\n中A\n中A", options).size.height -
         platform::ui::layoutText("中A\n中A", options).size.height;
}

// The text view in `box`, a box of the layout table, ending above `counter` (the counter and the
// clear-text button stand at the text's lower right) and as high as a whole number of lines: a
// long text neither runs under the counter nor shows a line cut in half at the bottom.
Rect fittedTextFrame(const Rect& box, const Rect& counter, const platform::ui::Font& font) {
  const double pitch = textLinePitch(font);
  const double bottom = std::min(box.maxY(), counter.minY());
  const double room = bottom - box.minY() - platform::ui::TextView::kTextInset;
  const double lines = pitch > 0 ? std::max(1.0, std::floor(room / pitch)) : 1;
  return Rect{box.origin.x, box.origin.y, box.size.width,
              platform::ui::TextView::kTextInset + lines * pitch};
}

bool isLandscapeLayout(InterfaceOrientation orientation) {
  return !platform::ui::isPortrait(orientation);
}

bool onTablet() {
  return platform::ui::Device::currentDevice().userInterfaceIdiom() ==
         platform::ui::UserInterfaceIdiom::Pad;
}

// The size `image` is shown at: as large as fits in the picture box, its shape kept, so a
// wide picture is the box's width and any other its height or less.
Size fittedPictureSize(const platform::ui::Image& image) {
  const Size size = image.size();
  if (!(size.width > 0) || !(size.height > 0)) return Size{0, 0};
  const double scale =
      std::min(LMSendView::kPictureWidth / size.width, LMSendView::kPictureHeight / size.height);
  return Size{std::min(LMSendView::kPictureWidth, size.width * scale),
              std::min(LMSendView::kPictureHeight, size.height * scale)};
}

std::shared_ptr<platform::ui::Button> actionButton(const char* title) {
  auto button = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  button->setBackgroundImage(platform::ui::Image::named(LMSendView::kButtonImage),
                             platform::ui::kControlStateNormal);
  button->setTitle(localized(title), platform::ui::kControlStateNormal);
  button->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
  button->titleLabel()->setFont(platform::ui::Font::boldSystemFontOfSize(13));
  return button;
}

}  // namespace

std::shared_ptr<LMSendView> LMSendView::create(const OptionalString& appKey,
                                               const OptionalString& appSecret,
                                               const OptionalString& text,
                                               std::shared_ptr<platform::ui::Image> image) {
  std::shared_ptr<LMSendView> view(new LMSendView(appKey, appSecret, text, std::move(image)));
  view->contentTextView_->setDelegate(
      std::static_pointer_cast<platform::ui::TextViewDelegate>(view));
  std::weak_ptr<LMSendView> weakView = view;
  const auto onTouch = [&](platform::ui::Button& button, void (LMSendView::*action)()) {
    button.addTarget(
        view.get(),
        [weakView, action](platform::ui::Control&) {
          if (auto self = weakView.lock()) ((*self).*action)();
        },
        platform::ui::kControlEventTouchUpInside);
  };
  onTouch(*view->closeButton_, &LMSendView::onCloseButtonTouched);
  onTouch(*view->sendButton_, &LMSendView::onSendButtonTouched);
  onTouch(*view->clearTextButton_, &LMSendView::onClearTextButtonTouched);
  onTouch(*view->clearImageButton_, &LMSendView::onClearImageButtonTouched);
  return view;
}

LMSendView::LMSendView(const OptionalString& appKey, const OptionalString& appSecret,
                       const OptionalString& text, std::shared_ptr<platform::ui::Image> image)
    : View(kPortraitDialog) {
  setBackgroundColor(Color::clear());
  setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                      platform::ui::kAutoresizingFlexibleHeight);
  ownEngine_ = LMEngine::create(appKey, appSecret);
  engine_ = ownEngine_;

  panelView_ = std::make_shared<platform::ui::View>(kPortraitPanel);
  addSubview(panelView_);
  panelImageView_ = std::make_shared<platform::ui::ImageView>(
      Rect{0, 0, kPortraitPanel.size.width, kPortraitPanel.size.height});
  if (auto panelImage = platform::ui::Image::named(kPortraitPanelImage)) {
    panelImageView_->setImage(panelImage->stretchableImage(kPanelCap, kPanelCap));
  }
  panelView_->addSubview(panelImageView_);

  closeButton_ = actionButton(kCloseText);
  closeButton_->setFrame(kCloseButton);
  panelView_->addSubview(closeButton_);
  sendButton_ = actionButton(kSendText);
  sendButton_->setFrame(kPortraitSendButton);
  panelView_->addSubview(sendButton_);

  titleLabel_ = std::make_shared<platform::ui::Label>(Rect{{0, 0}, kTitleSize});
  titleLabel_->setText(localized(kTitleText));
  titleLabel_->setBackgroundColor(Color::clear());
  titleLabel_->setTextColor(Color::black());
  titleLabel_->setFont(platform::ui::Font::systemFontOfSize(19));
  titleLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  titleLabel_->setShadowColor(Color::white());
  titleLabel_->setShadowOffset(Size{0, 1});
  titleLabel_->setCenter(kPortraitTitleCentre);
  panelView_->addSubview(titleLabel_);

  contentTextView_ = std::make_shared<platform::ui::TextView>(kPortraitContent.text);
  contentTextView_->setFont(platform::ui::Font::systemFontOfSize(16));
  contentTextView_->setFrame(
      fittedTextFrame(kPortraitContent.text, kPortraitContent.counter, contentTextView_->font()));
  contentTextView_->setEditable(true);
  contentTextView_->setText(text.value_or(""));
  panelView_->addSubview(contentTextView_);

  wordCountLabel_ = std::make_shared<platform::ui::Label>(kPortraitContent.counter);
  wordCountLabel_->setBackgroundColor(Color::clear());
  wordCountLabel_->setTextColor(Color::darkGray());
  wordCountLabel_->setFont(platform::ui::Font::systemFontOfSize(16));
  wordCountLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  // Three digits at 16 points fill the 30-point box in the phone's narrow system font; this
  // machine's is wider, so the figure shrinks to fit rather than end in an ellipsis.
  wordCountLabel_->setAdjustsFontSizeToFitWidth(true);
  wordCountLabel_->setMinimumFontSize(10);
  panelView_->addSubview(wordCountLabel_);

  clearTextButton_ = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  clearTextButton_->setFrame(kPortraitContent.clearText);
  clearTextButton_->setImage(platform::ui::Image::named(kClearTextImage),
                             platform::ui::kControlStateNormal);
  panelView_->addSubview(clearTextButton_);

  calculateTextLength();

  contentImageView_ = std::make_shared<platform::ui::ImageView>(Rect{});
  // A white ground under the picture, as under a photo print: the renderer casts the shadow of
  // a view that has a ground, and a picture with see-through parts still reads as one card.
  contentImageView_->setBackgroundColor(Color::white());
  contentImageView_->layer().setBorderColor(Color::white());
  contentImageView_->layer().setBorderWidth(kPictureBorder);
  contentImageView_->layer().setShadowColor(Color::black());
  contentImageView_->layer().setShadowOffset(Size{0, 0});
  contentImageView_->layer().setShadowOpacity(0.5);
  contentImageView_->layer().setShadowRadius(3);
  panelView_->addSubview(contentImageView_);
  clearImageButton_ = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  clearImageButton_->setFrame(Rect{{0, 0}, kClearImageButtonSize});
  clearImageButton_->setImage(platform::ui::Image::named(kClearImageImage),
                              platform::ui::kControlStateNormal);
  panelView_->addSubview(clearImageButton_);
  setContentImage(std::move(image));
}

LMSendView::~LMSendView() = default;

// --- Showing ------------------------------------------------------------------------------------

void LMSendView::show(bool animated) {
  sizeToFitOrientation(currentOrientation());
  std::shared_ptr<platform::ui::Window> window = Application::shared().keyWindow();
  if (!window) {
    const auto windows = Application::shared().windows();
    if (windows.empty()) return;
    window = windows.front();
  }
  // A dialog shown again after a fade starts from full view.
  setAlpha(1);
  window->addSubview(shared_from_this());
  tell(&LMSendViewDelegate::sendViewWillAppear);
  if (animated) {
    setBackgroundColor(Color::clear());
    panelView_->setAlpha(0);
    panelView_->setTransform(AffineTransform::scale(kInitialPanelScale, kInitialPanelScale));
    std::weak_ptr<View> weakSelf = weak_from_this();
    ViewAnimation::animateWithDuration(
        kBounceOutDuration,
        [this] {
          setBackgroundColor(Color::black().withAlpha(kDimAlpha));
          panelView_->setAlpha(0.5);
          panelView_->setTransform(AffineTransform::scale(1.1, 1.1));
        },
        [weakSelf](bool) {
          if (auto self = std::static_pointer_cast<LMSendView>(weakSelf.lock())) {
            self->bounceOutAnimationStopped();
          }
        });
  } else {
    panelView_->setAlpha(1);
    panelView_->setTransform(AffineTransform::identity());
    allAnimationsStopped();
  }
  addObservers();
}

void LMSendView::bounceTo(double scale, double alpha, double duration, void (LMSendView::*next)()) {
  std::weak_ptr<View> weakSelf = weak_from_this();
  ViewAnimation::animateWithDuration(
      duration,
      [this, scale, alpha] {
        panelView_->setAlpha(alpha);
        panelView_->setTransform(AffineTransform::scale(scale, scale));
      },
      [weakSelf, next](bool) {
        if (auto self = std::static_pointer_cast<LMSendView>(weakSelf.lock())) ((*self).*next)();
      });
}

void LMSendView::bounceOutAnimationStopped() {
  bounceTo(0.9, 0.8, kBounceInDuration, &LMSendView::bounceInAnimationStopped);
}

void LMSendView::bounceInAnimationStopped() {
  bounceTo(1, 1, kBounceNormalDuration, &LMSendView::bounceNormalAnimationStopped);
}

void LMSendView::bounceNormalAnimationStopped() {
  allAnimationsStopped();
}

void LMSendView::allAnimationsStopped() {
  setBackgroundColor(Color::black().withAlpha(kDimAlpha));
  tell(&LMSendViewDelegate::sendViewDidAppear);
}

void LMSendView::hide(bool animated) {
  tell(&LMSendViewDelegate::sendViewWillDisappear);
  if (!animated) {
    hideAndCleanUp();
    return;
  }
  std::weak_ptr<View> weakSelf = weak_from_this();
  ViewAnimation::animateWithDuration(
      kFadeOutDuration, [this] { setAlpha(0); },
      [weakSelf](bool) {
        if (auto self = std::static_pointer_cast<LMSendView>(weakSelf.lock())) {
          self->hideAndCleanUp();
        }
      });
}

void LMSendView::hideAndCleanUp() {
  // The window may hold the last reference.
  const auto self = shared_from_this();
  removeObservers();
  removeFromSuperview();
  tell(&LMSendViewDelegate::sendViewDidDisappear);
}

void LMSendView::tell(void (LMSendViewDelegate::*message)(LMSendView&)) {
  if (auto delegate = delegate_.lock()) ((*delegate).*message)(*this);
}

// --- The buttons
// ----------------------------------------------------------------------------------

void LMSendView::onCloseButtonTouched() {
  hide(true);
}

void LMSendView::onSendButtonTouched() {
  const std::string& text = contentTextView_->text();
  if (text.empty()) {
    auto alert = std::make_shared<platform::ui::AlertView>(
        localized(kTitleText), localized(kEmptyText),
        std::weak_ptr<platform::ui::AlertViewDelegate>(), localized(kOKText));
    alert->show();
    return;
  }
  if (auto engine = engine_.lock()) engine->sendMicroblogWithText(text, contentImage_);
}

void LMSendView::onClearTextButtonTouched() {
  contentTextView_->setText("");
  calculateTextLength();
}

void LMSendView::onClearImageButtonTouched() {
  contentImageView_->setHidden(true);
  clearImageButton_->setHidden(true);
  contentImage_.reset();
  // Without the picture the text takes back the room it gave it.
  placeContent();
}

// --- Counting ---------------------------------------------------------------------------------

int64_t LMSendView::textLength(std::string_view text) {
  // Counted in halves: 2 for a unit of three UTF-8 bytes, 1 for any other.
  int64_t halves = 0;
  for (const char16_t unit : platform::toUtf16(text)) {
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    halves += unit >= 0x800 && !surrogate ? 2 : 1;
  }
  return (halves + 1) / 2;
}

void LMSendView::calculateTextLength() {
  contentText_ = contentTextView_->text();
  const int64_t remaining = kMaxLength - textLength(contentText_);
  wordCountLabel_->setText(std::to_string(remaining));
  placeCounter();
  const bool over = remaining < 0;
  wordCountLabel_->setTextColor(over ? Color::redColor() : Color::darkGray());
  sendButton_->setEnabled(!over);
  sendButton_->setTitleColor(over ? Color::gray() : Color::white(),
                             platform::ui::kControlStateNormal);
}

void LMSendView::setContentText(const std::string& text) {
  contentTextView_->setText(text);
  calculateTextLength();
}

void LMSendView::setContentImage(std::shared_ptr<platform::ui::Image> image) {
  if (!image) {
    onClearImageButtonTouched();
    return;
  }
  contentImage_ = std::move(image);
  contentImageView_->setImage(contentImage_);
  contentImageView_->setBounds(Rect{{0, 0}, fittedPictureSize(*contentImage_)});
  contentImageView_->setHidden(false);
  clearImageButton_->setHidden(false);
  placeContent();
}

// --- Layout -----------------------------------------------------------------------------------

InterfaceOrientation LMSendView::currentOrientation() const {
  return Application::shared().statusBarOrientation();
}

bool LMSendView::keyboardLayout() const {
  return isKeyboardShowing_ && !onTablet();
}

const LMSendView::ContentLayout& LMSendView::contentLayout() const {
  const bool keyboard = keyboardLayout();
  const bool picture = contentImage_ != nullptr;
  if (!isLandscapeLayout(previousOrientation_)) {
    return keyboard && picture ? kPortraitContentOverKeyboardWithPicture : kPortraitContent;
  }
  if (!keyboard) return kLandscapeContent;
  return picture ? kLandscapeContentOverKeyboardWithPicture : kLandscapeContentOverKeyboard;
}

void LMSendView::placePicture(Point centre) {
  contentImageView_->setCenter(centre);
  const Rect picture = contentImageView_->frame();
  clearImageButton_->setCenter(Point{picture.origin.x + picture.size.width, picture.origin.y});
}

void LMSendView::placeContent() {
  const ContentLayout& layout = contentLayout();
  contentTextView_->setFrame(
      fittedTextFrame(layout.text, layout.counter, contentTextView_->font()));
  placePicture(layout.picture);
  placeCounter();
  clearTextButton_->setFrame(layout.clearText);
}

void LMSendView::placeCounter() {
  // The box holds three digits; a text pasted far past the limit counts down to five or six,
  // which even the smallest size would end in an ellipsis. The box keeps its right edge, beside
  // the clear-text button, and grows into the free space on its left.
  const Rect box = contentLayout().counter;
  const platform::ui::Font smallest =
      wordCountLabel_->font().fontWithSize(wordCountLabel_->minimumFontSize());
  const double needed =
      std::ceil(platform::ui::sizeWithFont(wordCountLabel_->text(), smallest).width);
  const double width = std::max(box.size.width, needed);
  wordCountLabel_->setFrame(Rect{box.maxX() - width, box.origin.y, width, box.size.height});
}

void LMSendView::sizeToFitOrientation(InterfaceOrientation orientation) {
  setTransform(AffineTransform::identity());
  if (isLandscapeLayout(orientation)) {
    setFrame(kLandscapeDialog);
    panelView_->setFrame(kLandscapePanel);
    panelImageView_->setFrame(Rect{{0, 0}, kLandscapePanel.size});
    panelImageView_->setImage(platform::ui::Image::named(kLandscapePanelImage));
    closeButton_->setFrame(kCloseButton);
    sendButton_->setFrame(kLandscapeSendButton);
    titleLabel_->setCenter(kLandscapeTitleCentre);
  } else {
    setFrame(kPortraitDialog);
    panelView_->setFrame(keyboardLayout() ? kPortraitPanelOverKeyboard : kPortraitPanel);
    panelImageView_->setFrame(Rect{{0, 0}, kPortraitPanel.size});
    auto panelImage = platform::ui::Image::named(kPortraitPanelImage);
    panelImageView_->setImage(panelImage ? panelImage->stretchableImage(kPanelCap, kPanelCap)
                                         : nullptr);
    closeButton_->setFrame(kCloseButton);
    sendButton_->setFrame(kPortraitSendButton);
    titleLabel_->setCenter(kPortraitTitleCentre);
  }
  previousOrientation_ = orientation;
  placeContent();
  const Rect frame = platform::ui::Screen::main().applicationFrame();
  setCenter(Point{frame.origin.x + std::ceil(frame.size.width / 2),
                  frame.origin.y + std::ceil(frame.size.height / 2)});
  setTransform(transformForOrientation(orientation));
}

AffineTransform LMSendView::transformForOrientation(InterfaceOrientation orientation) {
  // Turned the other way round, the dialog would stand on its head beside the status bar and
  // the keyboard would come up over its title and buttons.
  switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
      return AffineTransform::rotation(-std::numbers::pi);
    case InterfaceOrientation::LandscapeLeft:
      return AffineTransform::rotation(-std::numbers::pi / 2);
    case InterfaceOrientation::LandscapeRight:
      return AffineTransform::rotation(std::numbers::pi / 2);
    case InterfaceOrientation::Portrait:
      break;
  }
  return AffineTransform::identity();
}

bool LMSendView::shouldRotateToOrientation(InterfaceOrientation orientation) const {
  return orientation != previousOrientation_;
}

void LMSendView::deviceOrientationDidChange(const platform::Notification&) {
  const InterfaceOrientation orientation = currentOrientation();
  if (!shouldRotateToOrientation(orientation)) return;
  ViewAnimation::beginAnimations();
  ViewAnimation::setAnimationDuration(
      Application::shared().statusBarOrientationAnimationDuration());
  sizeToFitOrientation(orientation);
  ViewAnimation::commitAnimations();
}

// --- The keyboard -----------------------------------------------------------------------------

void LMSendView::addObservers() {
  auto& centre = platform::NotificationCenter::defaultCenter();
  orientationObserver_ =
      centre.addObserver(platform::ui::kDeviceOrientationDidChangeNotification, nullptr,
                         [this](const platform::Notification& notification) {
                           deviceOrientationDidChange(notification);
                         });
  keyboardShowObserver_ = centre.addObserver(
      platform::ui::kKeyboardWillShowNotification, nullptr,
      [this](const platform::Notification& notification) { keyboardWillShow(notification); });
  keyboardHideObserver_ = centre.addObserver(
      platform::ui::kKeyboardWillHideNotification, nullptr,
      [this](const platform::Notification& notification) { keyboardWillHide(notification); });
}

void LMSendView::removeObservers() {
  orientationObserver_.remove();
  keyboardShowObserver_.remove();
  keyboardHideObserver_.remove();
}

void LMSendView::keyboardWillShow(const platform::Notification&) {
  if (isKeyboardShowing_) return;
  isKeyboardShowing_ = true;
  if (onTablet()) return;
  ViewAnimation::beginAnimations();
  ViewAnimation::setAnimationDuration(kKeyboardMoveDuration);
  if (!isLandscapeLayout(previousOrientation_)) panelView_->setFrame(kPortraitPanelOverKeyboard);
  placeContent();
  ViewAnimation::commitAnimations();
}

void LMSendView::keyboardWillHide(const platform::Notification&) {
  isKeyboardShowing_ = false;
  if (onTablet()) return;
  ViewAnimation::beginAnimations();
  ViewAnimation::setAnimationDuration(kKeyboardMoveDuration);
  if (!isLandscapeLayout(previousOrientation_)) panelView_->setFrame(kPortraitPanel);
  placeContent();
  ViewAnimation::commitAnimations();
}

// --- The text view ------------------------------------------------------------------------------

void LMSendView::textViewDidChange(platform::ui::TextView&) {
  calculateTextLength();
}

bool LMSendView::shouldChangeTextInRange(platform::ui::TextView&, platform::ui::TextRange,
                                         const std::string&) {
  return true;
}

// --- The engine's events ----------------------------------------------------------------------

void LMSendView::engineRequestDidSucceedWithResult(LMEngine&, const platform::Value&) {
  tell(&LMSendViewDelegate::sendViewDidFinishSending);
}

void LMSendView::engineRequestDidFailWithError(LMEngine&, const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->sendViewDidFailWithError(*this, error);
}

void LMSendView::engineNotAuthorized(LMEngine&) {
  tell(&LMSendViewDelegate::sendViewNotAuthorized);
}

void LMSendView::engineAuthorizeExpired(LMEngine&) {
  tell(&LMSendViewDelegate::sendViewAuthorizeExpired);
}

void LMSendView::CopyEngine(const std::shared_ptr<LMEngine>& engine) {
  engine_ = engine;
  ownEngine_.reset();
}

}  // namespace tidora
