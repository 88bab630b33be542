// One row of the memory-boost screen's app list: the app's icon, its name and, on the right, an
// image telling whether the app waits, has been scanned or has been cleaned. 320 x 40 points.
//
// Create with ClearAppCell::create; the list's table holds it. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "src/common/PhoneAppsLoader.h"

namespace tidora {

class ClearAppCell : public platform::ui::TableViewCell {
 public:
  // The placeholder a web icon shows until (and unless) its picture arrives.
  static constexpr char kPlaceholderImage[] = "mbAppInfoPlaceholder.png";
  // The state images: waiting, scanned, cleaned.
  static constexpr char kWaitingImage[] = "clear_waiting.png";
  static constexpr char kScannedImage[] = "scanOver.png";
  static constexpr char kClearedImage[] = "clear_tick.png";

  // A cell with its views made, showing the waiting image and the name "Line".
  static std::shared_ptr<ClearAppCell> create(const std::string& reuseIdentifier);

 private:
  struct Token {};

 public:
  ClearAppCell(Token, const std::string& reuseIdentifier);

  const std::shared_ptr<platform::ui::ImageView>& iconImage() const { return iconImage_; }
  const std::shared_ptr<platform::ui::Label>& labelAppName() const { return labelAppName_; }
  // Made and placed but never given a text.
  const std::shared_ptr<platform::ui::Label>& labelMB() const { return labelMB_; }
  const std::shared_ptr<platform::ui::ImageView>& imageTick() const { return imageTick_; }

  // Shows the app's name and icon: a file icon (type 0) read from its path, nothing when the
  // file is not a picture; a web icon (type 1) behind the placeholder until it loads, the
  // placeholder alone when it does not. An icon of any other type is left as it was.
  void valueWithAPPInfo(const MBAppInfo& info);
  // The cleaned image, or the waiting one.
  void showClearTickImage(bool cleared);
  void setScanTickImage();

 private:
  void setup();

  std::shared_ptr<platform::ui::ImageView> iconImage_;
  std::shared_ptr<platform::ui::Label> labelAppName_;
  std::shared_ptr<platform::ui::Label> labelMB_;
  std::shared_ptr<platform::ui::ImageView> imageTick_;
};

}  // namespace tidora
