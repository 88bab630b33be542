/*
 * Builds the milestone card's parts once, fills them for a given type, and turns presses on its
 * channel buttons into notifications. Construction leaves the stars and channel buttons hidden;
 * updateDisplay() then looks the type up, sets picture, lines and stars, and reveals the button
 * row for the interface language. The stored type is what links display and press: openShareView()
 * reads it to choose the notification. Handlers and delayed work hold the card weakly, so a card
 * must be owned by a shared_ptr before its parts are built.
 */
#include "publish/ZNShare/ForceShareView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNShare/ForceShareMilestone.h"
#include "publish/ZNShare/ZNShare.h"
#include "publish/ZNShare/ZNShareItem.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;

constexpr double kStarSide = 34;
// One origin per star, in the order the stars fill up; build() indexes this table by the size of
// topStarViews_, so the two must stay equally long.
constexpr platform::ui::Point kStarOrigins[] = {
    {81, 86}, {68, 115}, {70, 148}, {83, 179}, {108, 198}};
constexpr double kButtonWidth = 55;
constexpr double kButtonHeight = 80;
// The Chinese row's first two buttons stand this far apart; the two-button row keeps the spacing
// and stands centred on the card as a pair.
constexpr double kButtonSpacing = 100;
// The text lines keep clear of the card's edges.
constexpr double kLineMargin = 20;
// The stretchable backgrounds keep their drawn top and stretch what lies below it.
constexpr int kBackgroundTopCap = 450;
constexpr double kSmallestLineFont = 10;
constexpr double kJumpScale = 0.8;
constexpr double kJumpLength = 15;

const char* backgroundName(bool isStorageClean) {
  return isStorageClean ? "fsStorageClean.png" : "fsMemoryBoost.png";
}

}  // namespace

// build() runs only after make_shared has returned, because it calls shared_from_this(), which has
// no owner to find while the constructor is still running.
std::shared_ptr<ForceShareView> ForceShareView::create(const Rect& frame) {
  auto view = std::make_shared<ForceShareView>(Token{}, frame);
  view->build();
  return view;
}

ForceShareView::ForceShareView(Token, const Rect& frame) : View(frame) {}

ForceShareView::~ForceShareView() {
  // Drops the jumps that jumpLater() queued under this card; each queued request also holds a
  // strong reference to its button.
  platform::cancelPerformRequests(this);
}

void ForceShareView::build() {
  const double w = bounds().width();
  const double h = bounds().height();

  backgroundView_ = std::make_shared<ImageView>(Rect::make(0, 0, w, h));
  addSubview(backgroundView_);

  for (size_t i = 0; i < topStarViews_.size(); ++i) {
    const auto origin = kStarOrigins[i];
    topStarViews_[i] = getTopStarView(Rect::make(origin.x, origin.y, kStarSide, kStarSide));
    addSubview(topStarViews_[i]);
  }

  // On a card 320 wide the line runs from x 20 to 300, which leaves 280 points for the text.
  descLine1Label_ = getDescLabel(Rect::make(kLineMargin, 285, w - 2 * kLineMargin, 18));
  addSubview(descLine1Label_);
  // Room for the two lines of 16 points the text may wrap to, ending above the prompt of the
  // shortest screen.
  descLine2Label_ = getDescLabel(Rect::make(kLineMargin, 305, w - 2 * kLineMargin, 40));
  descLine2Label_->setNumberOfLines(2);
  addSubview(descLine2Label_);

  const Font font = Font::systemFontOfSize(16);
  const std::string prompt = forceShareLocalized("forceShare_IWantToShare");
  const platform::ui::Size promptSize = platform::ui::sizeWithFont(prompt, font);
  // The label is exactly as wide as its measured text, so centring the frame centres the prompt.
  // On a card 480 high it starts at y 345, just where the second line's label ends (305 + 40).
  wantToShareLabel_ = std::make_shared<Label>(
      Rect::make((w - promptSize.width) / 2, h - 135, promptSize.width, promptSize.height));
  wantToShareLabel_->setText(prompt);
  wantToShareLabel_->setFont(font);
  wantToShareLabel_->setTextColor(Color::white());
  wantToShareLabel_->setBackgroundColor(Color::clear());
  addSubview(wantToShareLabel_);

  // The buttons are 80 high, so the row ends 7 points above the card's bottom edge.
  const double y = h - 87;
  const auto button = [&](double x, const char* image, const char* title, const char* name) {
    auto view = getShareButton(Rect::make(x, y, kButtonWidth, kButtonHeight), image, title, name);
    addSubview(view);
    return view;
  };
  // These three x positions are fixed: the row spans 37 to 286, whose middle is 161.5, close to
  // the middle of a card 320 wide.
  microblogButton_ = button(37, "detail_share_lirra.png", "丽拉微博", "LirraMicroblog");
  nattertimelineButton_ = button(137, "detail_share_ntf.png", "纳特圈", "NatterFriend");
  natterButton_ = button(231, "detail_share_nt.png", "纳特", "Natter");
  // The pair is 155 wide (100 + 55). With w = 320 the buttons stand at 82.5 and 182.5. Both rows
  // are built here whatever the language, since updateShareButtons() decides later which one
  // shows.
  const double pairX = (w - (kButtonSpacing + kButtonWidth)) / 2;
  facebookButton_ = button(pairX, "fsFacebook.png", "Facebook", "Facebook");
  twitterButton_ = button(pairX + kButtonSpacing, "fsTwitter.png", "Twitter", "Twitter");

  backButton_ = std::make_shared<platform::ui::Button>(Rect::make(10, 30, 32, 32));
  backButton_->setImage(Image::named("fsBack.png"), platform::ui::kControlStateNormal);
  backButton_->setImage(Image::named("fsBackPressed.png"), platform::ui::kControlStateHighlighted);
  // The card owns the button and the button keeps the handler, so a strong reference here would
  // form a cycle and the card would never be destroyed.
  std::weak_ptr<ForceShareView> weak = std::static_pointer_cast<ForceShareView>(shared_from_this());
  backButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->goBack();
      },
      platform::ui::kControlEventTouchUpInside);
  addSubview(backButton_);
}

