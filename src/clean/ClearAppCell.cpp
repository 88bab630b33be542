/*
 * Lays out one list row at fixed positions for 320 x 40 points, then only swaps texts and images
 * on the views it made. The name and icon come from the app's info, while the state image is set
 * by separate calls. Filling a reused cell therefore leaves its old state image in place until
 * showClearTickImage() or setScanTickImage() is called as well.
 */
#include "src/clean/ClearAppCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;

std::shared_ptr<ClearAppCell> ClearAppCell::create(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<ClearAppCell>(Token{}, reuseIdentifier);
  // Runs exactly once for a cell, since each call would add another set of subviews.
  cell->setup();
  return cell;
}

ClearAppCell::ClearAppCell(Token, const std::string& reuseIdentifier)
    : TableViewCell(platform::ui::TableViewCellStyle::Default, reuseIdentifier) {}

void ClearAppCell::setup() {
  setFrame(Rect::make(0, 0, 320, 40));
  setBackgroundColor(Color::clear());
  const auto& content = contentView();

  // Covers the last point of the row's height, 39 to 40. No member keeps it; the content view
  // alone holds it after setup.
  auto separator = std::make_shared<ImageView>(Rect::make(0, 39, 320, 1));
  separator->setImage(Image::namedOrMissing("clear_line_clear.png"));
  content->addSubview(separator);

  iconImage_ = std::make_shared<ImageView>(Rect::make(20, 5, 29, 29));
  iconImage_->layer().setCornerRadius(7.5);
  // The corner radius cuts the picture itself only because the view clips to its bounds.
  iconImage_->setClipsToBounds(true);
  iconImage_->layer().setShadowOffset({0, 2});
  iconImage_->layer().setShadowColor(Color::white());
  content->addSubview(iconImage_);

  labelAppName_ = std::make_shared<Label>(Rect::make(68, 7, 100, 28));
  labelAppName_->setTextColor(Color::rgb(87, 87, 87));
  labelAppName_->setBackgroundColor(Color::clear());
  labelAppName_->setFont(Font::systemFontOfSize(14));
  labelAppName_->setText("Line");
  content->addSubview(labelAppName_);

  labelMB_ = std::make_shared<Label>(Rect::make(218, 9, 75, 28));
  labelMB_->setTextColor(Color::white());
  labelMB_->setBackgroundColor(Color::clear());
  labelMB_->setTextAlignment(platform::ui::TextAlignment::Right);
  labelMB_->setFont(Font::fontWithName("Gotham Rounded", 16));
  content->addSubview(labelMB_);

  // Spans x 270 to 290, inside labelMB_'s 218 to 293, and is added later, so it lies over any text
  // that label would be given.
  imageTick_ = std::make_shared<ImageView>(Rect::make(270, 11.5, 20, 20));
  imageTick_->setImage(Image::namedOrMissing(kWaitingImage));
  content->addSubview(imageTick_);
}

void ClearAppCell::valueWithAPPInfo(const MBAppInfo& info) {
  labelAppName_->setText(info.getName());
  switch (info.getType()) {
    case MBAppInfo::kIconFile: {
      const std::string path = info.getIconPath();
      // An empty path clears the icon, so a reused cell does not keep the previous app's picture.
      iconImage_->setImage(path.empty() ? nullptr : Image::withContentsOfFile(path));
      break;
    }
    case MBAppInfo::kIconUrl:
      // For this type getIconPath() holds a web address, not a file path.
      iconImage_->setImageWithURL(info.getIconPath(), Image::namedOrMissing(kPlaceholderImage));
      break;
    default:
      break;
  }
}

void ClearAppCell::showClearTickImage(bool cleared) {
  imageTick_->setImage(Image::namedOrMissing(cleared ? kClearedImage : kWaitingImage));
}

void ClearAppCell::setScanTickImage() {
  imageTick_->setImage(Image::namedOrMissing(kScannedImage));
}

}  // namespace tidora
