/*
 * Shows the introduction as pages side by side in a paging scroll view, with a close button on the
 * last one. The remote switch selects a table of pages; viewDidLoad() takes the picture names from
 * it once, and their number sets the content width, the button's place and whether there are page
 * dots. makePage() then looks up each page's texts by index, which reads the switch again. When
 * scrolling comes to rest the page is stored in touchedPosition_, and the dots follow that value.
 */
#include "src/common/IntroductionViewController.h"

#include <cmath>
#include <span>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/common.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;

const Color kPageBackground = Color::rgb(222, 233, 242);
// Also tints the page dots, at 0.3 alpha for the pages not shown.
const Color kTextColor = Color::rgb(92, 118, 147);
const Color kCloseButtonColor = Color::rgb(105, 182, 247);

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

// The page table: picture, title key and description key of each page, by the switch.
struct PageKeys {
  const char* image;
  const char* title;
  const char* description;
};
// Row order is page order, and the row number is the `type` the text getters take.
constexpr PageKeys kWithClearModule[] = {
    {"introduce_storage_clean", "setting_introduce_storage_clean_title",
     "setting_introduce_storage_clean_description"},
    {"introduce_memory_clean", "setting_introduce_memory_clean_title",
     "setting_introduce_memory_clean_description"},
};
// Same picture and description as the memory row above, but with a title key of its own. Here that
// page is type 0; in the longer table it is type 1.
constexpr PageKeys kMemoryOnly[] = {
    {"introduce_memory_clean", "setting_introduce_memory_clean_title_eula",
     "setting_introduce_memory_clean_description"},
};

// Reads the switch on every call, so the same index can mean another page if the switch changes.
// The span points at constant tables and stays valid.
std::span<const PageKeys> pageTable() {
  if (IntroductionViewController::isShowClearModule()) return kWithClearModule;
  return kMemoryOnly;
}

// Null for a negative index or one past the table: type 1 is the memory page in the longer table
// and null in the short one.
const PageKeys* pageKeys(int type) {
  const auto table = pageTable();
  if (type < 0 || static_cast<size_t>(type) >= table.size()) return nullptr;
  return &table[static_cast<size_t>(type)];
}

// `lines` is 1 for the titles and 0, meaning no limit, for the descriptions, which wrap.
std::shared_ptr<platform::ui::Label> makeLabel(const Rect& frame, double fontSize, int lines) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::ui::TextAlign::Center);
  label->setTextColor(kTextColor);
  label->setFont(Font::systemFontOfSize(fontSize));
  label->setNumberOfLines(lines);
  return label;
}

}  // namespace

std::shared_ptr<IntroductionViewController> IntroductionViewController::create() {
  auto controller = std::make_shared<IntroductionViewController>(Passkey{});
  // The view is touched only once a shared pointer owns the controller, because viewDidLoad()
  // calls shared_from_this(), which throws before that.
  controller->view()->setFrame(Rect::make(0, 0, common::screenWidth(), common::screenHeight()));
  return controller;
}

void IntroductionViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Counts every appearance, not just the first; without a shared statistics instance nothing is
  // counted.
  if (auto stat = QVStat::sharedInstance()) stat->trackPageview(kPageName);
}

bool IntroductionViewController::isShowClearModule() {
  return RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule();
}

std::vector<std::string> IntroductionViewController::initImageNameArray() {
  std::vector<std::string> names;
  for (const PageKeys& page : pageTable()) names.emplace_back(page.image);
  return names;
}

// nullopt when the current table has no such page; makePage() then shows an empty title.
std::optional<std::string> IntroductionViewController::getBigLabelTitleWithType(int type) {
  const PageKeys* keys = pageKeys(type);
  if (!keys) return std::nullopt;
  return localized(keys->title);
}

std::optional<std::string> IntroductionViewController::getSmallLabelWithType(int type) {
  const PageKeys* keys = pageKeys(type);
  if (!keys) return std::nullopt;
  return localized(keys->description);
}

void IntroductionViewController::viewDidLoad() {
  const double width = common::screenWidth();
  const double height = common::screenHeight();
  // Filled before anything else is built, since makePage() and getPageControl() both read it.
  imageNameArray_ = initImageNameArray();
  const auto count = static_cast<int>(imageNameArray_.size());

  scrollView_ = std::make_shared<platform::ui::ScrollView>(Rect::make(0, 0, width, height));
  // Paging stops at multiples of the scroll view's width, which is the screen's, while the pages
  // are placed kPageWidth apart. The stops meet the page edges only where the two are equal.
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setBounces(false);
  scrollView_->setDelegate(
      std::static_pointer_cast<IntroductionViewController>(shared_from_this()));
  scrollView_->setContentSize({count * kPageWidth, height});
  view()->addSubview(scrollView_);

  for (int i = 0; i < count; ++i) {
    pages_.push_back(makePage(i, height));
    scrollView_->addSubview(pages_.back());
  }

  // On the scroll view, so that it stands in the middle of the last page.
  const bool tall = common::isIphone5orTouch5();
  // The button ends 80 points before the end of the content, which centres it on a 320-point page.
  // At a height of 568 it spans 453 to 503 and the dots start at 508; at 480 it spans 385 to 435
  // and they start at 440. Move both together to keep the 5-point gap.
  closeButton_ = std::make_shared<platform::ui::Button>(
      Rect::make(count * kPageWidth - 240, height - (tall ? 115 : 95), 160, 50));
  closeButton_->setTitle(localized("setting_introduce_button_title"),
                         platform::ui::kControlStateNormal);
  closeButton_->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
  closeButton_->titleLabel()->setFont(Font::systemFontOfSize(22));
  // White on the light blue alone reads poorly; a soft dark edge under the letters lifts them.
  closeButton_->setTitleShadowColor(Color::black().withAlpha(0.35),
                                    platform::ui::kControlStateNormal);
  closeButton_->titleLabel()->setShadowOffset({0, 1});
  closeButton_->setBackgroundColor(kCloseButtonColor);
  closeButton_->layer().setCornerRadius(5);
  closeButton_->setClipsToBounds(true);
  // Weak: the button lives in this controller's view, which must not keep the controller.
  std::weak_ptr<IntroductionViewController> weak =
      std::static_pointer_cast<IntroductionViewController>(shared_from_this());
  closeButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->onClickCloseIntroduce();
      },
      platform::ui::kControlEventTouchUpInside);
  // Added after the pages, so it lies above the last one and receives the taps.
  scrollView_->addSubview(closeButton_);

  // With a single page pageControl_ stays null, which is why the scroll callbacks test it.
  if (count > 1) getPageControl();
}

