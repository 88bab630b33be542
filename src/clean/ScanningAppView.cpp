/*
 * Shows an app's icon over its name and derives both layout and brightness from the view's width.
 * create() builds the view and then runs setup(), which makes the subviews, lays them out and
 * fills them from the app. Later size changes come in through boundsSizeDidChange and go through
 * the same applySize().
 */
#include "src/clean/ScanningAppView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

constexpr const char* kPlaceholderImage = "mbAppInfoPlaceholder.png";

}  // namespace

std::shared_ptr<ScanningAppView> ScanningAppView::create(const Rect& frame, const MBAppInfo* app) {
  auto view = std::make_shared<ScanningAppView>(Token{}, frame);
  view->setup(app);
  return view;
}

ScanningAppView::ScanningAppView(Token, const Rect& frame) : View(frame) {}

void ScanningAppView::setup(const MBAppInfo* app) {
  iconView_ = std::make_shared<ImageView>();
  iconView_->layer().setCornerRadius(kIconCornerRadius);
  iconView_->setClipsToBounds(true);
  addSubview(iconView_);

  textLabel_ = std::make_shared<Label>();
  textLabel_->setFont(platform::ui::Font::systemFontOfSize(10));
  textLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  textLabel_->setTextColor(Color::white());
  textLabel_->setBackgroundColor(Color::clear());
  addSubview(textLabel_);
  // Runs before the null check so that an empty slot also gets its frames and brightness.
  applySize();

  if (!app) return;
  switch (app->getType()) {
    case MBAppInfo::kIconFile: {
      // A file icon without a path clears the image; a URL icon starts from the placeholder
      // instead.
      const std::string path = app->getIconPath();
      iconView_->setImage(path.empty() ? nullptr : Image::withContentsOfFile(path));
      break;
    }
    case MBAppInfo::kIconUrl:
      iconView_->setImageWithURL(app->getIconPath(), Image::namedOrMissing(kPlaceholderImage));
      break;
    default:
      break;
  }
  textLabel_->setText(app->getName());
}

void ScanningAppView::configIconAlpha(double iconAlpha, double textAlpha) {
  iconView_->setAlpha(iconAlpha);
  textLabel_->setAlpha(textAlpha);
}

void ScanningAppView::boundsSizeDidChange(platform::ui::Size) {
  // Until setup() has made the subviews there is nothing to lay out, and setup() calls applySize()
  // itself.
  if (!iconView_) return;
  applySize();
}

void ScanningAppView::applySize() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  // The widths are matched exactly; at any other width the alphas stay as they were while the
  // frames still follow.
  if (w == 60) {
    configIconAlpha(1.0, 1.0);
  } else if (w == 44) {
    configIconAlpha(0.8, 0.5);
  } else if (w == 36) {
    configIconAlpha(0.5, 0.3);
  }
  iconView_->setFrame(Rect::make(0, 0, w, w));
  // The name may be wider than the view: at w = 44 its x is (44 - 60) / 2 = -8, so it hangs over
  // by 8 points on both sides, starting at y = 50.
  textLabel_->setFrame(Rect::make((w - kNameWidth) / 2, w + 6, kNameWidth, h - w - 6));
}

}  // namespace tidora