std::shared_ptr<ImageView> ForceShareView::getTopStarView(const Rect& frame) {
  auto star = std::make_shared<ImageView>(frame);
  star->setImage(Image::named("fsStar.png"));
  star->setHidden(true);
  return star;
}

std::shared_ptr<Label> ForceShareView::getDescLabel(const Rect& frame) {
  auto label = std::make_shared<Label>(frame);
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::systemFontOfSize(16));
  label->setTextColor(Color::white());
  // Text too wide at 16 points is shrunk to fit, but not below kSmallestLineFont.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumFontSize(kSmallestLineFont);
  return label;
}

std::shared_ptr<ForceShareButtonView> ForceShareView::getShareButton(
    const Rect& frame, const std::string& imageName, const std::string& title,
    const std::string& operationName) {
  // The operation name given here is read back from the icon button: updateShareButtons() finds
  // the title by it and openShareView() sends it as the source.
  auto button = ForceShareButtonView::create(frame, imageName, title, operationName);
  button->setHidden(true);
  std::weak_ptr<ForceShareView> weak = std::static_pointer_cast<ForceShareView>(shared_from_this());
  button->addTarget(
      this,
      [weak](platform::ui::Control& sender) {
        if (auto self = weak.lock()) self->openShareView(sender);
      },
      platform::ui::kControlEventTouchUpInside);
  return button;
}

std::shared_ptr<ImageView> ForceShareView::topStarView(int index) const {
  // Callers count stars from 1 while the array counts from 0, so index 5 reads element 4 and both
  // 0 and 6 give null.
  if (index < 1 || index > static_cast<int>(topStarViews_.size())) return nullptr;
  return topStarViews_[static_cast<size_t>(index - 1)];
}

// ---- Showing a milestone ----

void ForceShareView::updateDisplay(int type) {
  // Stored before the lookup, so a card of an unknown type still reports that type, and its
  // buttons find no notification to post.
  shareType_ = type;
  const std::optional<ForceShareMilestone> milestone = ForceShareMilestone::forType(type);
  if (!milestone) return;
  if (type == 2) {
    // The first boost's picture is drawn for the screen as it is.
    backgroundView_->setImage(Image::named(backgroundName(false)));
  } else {
    updateBackground(backgroundName(milestone->isStorageClean));
  }
  // A first line may end in the blank that joins it to the second in the share's text; shown on
  // its own and centred, a line holds no blank at either end.
  descLine1Label_->setText(platform::trimWhitespace(forceShareLocalized(milestone->line1Key())));
  descLine2Label_->setText(platform::trimWhitespace(forceShareLocalized(milestone->line2Key())));
  updateStars(milestone->stars);
  updateShareButtons();
}

void ForceShareView::updateBackground(const std::string& imageName) {
  const std::shared_ptr<Image> image = Image::named(imageName);
  // A missing picture clears the background; without the check a null image would be dereferenced.
  backgroundView_->setImage(image ? image->stretchableImage(0, kBackgroundTopCap) : nullptr);
}

void ForceShareView::updateStars(int count) {
  for (size_t i = 0; i < topStarViews_.size(); ++i) {
    // With a count of 3, the stars at i = 0 to 2 show, and i = 3 is hidden because 3 < 4. Each
    // star is set either way, so a later call with a smaller count hides stars again.
    topStarViews_[i]->setHidden(count < static_cast<int>(i) + 1);
  }
}

