// One app the maker recommends, as the local list "apprecommend.plist" describes it: its store
// id, its name in the user's language, its icon and the URL schemes that tell whether it is
// installed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

namespace tidora {

class ZNRecommendAppItem {
 public:
  virtual ~ZNRecommendAppItem() = default;
  virtual uint32_t appId() const = 0;
  virtual std::string name() const = 0;
  // Null when there is no icon.
  virtual std::shared_ptr<platform::ui::Image> image() const = 0;
  virtual std::string urlSchemes() const = 0;
};

// An entry of "apprecommend.plist": "appid" (number), "name", "localizable_name" (language to
// name, with "default"), "urlschemes", and "imagepath", the icon's full path, which the list's
// reader adds. A value type; any thread.
class ZNRecommendAppLocalItem final : public ZNRecommendAppItem {
 public:
  explicit ZNRecommendAppLocalItem(platform::Value::Dictionary entry) : entry_(std::move(entry)) {}

  // How the icon is read: a picture the list ships, that is simply not shown when it does not
  // decode.
  static constexpr platform::StoredFileRules kImageFileRules = {"app recommendation icon", 16 << 20,
                                                                platform::LinkAtPath::kFollow};

  // "appid" as an unsigned number; 0 when it is no number.
  uint32_t appId() const override;
  // "localizable_name" in ZNApp::currentLanguage(), else its "default", else "name"; "" when
  // none is text.
  std::string name() const override;
  // The PNG or JPEG at "imagepath"; null when it is missing or not an image.
  std::shared_ptr<platform::ui::Image> image() const override;
  std::string urlSchemes() const override;

  const platform::Value::Dictionary& entry() const { return entry_; }

 private:
  platform::Value::Dictionary entry_;
};

}  // namespace tidora