// Stacks picture, title and description from the top, each placed from the one before. `index`
// must be below the size of imageNameArray_, as it is used there unchecked.
std::shared_ptr<platform::ui::View> IntroductionViewController::makePage(int index, double height) {
  auto page =
      std::make_shared<platform::ui::View>(Rect::make(kPageWidth * index, 0, kPageWidth, height));
  page->setBackgroundColor(kPageBackground);

  auto image = platform::ui::Image::namedOrMissing(imageNameArray_[static_cast<size_t>(index)]);
  const platform::ui::Size imageSize = image->size();
  const double top = common::isIphone5orTouch5() ? 80 : 40;
  auto imageView = std::make_shared<platform::ui::ImageView>(image);
  // The picture keeps its own size, and its height moves everything below: one 200 points high on
  // a 4-inch screen starts at 80 and puts the title at 80 + 200 + 25 = 305.
  imageView->setFrame(
      Rect::make((kPageWidth - imageSize.width) / 2, top, imageSize.width, imageSize.height));
  page->addSubview(imageView);

  // The title is measured in the description's size and drawn larger, as the screen always was;
  // the five extra points keep its one line clear of the description.
  const std::string title = getBigLabelTitleWithType(index).value_or("");
  const double titleHeight =
      platform::ui::sizeWithFont(title, Font::systemFontOfSize(18), {kPageWidth, 10000},
                                 platform::ui::TextBreak::CharWrap)
          .height;
  auto titleLabel =
      makeLabel(Rect::make(0, top + imageSize.height + 25, kPageWidth, titleHeight + 5), 24, 1);
  titleLabel->setText(title);
  page->addSubview(titleLabel);

  const std::string description = getSmallLabelWithType(index).value_or("");
  // Measured at the same width, font size and wrapping limit of 200 points that the label gets;
  // changing one without the other would cut off lines or leave a gap. The 10000 is just a height
  // no text reaches.
  const double descriptionHeight =
      platform::ui::sizeWithFont(description, Font::systemFontOfSize(18), {200, 10000},
                                 platform::ui::TextBreak::CharWrap)
          .height;
  auto descriptionLabel =
      makeLabel(Rect::make(60, titleLabel->frame().maxY() + 10, 200, descriptionHeight), 18, 0);
  descriptionLabel->setText(description);
  page->addSubview(descriptionLabel);
  return page;
}

void IntroductionViewController::getPageControl() {
  const double width = common::screenWidth();
  const double height = common::screenHeight();
  const bool tall = common::isIphone5orTouch5();
  pageControl_ = std::make_shared<platform::ui::PageControl>(
      Rect::make(20, height - (tall ? 60 : 40), width - 40, 27));
  pageControl_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth);
  pageControl_->setNumberOfPages(static_cast<long>(imageNameArray_.size()));
  // The dots only show the position; a tap on them must not change it, as nothing here would
  // scroll to match.
  pageControl_->setUserInteractionEnabled(false);
  pageControl_->setCurrentPage(touchedPosition_);
  // The system's white dots vanish on the pale pages: they take the text's colour instead.
  pageControl_->setPageIndicatorTintColor(kTextColor.withAlpha(0.3));
  pageControl_->setCurrentPageIndicatorTintColor(kTextColor);
  // Added to the controller's view and not to the scroll view, so the dots stay put while the
  // pages slide beneath.
  if (isShowClearModule()) view()->addSubview(pageControl_);
}

void IntroductionViewController::scrollViewDidEndDecelerating(platform::ui::ScrollView& scroll) {
  // Rounds down to the page holding the left edge: an offset of one page width gives 1, one and a
  // half still gives 1. The range is checked before the cast, and an offset outside the pages
  // leaves the last position as it was.
  const double page = std::floor(scroll.contentOffset().x / kPageWidth);
  if (page < 0 || page >= static_cast<double>(imageNameArray_.size())) return;
  touchedPosition_ = static_cast<int>(page);
  if (pageControl_) pageControl_->setCurrentPage(touchedPosition_);
}

void IntroductionViewController::scrollViewDidScroll(platform::ui::ScrollView&) {
  // Sets the last settled page again during the movement, so the dots change only once scrolling
  // has come to rest.
  if (pageControl_) pageControl_->setCurrentPage(touchedPosition_);
}

// Only dismisses: nothing is stored here about the introduction having been seen.
void IntroductionViewController::onClickCloseIntroduce() {
  dismissViewControllerAnimated(true);
}

}  // namespace tidora
