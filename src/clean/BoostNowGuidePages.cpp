/*
 * Builds the two guide pages as views laid out once, in setup, from the page's size and the
 * interface language. A factory first puts the page under a shared pointer and then runs setup,
 * because setup calls shared_from_this. Page one owns a repeating timer that swaps the broom's
 * picture by a running count. Page two leads out through its two buttons: one opens the profile's
 * URL and then tells the delegate, the other posts a notification that guides listen for. The
 * timer and button callbacks hold their page weakly, since the page owns the timer and the
 * buttons.
 */
#include "src/clean/BoostNowGuidePages.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNCommon/common.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

std::shared_ptr<Label> pageLabel(const Rect& frame, const std::string& text, const Font& font,
                                 const Color& colour = Color::white()) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setFont(font);
  label->setTextColor(colour);
  label->setTextAlignment(platform::ui::TextAlign::Center);
  // The clear background lets the page's picture show around the text and lets neighbouring labels
  // overlap.
  label->setBackgroundColor(Color::clear());
  return label;
}

std::shared_ptr<ImageView> imageView(const Rect& frame, const char* name) {
  auto view = std::make_shared<ImageView>(frame);
  view->setImage(Image::namedOrMissing(name));
  return view;
}

}  // namespace

// ---- The common page ----

BoostNowGuideSubView::BoostNowGuideSubView(const Rect& frame) : View(frame) {
  // Added in the base constructor, the background is the first subview, so what a page's setup
  // adds later lies above it.
  addSubview(imageView(Rect::make(0, 0, frame.size.width, frame.size.height), "boostNowBg.png"));
}

// Every call adds two more image views and takes none away, so a page calls it once. At width 320
// middle is 157.5: the dots start at 152.5 and 162.5, 5 points apart, and the pair is centred on
// 160.
void BoostNowGuideSubView::configBottomDots(bool leftSelected) {
  const double w = bounds().size.width;
  const double y = bounds().size.height - 35;
  const double middle = (w - 5) / 2;
  const char* selected = "boostNowGuideDotSelected.png";
  const char* unselected = "boostNowGuideDotUnselected.png";
  addSubview(imageView(Rect::make(middle - 5, y, 5, 5), leftSelected ? selected : unselected));
  addSubview(imageView(Rect::make(middle + 5, y, 5, 5), leftSelected ? unselected : selected));
}

// ---- Page one ----

std::shared_ptr<BoostNowGuideOneView> BoostNowGuideOneView::create(const Rect& frame) {
  // make_shared needs a public constructor; the Token parameter, a type private to the class,
  // marks that constructor as the factory's.
  auto page = std::make_shared<BoostNowGuideOneView>(Token{}, frame);
  page->setup();
  return page;
}

BoostNowGuideOneView::BoostNowGuideOneView(Token, const Rect& frame)
    : BoostNowGuideSubView(frame) {}

BoostNowGuideOneView::~BoostNowGuideOneView() {
  // Dropping the pointer would not be enough, as others may still hold the timer;
  // stopFlashingTimer also invalidates it.
  stopFlashingTimer();
}

void BoostNowGuideOneView::setup() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  broomView_ = imageView(Rect::make((w - 190) / 2, 50, 190, 190), "boostNowGuideBroom1.png");
  addSubview(broomView_);

  const Font font = Font::systemFontOfSize(14);
  const std::string first = localized("boost_guide_one_view_subtitle1");
  const std::string second = localized("boost_guide_one_view_subtitle2");
  const auto addText = [&](double y, const std::string& text) {
    auto label = pageLabel(Rect::make((w - 260) / 2, y, 260, 40), text, font);
    label->setAdjustsFontSizeToFitWidth(true);
    addSubview(label);
  };
  if (LanguageCheck::isChinese()) {
    // Chinese sets no space between phrases: the first one ends with its own comma.
    addText(275, first + second);
  } else {
    // The boxes are 40 high but start only 27 apart, so they overlap by 13 points.
    addText(275, first);
    addText(302, second);
  }

  // Japanese takes the English picture here, unlike getInstallImageName, which has a Japanese one.
  const char* picture = LanguageCheck::isSimplifiedChinese()    ? "boostNowGuideMagZhhans.png"
                        : LanguageCheck::isTraditionalChinese() ? "boostNowGuideMagZhhant.png"
                                                                : "boostNowGuideMagEn.png";
  // The picture ends at h - 50, 15 points above the dots.
  addSubview(imageView(Rect::make((w - 237) / 2, h - 157, 237, 107), picture));
  configBottomDots(true);
  // The timer fires during this call and doFlash uses broomView_, so the broom must exist by now.
  startFlashingTimer();
}

