/*
 * Builds font values and reads their style back from the face name: every factory goes through the
 * private constructor, which settles the size, and bold or italic is not stored but searched for
 * in the name.
 */
#include "platform/ui/Font.h"

#include <cmath>
#include <utility>

namespace platform::ui {
namespace {

double validSize(double size) {
  // Infinity and NaN fail isfinite, so they give 17 just as 0 or -3 does.
  return (std::isfinite(size) && size > 0) ? size : Font::kDefaultSize;
}

bool nameSays(const std::string& name, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (name.find(w) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Font::Font(std::string name, double size) : name_(std::move(name)), size_(validSize(size)) {}

Font Font::systemFontOfSize(double pointSize) {
  return Font(kSystemName, pointSize);
}

Font Font::boldSystemFontOfSize(double pointSize) {
  return Font(kBoldSystemName, pointSize);
}

Font Font::italicSystemFontOfSize(double pointSize) {
  return Font(kItalicSystemName, pointSize);
}

Font Font::fontWithName(const std::string& name, double pointSize) {
  return Font(name.empty() ? std::string(kSystemName) : name, pointSize);
}

Font Font::fontWithSize(double pointSize) const {
  return Font(name_, pointSize);
}

bool Font::isSystemFont() const {
  // A prefix match, because the bold and italic system names begin with kSystemName:
  // ".SystemFont-Bold" counts too.
  return name_.rfind(kSystemName, 0) == 0;
}

bool Font::isBold() const {
  // Case matters and parts of words match: "Semibold" is bold through "bold", "BOLD" is not.
  return nameSays(name_, {"Bold", "bold", "Heavy", "Black"});
}

bool Font::isItalic() const {
  return nameSays(name_, {"Italic", "italic", "Oblique"});
}

}  // namespace platform::ui
