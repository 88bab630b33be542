// A font as the screens name it: a face name and a size in points. A value type with no
// knowledge of how text is drawn; the text renderer maps the name to a real face and measures
// with it. Any thread.
#pragma once

#include <string>

namespace platform::ui {

class Font {
 public:
  // The names the system fonts carry, so that a renderer can tell them from named faces.
  static constexpr const char* kSystemName = ".SystemFont";
  static constexpr const char* kBoldSystemName = ".SystemFont-Bold";
  static constexpr const char* kItalicSystemName = ".SystemFont-Italic";
  // The size of the system font when none is given (labels, buttons).
  static constexpr double kDefaultSize = 17;

  // The system font at its default size.
  Font() = default;

  static Font systemFontOfSize(double pointSize);
  static Font boldSystemFontOfSize(double pointSize);
  static Font italicSystemFontOfSize(double pointSize);
  // A named face ("Helvetica-Bold"). An empty name gives the system font; a size of 0 or less,
  // or one that is not a number, gives the default size. Never fails: a face the renderer does
  // not know falls back to the system face there.
  static Font fontWithName(const std::string& name, double pointSize);

  const std::string& fontName() const { return name_; }
  double pointSize() const { return size_; }
  // The same face at another size (same rules as fontWithName).
  Font fontWithSize(double pointSize) const;

  bool isSystemFont() const;
  // True for a bold face: the bold system font, or a name that says Bold/Heavy/Black.
  bool isBold() const;
  // True for an italic face: the italic system font, or a name that says Italic/Oblique.
  bool isItalic() const;

  // Line metrics estimated from the size, for layout that does not measure real text. The
  // renderer's measured metrics take precedence where it has them.
  double lineHeight() const { return size_ * 1.2; }

  friend bool operator==(const Font&, const Font&) = default;

 private:
  Font(std::string name, double size);

  std::string name_ = kSystemName;
  double size_ = kDefaultSize;
};

}  // namespace platform::ui
