/*
 * Sorts each request parameter into one of four kinds when it is built, and lets the kind decide
 * what may be read back: textForm() gives words, fileBytes() gives bytes, and each is empty where
 * the other applies. LMParams keeps the pairs in a vector searched from the front, which preserves
 * the order of first setting.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMParams.h"

#include "platform/foundation/ValueDescription.h"
#include "platform/ui/Image.h"

namespace tidora {

// The members are initialised in declared order, kind_ before image_, so the null test sees the
// pointer before the move empties it.
LMParamValue::LMParamValue(std::shared_ptr<const platform::ui::Image> image)
    : kind_(image ? Kind::Image : Kind::Data), image_(std::move(image)) {}

LMParamValue::LMParamValue(platform::Value value) : kind_(Kind::Other) {
  if (const std::string* text = value.stringPtr()) {
    kind_ = Kind::Text;
    text_ = *text;
  } else if (const platform::Data* data = value.dataPtr()) {
    kind_ = Kind::Data;
    data_ = *data;
  } else {
    other_ = std::move(value);
  }
}

std::string LMParamValue::textForm() const {
  switch (kind_) {
    case Kind::Text:
      return text_;
    case Kind::Other:
      return platform::description(other_);
    case Kind::Image:
    case Kind::Data:
      break;
  }
  return {};
}

platform::Data LMParamValue::fileBytes() const {
  if (kind_ == Kind::Image) return image_->pngData();
  if (kind_ == Kind::Data) return data_;
  return {};
}

LMParams::LMParams(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) set(entry.first, entry.second);
}

void LMParams::set(std::string name, LMParamValue value) {
  for (Entry& entry : entries_) {
    if (entry.first == name) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

const LMParamValue* LMParams::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    // This points into the vector's own storage, so a later set() that adds a name may leave it
    // dangling.
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

}  // namespace tidora
