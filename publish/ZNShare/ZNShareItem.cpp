/*
 * Turns the localized list text into share items in two stages. itemsFromList cuts the text at ";"
 * and hands each piece to itemFromString, which has parseShareItemEntry read the pairs into a
 * plain entry and then itemFromEntry look up the pictures. An entry without a name comes back as
 * an empty optional, then as a null item, and is left out of the list. No state is kept between
 * calls.
 */
#include "publish/ZNShare/ZNShareItem.h"

#include <utility>

#include "platform/ui/Image.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"

namespace tidora {
namespace {

// The pieces of `text` between `separator`s, empty pieces included.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> result;
  size_t start = 0;
  // Cutting "a;b;" at ";" finds ends 1 and 3, then starts at 4, the text's size, where substr
  // still gives an empty view: n separators give n + 1 pieces. The views point into the caller's
  // text and must not outlive it.
  while (true) {
    const size_t end = text.find(separator, start);
    result.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return result;
    start = end + 1;
  }
}

std::shared_ptr<platform::ui::Image> imageNamed(std::string_view name) {
  return name.empty() ? nullptr : platform::ui::Image::named(name);
}

}  // namespace

std::optional<ZNShareItemEntry> parseShareItemEntry(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::optional<std::string> name;
  std::optional<std::string> title;
  std::optional<std::string> image;
  std::optional<std::string> settingImage;
  bool showInShareSetting = false;
  for (std::string_view piece : pieces(*text, ',')) {
    std::string key;
    std::string value;
    if (!split(piece, u'=', key, value, true)) continue;
    if (key == "name") {
      name = std::move(value);
    } else if (key == "title") {
      title = std::move(value);
    } else if (key == "image") {
      image = std::move(value);
    } else if (key == "showInShareSetting") {
      showInShareSetting = value == "1";
    } else if (key == "shareSettingImage") {
      settingImage = std::move(value);
    }
  }
  // Tests whether a name pair was seen, not whether its value is empty, so "name=" passes. The
  // fallbacks below wait until the loop is done, so "name=a, name=b" gives the title and picture
  // name "b".
  if (!name) return std::nullopt;
  ZNShareItemEntry entry;
  // Copied rather than moved, because the two fallbacks below still read the name.
  entry.opName = *name;
  entry.title = title.value_or(*name);
  entry.imageName = image.value_or(*name);
  entry.showInShareSetting = showInShareSetting;
  entry.shareSettingImageName = std::move(settingImage);
  return entry;
}

ZNShareItem::ZNShareItem(std::string opName, std::string title,
                         std::shared_ptr<platform::ui::Image> image, bool showInShareSetting,
                         std::shared_ptr<platform::ui::Image> shareSettingImage)
    : opName_(std::move(opName)),
      title_(std::move(title)),
      image_(std::move(image)),
      showInShareSetting_(showInShareSetting),
      shareSettingImage_(std::move(shareSettingImage)) {}

std::shared_ptr<ZNShareItem> ZNShareItem::itemWithOpName(
    std::string opName, std::string title, std::shared_ptr<platform::ui::Image> image,
    bool showInShareSetting, std::shared_ptr<platform::ui::Image> shareSettingImage) {
  return std::make_shared<ZNShareItem>(std::move(opName), std::move(title), std::move(image),
                                       showInShareSetting, std::move(shareSettingImage));
}

std::shared_ptr<ZNShareItem> ZNShareItem::itemFromString(std::optional<std::string_view> text) {
  const std::optional<ZNShareItemEntry> entry = parseShareItemEntry(text);
  return entry ? itemFromEntry(*entry) : nullptr;
}

std::shared_ptr<ZNShareItem> ZNShareItem::itemFromEntry(const ZNShareItemEntry& entry) {
  // A settings picture with an empty name and one with no pair at all both end as null here; only
  // the entry tells them apart.
  return itemWithOpName(
      entry.opName, entry.title, imageNamed(entry.imageName), entry.showInShareSetting,
      entry.shareSettingImageName ? imageNamed(*entry.shareSettingImageName) : nullptr);
}

std::vector<std::shared_ptr<ZNShareItem>> ZNShareItem::itemsFromList(
    std::optional<std::string_view> text) {
  std::vector<std::shared_ptr<ZNShareItem>> items;
  if (!text || text->empty()) return items;
  for (std::string_view entry : pieces(*text, ';')) {
    if (auto item = itemFromString(entry)) items.push_back(std::move(item));
  }
  return items;
}

}  // namespace tidora
