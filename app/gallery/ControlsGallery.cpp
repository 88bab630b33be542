// The controls' gallery page: the switch at rest and mid-drag, the date panel with the button faces
// of each system look, the underlined button in both states and the cell's own selection colours.
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/KTableViewCell.h"
#include "publish/ZNCommon/UIUnderlinedButton.h"
#include "publish/ZNCommon/kSwitch.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

// Draws each control in a fixed state on a window 480 points high and writes one picture per
// window. States that normally need a finger are set directly, except the dragged switch, which
// gets real touch events. The small helpers build captioned rows and place switches in them, while
// the date panel is drawn under a temporary system version that is put back afterwards. Each
// render function builds its own window, so no control carries over from one picture to the next.
void addCaption(platform::ui::View& parent, const Rect& frame, const std::string& text) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  // A clear background lets the white row or the bare window behind the caption show through.
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  label->setFont(platform::ui::Font::systemFontOfSize(15));
  label->setTextColor(Color::rgb(40, 44, 52));
  parent.addSubview(label);
}

// A white row 44 points high at `y` with a caption on the left.
std::shared_ptr<platform::ui::View> addRow(platform::ui::Window& window, double y,
                                           const std::string& caption) {
  auto row = std::make_shared<platform::ui::View>(Rect::make(0, y, 320, 44));
  row->setBackgroundColor(Color::white());
  // The caption's frame is in the row's own coordinates, so it stays the same whatever `y` is.
  addCaption(*row, Rect::make(15, 0, 200, 44), caption);
  window.addSubview(row);
  return row;
}

// Places a switch at the right end of a row and returns it, so that the caller can go on to touch
// it.
std::shared_ptr<tidora::kSwitch> addSwitch(platform::ui::View& row, bool on) {
  auto control = std::make_shared<tidora::kSwitch>();
  control->setOn(on);
  // Leaves a 15 point margin on the right: x is 320 - 15 - 51 = 254. The 6.5 centres 31 points in
  // the row's 44.
  control->setFrame(Rect::make(320 - 15 - 51, 6.5, 51, 31));
  row.addSubview(control);
  return control;
}

void renderSwitches(const std::filesystem::path& dir) {
  auto window = tidora::app::galleryWindow(480);
  window->makeKeyAndVisible();
  // The pointer addRow returns lasts until the end of the statement, so the reference stays valid
  // while addSwitch runs.
  addSwitch(*addRow(*window, 40, "On"), true);
  addSwitch(*addRow(*window, 90, "Off"), false);
  // A finger holding the knob of an off switch 12 points to the right.
  auto dragged = addSwitch(*addRow(*window, 140, "Dragged halfway"), false);
  // Touches are given in window coordinates. The switch sits at (254, 146.5) in the window, so its
  // point (10, 15) becomes (264, 161.5), and the move below ends at x 276.
  const platform::ui::Point start = dragged->convertPoint({10, 15}, window.get());
  window->touchDown(start);
  window->touchMove({start.x + 12, start.y});
  tidora::app::writeGalleryPng(*window, dir, "kSwitch-states.png");
  // The touch is still down while the picture is written, which keeps the knob mid-drag; it is
  // ended only afterwards, before the window goes.
  window->touchCancel(0);
}

// Draws the panel as it looks on system `version`. The device profile is shared by the whole
// process, so it is changed before the panel is built and restored after the picture is written.
void renderDatePanel(const std::filesystem::path& dir, const char* version, const char* file,
                     bool confirmHighlighted) {
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  profile.systemVersion = version;
  platform::DeviceProfile::setCurrent(profile);
  auto window = tidora::app::galleryWindow(480);
  // The panel fills the window from 160 down to 480. The date is fixed so the picture does not
  // depend on today: 46 years of 365 days plus 11 leap days reach 1 January 2016, and 340 days
  // more give 6 December 2016, at midnight UTC.
  auto panel = std::make_shared<tidora::ActionSheetWithDateOicker>(
      Rect::make(0, 160, 320, 320), platform::ui::DatePickerMode::Date,
      platform::Date{86400.0 * (365 * 46 + 11 + 340)});
  panel->setBackgroundColor(Color::rgb(248, 249, 250));
  // Set directly, so the pressed face can be drawn without a touch.
  panel->confirmButton()->setHighlighted(confirmHighlighted);
  window->addSubview(panel);
  addCaption(*window, Rect::make(15, 40, 290, 30), std::string("System version ") + version);
  tidora::app::writeGalleryPng(*window, dir, file);
  platform::DeviceProfile::setCurrent(saved);
}

void renderUnderlinedButtons(const std::filesystem::path& dir) {
  auto window = tidora::app::galleryWindow(480);
  for (int i = 0; i < 2; ++i) {
    auto button = tidora::UIUnderlinedButton::underlinedButton();
    button->setFrame(Rect::make(60, 60 + 60.0 * i, 200, 40));
    button->setTitle("User Agreement", platform::ui::kControlStateNormal);
    button->setTitleColor(Color::rgb(0x15, 0x65, 0xC0), platform::ui::kControlStateNormal);
    button->setTitleColor(Color::rgb(0xF5, 0x7C, 0x00), platform::ui::kControlStateHighlighted);
    button->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(16));
    // Both buttons are set up alike; only the second, at y 120, is highlighted and so takes the
    // orange title colour.
    button->setHighlighted(i == 1);
    window->addSubview(button);
  }
  tidora::app::writeGalleryPng(*window, dir, "underlinedButton-states.png");
}

void renderCells(const std::filesystem::path& dir) {
  auto window = tidora::app::galleryWindow(480);
  // Darker than the default grey selection, so that the selected row stands out.
  window->setBackgroundColor(Color::rgb(0x90, 0xA4, 0xAE));
  const char* captions[] = {"Unselected", "Selected (default grey)", "Selected (own colour)"};
  for (int i = 0; i < 3; ++i) {
    auto cell =
        std::make_shared<tidora::KTableViewCell>(platform::ui::TableViewCellStyle::Default, "cell");
    // A step of 45 for cells 44 high leaves a one point line of the window's background between
    // them.
    cell->setFrame(Rect::make(0, 40 + 45.0 * i, 320, 44));
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->setCanHightBackground(true);
    cell->setUnselectedBackgroundColor(Color::white());
    // Only the third cell gets a colour of its own; the second is selected without one and so
    // shows the default.
    if (i == 2) cell->setSelectedBackgroundColor(Color::rgb(255, 236, 210));
    cell->textLabel()->setText(captions[i]);
    // Selected without animation, so the picture holds the final colour.
    cell->setSelected(i > 0, false);
    window->addSubview(cell);
  }
  tidora::app::writeGalleryPng(*window, dir, "KTableViewCell-selection.png");
}

// The date panel is drawn four times, once for each pairing of system version and confirm button
// state, each under its own file name.
void renderControls(const std::filesystem::path& dir) {
  renderSwitches(dir);
  renderDatePanel(dir, "6.1", "datePanel-ios6.png", false);
  renderDatePanel(dir, "7.1", "datePanel-ios7.png", false);
  renderDatePanel(dir, "6.1", "datePanel-confirmHighlighted-ios6.png", true);
  renderDatePanel(dir, "7.1", "datePanel-confirmHighlighted-ios7.png", true);
  renderUnderlinedButtons(dir);
  renderCells(dir);
}

TIDORA_GALLERY_ENTRY(controls, renderControls);

}  // namespace
