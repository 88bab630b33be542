// The parameters of a Lirra Microblog request: names in the order they were first set, each
// with a text, a picture, a block of bytes or another value. Texts go into queries, form bodies
// and multipart fields; pictures (as PNG) and bytes become the file parts of a multipart body;
// any other value is sent as its text form, in multipart bodies only. A plain value type.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::ui {
class Image;
}

namespace tidora {

class LMParamValue {
 public:
  enum class Kind { Text, Image, Data, Other };

  LMParamValue(const char* text) : kind_(Kind::Text), text_(text) {}
  LMParamValue(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  LMParamValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
  // A null picture counts as an empty block of bytes.
  LMParamValue(std::shared_ptr<const platform::ui::Image> image);
  LMParamValue(std::shared_ptr<platform::ui::Image> image)
      : LMParamValue(std::shared_ptr<const platform::ui::Image>(std::move(image))) {}
  LMParamValue(platform::Data data) : kind_(Kind::Data), data_(std::move(data)) {}
  // A string value is a text and a data value a block of bytes, as they were the same objects
  // on the phone; every other value (numbers, dates, collections, null) is Other.
  LMParamValue(platform::Value value);
  // A dictionary holds no nil.
  LMParamValue(std::nullptr_t) = delete;

  Kind kind() const { return kind_; }
  // Pictures and bytes are what a multipart body sends as file parts.
  bool isFile() const { return kind_ == Kind::Image || kind_ == Kind::Data; }
  // The text of a Text; empty for the other kinds.
  const std::string& text() const { return text_; }
  // What a multipart field carries: the text, or the value's description for Other (a number
  // 12 is "12"); empty for files.
  std::string textForm() const;
  // The bytes a file part carries: the picture as PNG, or the block itself; empty otherwise.
  platform::Data fileBytes() const;
  const std::shared_ptr<const platform::ui::Image>& image() const { return image_; }

 private:
  Kind kind_;
  std::string text_;
  std::shared_ptr<const platform::ui::Image> image_;
  platform::Data data_;
  platform::Value other_;
};

class LMParams {
 public:
  using Entry = std::pair<std::string, LMParamValue>;

  LMParams() = default;
  // Later duplicates of a name replace the earlier value, in the earlier place.
  LMParams(std::initializer_list<Entry> entries);

  // Sets `name` to `value`: an existing entry keeps its place and takes the new value; a new
  // name goes last.
  void set(std::string name, LMParamValue value);
  // The value of `name`, or null when there is none.
  const LMParamValue* find(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace tidora