void BoostNowGuideOneView::startFlashingTimer() {
  // Without this a second start would leave two timers advancing one count. It also sets the count
  // to 0, so blinking starts from the first look.
  stopFlashingTimer();
  std::weak_ptr<BoostNowGuideOneView> weak =
      std::static_pointer_cast<BoostNowGuideOneView>(shared_from_this());
  flashingTimer_ = platform::Timer::scheduled(kFlashSeconds, true, [weak] {
    if (auto self = weak.lock()) self->doFlash();
  });
  // This first run shows the first broom again and makes the count 1, so the visible change comes
  // at the next tick, 0.4 s later.
  flashingTimer_->fire();
}

void BoostNowGuideOneView::stopFlashingTimer() {
  // There is no timer before the first start or after an earlier stop, so repeated calls do no
  // harm.
  if (flashingTimer_) flashingTimer_->invalidate();
  flashingTimer_.reset();
  flashingCount_ = 0;
}

void BoostNowGuideOneView::doFlash() {
  // The count is read before it grows: 0 gives the first broom, 1 the second, 2 the first again.
  broomView_->setImage(Image::namedOrMissing(flashingCount_ % 2 == 1 ? "boostNowGuideBroom2.png"
                                                                     : "boostNowGuideBroom1.png"));
  ++flashingCount_;
}

// ---- Page two ----

std::shared_ptr<BoostNowGuideTwoView> BoostNowGuideTwoView::create(const Rect& frame) {
  auto page = std::make_shared<BoostNowGuideTwoView>(Token{}, frame);
  page->setup();
  return page;
}

BoostNowGuideTwoView::BoostNowGuideTwoView(Token, const Rect& frame)
    : BoostNowGuideSubView(frame) {}

void BoostNowGuideTwoView::setup() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  // The two phrases joined by the language's own comma.
  const char* comma = LanguageCheck::isChinese()     ? "，"
                      : LanguageCheck::isJanpanese() ? "、"
                                                     : ", ";
  // The text rows are a fixed 320 wide while pictures and buttons are centred on w, so the two
  // line up only on a page 320 wide.
  addSubview(pageLabel(Rect::make(0, 80, 320, 17),
                       localized("boost_guide_two_view_topline1") + comma +
                           localized("boost_guide_two_view_topline2"),
                       Font::systemFontOfSize(17)));

  // The string returned by getInstallImageName lives until the statement ends, so its c_str stays
  // valid throughout imageView.
  addSubview(imageView(Rect::make((w - 215) / 2, 129, 215, 154), getInstallImageName().c_str()));
  // Added after the install picture to lie over it, starting 20 points higher. At width 320 it
  // begins at x 48.5 and the picture at 52.5.
  addSubview(
      imageView(Rect::make((w - 225) / 2 + 1, 109, 225, 175), "boostGuideInstallOverlay.png"));

  // On a page 480 high the hint below starts at 343. From 280 the second line ends at 330 and
  // clears it; from 320 it would reach 370 and run into it.
  const double y = common::isIphone5orTouch5() ? 320 : 280;
  const Font lineFont = Font::systemFontOfSize(14);
  addSubview(pageLabel(Rect::make(0, y, 320, 20), localized("boost_guide_two_view_bottom_line1"),
                       lineFont));
  addSubview(pageLabel(Rect::make(0, y + 30, 320, 20),
                       localized("boost_guide_two_view_bottom_line2"), lineFont));
  addSubview(pageLabel(Rect::make(0, h - 137, 320, 17),
                       localized("setting_boost_guide_neednetwork"), Font::systemFontOfSize(13),
                       Color::lightGray()));

  std::weak_ptr<BoostNowGuideTwoView> weak =
      std::static_pointer_cast<BoostNowGuideTwoView>(shared_from_this());
  actionButton_ =
      std::make_shared<platform::ui::Button>(Rect::make((w - 170) / 2, h - 110, 170, 60));
  actionButton_->setImage(Image::namedOrMissing("boostGuideActionBtn.png"),
                          platform::ui::kControlStateNormal);
  actionButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->pressSetupBoostNow();
      },
      platform::ui::kControlEventTouchUpInside);
  auto actionTitle = pageLabel(Rect::make(8, -2, 154, 60), localized("setting_boost_guide_title"),
                               Font::systemFontOfSize(19));
  actionTitle->setAdjustsFontSizeToFitWidth(true);
  actionButton_->addSubview(actionTitle);
  addSubview(actionButton_);

  const Font linkFont = Font::fontWithName("Helvetica-Light", 10);
  const std::string question = localized("setting_boost_guide_question_title");
  // Measured first, because the button, the link and the underline take their sizes from the text.
  // For a text of 100 by 12 on a 320 by 568 page the button starts at (206, 536) and measures 102
  // by 22, which leaves room below the text for the underline.
  const auto size = platform::ui::sizeWithFont(question, linkFont);
  questionButton_ = std::make_shared<platform::ui::Button>(
      Rect::make(w - size.width - 14, h - size.height - 20, size.width + 2, size.height + 10));
  questionButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->openTroubleshooter();
      },
      platform::ui::kControlEventTouchUpInside);
  auto link =
      pageLabel(Rect::make(0, 0, size.width, size.height), question, linkFont, Color(1, 1, 1, 0.8));
  link->setAdjustsFontSizeToFitWidth(true);
  questionButton_->addSubview(link);
  auto underline = std::make_shared<platform::ui::View>(Rect::make(0, size.height, size.width, 1));
  underline->setBackgroundColor(Color(1, 1, 1, 0.8));
  questionButton_->addSubview(underline);
  addSubview(questionButton_);

  configBottomDots(false);
}