void ForceShareView::updateShareButtons() {
  const bool chinese = LanguageCheck::isSimplifiedChinese();
  // Both rows are set explicitly, so calling this again after a language change swaps one row for
  // the other.
  microblogButton_->setHidden(!chinese);
  nattertimelineButton_->setHidden(!chinese);
  natterButton_->setHidden(!chinese);
  facebookButton_->setHidden(chinese);
  twitterButton_->setHidden(chinese);
  // These two carry their operations' registry names as titles: they show the names the picker
  // gives the same operations in the interface's language.
  const auto items = ZNShareItem::itemsFromList(
      platform::Bundle::main().localizedString(std::string(ZNShare::kItemsTextKey)));
  for (const auto& button : {facebookButton_, twitterButton_}) {
    const std::string& operation = button->iconButton()->operationName();
    // The operation name stays as the title when the list has no such item or the item's title is
    // empty, so the button is not left without text.
    std::string title = operation;
    for (const auto& item : items) {
      if (item->opName() == operation && !item->title().empty()) title = item->title();
    }
    button->titleLabel()->setText(title);
  }
}

// ---- The jump ----

void ForceShareView::shareItembeginJump() {
  if (LanguageCheck::isSimplifiedChinese()) {
    jumpAnimation(*microblogButton_);
    jumpLater(nattertimelineButton_, 0.1);
    jumpLater(natterButton_, 0.2);
  } else {
    jumpAnimation(*facebookButton_);
    // One whole jump takes 0.4 s (0.3 shrinking, 0.1 growing back), so Twitter starts as
    // Facebook's icon lands; the Chinese icons overlap instead.
    jumpLater(twitterButton_, 0.4);
  }
}

void ForceShareView::jumpLater(const std::shared_ptr<ForceShareButtonView>& button, double delay) {
  std::weak_ptr<ForceShareView> weak = std::static_pointer_cast<ForceShareView>(shared_from_this());
  // The request keeps the button alive but not the card: if the card has gone by then, nothing
  // jumps.
  platform::performAfterDelay(this, delay, [weak, button] {
    if (auto self = weak.lock()) self->jumpAnimation(*button);
  });
}

void ForceShareView::jumpAnimation(ForceShareButtonView& button) {
  _jumpAnimation(button, kJumpDuration, kJumpLength);
}

void ForceShareView::_jumpAnimation(ForceShareButtonView& button, double duration,
                                    double /*length*/) {
  std::shared_ptr<ForceShareButton> icon = button.iconButton();
  if (!icon) return;
  icon->setCenter({27.5, 27.5});
  const platform::ui::Size full = icon->frame().size;
  platform::ui::ViewAnimation::animateWithDuration(
      duration,
      [&] {
        // A 55-point icon becomes 44 wide, and the origin at 5.5 splits the missing 11 points
        // evenly, so it shrinks about its centre.
        icon->setFrame(Rect::make(5.5, 5.5, full.width * kJumpScale, full.height * kJumpScale));
      },
      [weakIcon = std::weak_ptr<ForceShareButton>(icon)](bool) {
        auto icon = weakIcon.lock();
        if (!icon) return;
        // The full size is worked out from the current frame, 44 / 0.8 = 55, so this leg undoes
        // exactly one shrink and must keep using the same scale.
        const platform::ui::Size shrunk = icon->frame().size;
        platform::ui::ViewAnimation::animateWithDuration(kJumpReturnDuration, [&] {
          icon->setFrame(Rect::make(0, 0, shrunk.width / kJumpScale, shrunk.height / kJumpScale));
        });
      });
}

// ---- Buttons ----

std::string_view ForceShareView::notificationNameForType(int type) {
  // Only types inside the masks' width are shifted: a shift by a negative count or by the
  // width or more means nothing.
  if (type < 1 || type > 22) return {};
  // Type 13 gives 0x2000, which is set in kStorageCleanMask; type 8 gives 0x100, which is set in
  // kMemoryBoostMask. The masks share no bit, so the order of the two tests does not matter.
  const unsigned bit = 1u << type;
  if (kStorageCleanMask & bit) return kStorageCleanNotification;
  if (kMemoryBoostMask & bit) return kMemoryBoostNotification;
  return {};
}

void ForceShareView::openShareView(platform::ui::Control& sender) {
  // The handler receives a general Control, and only a ForceShareButton carries an operation name;
  // for another sender the cast gives null and nothing is posted.
  const auto* button = dynamic_cast<const ForceShareButton*>(&sender);
  if (!button) return;
  const std::string_view name = notificationNameForType(shareType_);
  if (name.empty()) return;
  platform::Value::Dictionary info{{"source", button->operationName()},
                                   {"type", int64_t{shareType_}}};
  platform::NotificationCenter::defaultCenter().post(std::string(name), nullptr,
                                                     platform::Value(std::move(info)));
}

void ForceShareView::goBack() {
  std::weak_ptr<ForceShareView> weak = std::static_pointer_cast<ForceShareView>(shared_from_this());
  Rect out = frame();
  // Only x changes, so the card leaves sideways at its own height and size.
  out.origin.x = kOffScreenX;
  platform::ui::ViewAnimation::animateWithDuration(
      kBackDuration, [&] { setFrame(out); },
      [weak](bool) {
        // Removal waits for the slide to end; done earlier, it would make the card vanish instead
        // of sliding. The weak reference lets a card that is already gone be skipped.
        if (auto self = weak.lock()) self->removeFromSuperview();
      });
}

}  // namespace tidora
