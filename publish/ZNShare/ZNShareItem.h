// One channel the share pickers offer: the operation it starts, the title and picture of its
// button, and whether the share-account settings screen lists it (with a picture of its own).
//
// The items come from the localized text "share_items": entrys separated by ";", each a
// comma-separated list of key=value pairs ("name=LirraMicroblog, title=..., image=...,
// showInShareSetting=1, shareSettingImage=..."). Reading one is a pure parse
// (parseShareItemEntry); loading its pictures by name from the bundle is a separate step
// (itemFromString), so the text can be checked without a bundle.
//
// Immutable once made; safe to share between threads, though only the main thread shows one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class Image;
}  // namespace platform::ui

namespace tidora {

// What one item entry says, before any picture is loaded.
struct ZNShareItemEntry {
  // The operation name ("LirraMicroblog", "Natter", "TunoSpace", "PennonMicroblog",
  // "ShortMessage", "NatterFriend", "Facebook" or "Twitter").
  std::string opName;
  // The title pair's value, or the name when there was no title pair (an empty value stays
  // empty).
  std::string title;
  // The picture's name: the image pair's value, or the name when there was no image pair. An
  // empty value names no picture.
  std::string imageName;
  // True exactly when the value is "1" after trimming.
  bool showInShareSetting = false;
  // The settings row's picture name; nothing when there was no such pair.
  std::optional<std::string> shareSettingImageName;

  friend bool operator==(const ZNShareItemEntry&, const ZNShareItemEntry&) = default;
};

// Reads one item entry. Pairs are cut at their first "=" (the value keeps any further
// "="), key and value trimmed of white space; pieces without "=" and unknown keys are skipped,
// keys match case and all, and a repeated key takes its later value. Nothing when `text` is
// missing or has no "name" pair.
std::optional<ZNShareItemEntry> parseShareItemEntry(std::optional<std::string_view> text);

class ZNShareItem {
 public:
  ZNShareItem(std::string opName, std::string title, std::shared_ptr<platform::ui::Image> image,
              bool showInShareSetting, std::shared_ptr<platform::ui::Image> shareSettingImage);

  static std::shared_ptr<ZNShareItem> itemWithOpName(
      std::string opName, std::string title, std::shared_ptr<platform::ui::Image> image,
      bool showInShareSetting, std::shared_ptr<platform::ui::Image> shareSettingImage);

  // The item `text` describes, its pictures loaded from the bundle by name (a name the bundle
  // lacks, or an empty one, leaves that picture null). Null when parseShareItemEntry gives
  // nothing.
  static std::shared_ptr<ZNShareItem> itemFromString(std::optional<std::string_view> text);
  // The item of an already parsed entry, its pictures loaded by name as above.
  static std::shared_ptr<ZNShareItem> itemFromEntry(const ZNShareItemEntry& entry);

  // The items of a whole "share_items" text, split on ";", in order; entrys without a
  // name are skipped. A missing or empty text gives none.
  static std::vector<std::shared_ptr<ZNShareItem>> itemsFromList(
      std::optional<std::string_view> text);

  const std::string& opName() const { return opName_; }
  const std::string& title() const { return title_; }
  // The picker button's picture; may be null.
  const std::shared_ptr<platform::ui::Image>& image() const { return image_; }
  bool showInShareSetting() const { return showInShareSetting_; }
  // The settings row's picture; null when the entry names none.
  const std::shared_ptr<platform::ui::Image>& shareSettingImage() const {
    return shareSettingImage_;
  }

 private:
  std::string opName_;
  std::string title_;
  std::shared_ptr<platform::ui::Image> image_;
  bool showInShareSetting_ = false;
  std::shared_ptr<platform::ui::Image> shareSettingImage_;
};

}  // namespace tidora