void BoostNowGuideTwoView::pressSetupBoostNow() {
  if (platform::Reachability::currentReachabilityStatus() ==
      platform::NetworkStatus::NotReachable) {
    return;
  }
  // The URL is worked out at the tap and not in setup, so it uses the language and host in force
  // at that moment.
  const std::string url = getShortcutProfileUrl();
  if (url.empty()) return;
  platform::ui::Application::shared().openURL(url);
  // Told last, after both early returns, because the guide answers by scheduling its own removal;
  // it must stay when there is nothing to open.
  if (auto delegate = delegate_.lock()) delegate->userPressedSetupBoostNow();
}

void BoostNowGuideTwoView::openTroubleshooter() {
  // Touches are blocked before the post because the page starts sliding in during it. A second tap
  // in that time would post again and stack another question page.
  platform::ui::Application::shared().beginIgnoringInteractionEvents();
  platform::NotificationCenter::defaultCenter().post(kShowQuestionNotification);
  // Touches come back even when the guide is gone by then: the call holds nothing of it.
  platform::performAfterDelay(nullptr, kQuestionIgnoreSeconds, [] {
    platform::ui::Application::shared().endIgnoringInteractionEvents();
  });
}

std::string BoostNowGuideTwoView::getShortcutProfilePath() {
  if (LanguageCheck::isSimplifiedChinese())
    return "/zudovaz/boost/now_unsigned_zhhans.mobileconfig";
  if (LanguageCheck::isTraditionalChinese())
    return "/zudovaz/boost/now_unsigned_zhhant.mobileconfig";
  if (LanguageCheck::isJanpanese()) return "/zudovaz/boost/now_unsigned_ja.mobileconfig";
  return "/zudovaz/boost/now_unsigned_en.mobileconfig";
}

std::string BoostNowGuideTwoView::getShortcutProfileUrl() {
  // An absent URL becomes an empty string, which pressSetupBoostNow takes as nothing to open.
  return platform::HostRoles::shared()
      .url(platform::HostRoles::kService, getShortcutProfilePath())
      .value_or("");
}

std::string BoostNowGuideTwoView::getInstallImageName() {
  if (LanguageCheck::isSimplifiedChinese()) return "boostGuideInstallZhhans.png";
  if (LanguageCheck::isTraditionalChinese()) return "boostGuideInstallZhhant.png";
  if (LanguageCheck::isJanpanese()) return "boostGuideInstallJa.png";
  return "boostGuideInstallEn.png";
}

}  // namespace tidora
