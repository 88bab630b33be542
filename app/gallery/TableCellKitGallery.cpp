// The table-cell kit's gallery pages, each a settings-style table built from a
// ZNTableViewCellCollection on the settings grey:
// - every row kind in its states (switch on and off, box ticked, empty and pressed, text rows
//   with and without their arrow and pressed, the title rows and the button row);
// - a table whose middle group is hidden, and the same table after the group is shown again;
// - a table after a finger, through the window, has flipped its switch row and its check-box
//   row (the box row's press gone 0.1 s later, as the user would see it).
#include <filesystem>
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/ZNTableViewButtonCell.h"
#include "publish/ZNCommon/ZNTableViewCellCollection.h"
#include "publish/ZNCommon/ZNTableViewCheckBoxCell.h"
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"
#include "publish/ZNCommon/ZNTableViewTextCell.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;
using tidora::ZNTableViewCellCollection;
using tidora::ZNTableViewCellGroup;

constexpr double kRowHeight = 44;
constexpr double kTitledHeaderHeight = 40;
const Color kSettingsGrey = Color::rgb(239, 239, 244);

// A group with the rows' own height; a header text gets the height its label is drawn for.
std::shared_ptr<ZNTableViewCellGroup> addGroup(ZNTableViewCellCollection& collection,
                                               const char* name,
                                               std::optional<std::string> header) {
  auto group = collection.addGroupWithName(name, header);
  group->setCellHeight(kRowHeight);
  if (header) group->setHeaderHeight(kTitledHeaderHeight);
  group->setFooterHeight(0);
  return group;
}

// The settings screens keep their rows white in every state but a press.
template <typename Row>
std::shared_ptr<Row> whiteRow(std::shared_ptr<Row> row) {
  row->setBackgroundColor(Color::white());
  row->setUnselectedBackgroundColor(Color::white());
  return row;
}

template <typename Row>
std::shared_ptr<Row> titled(std::shared_ptr<Row> row, const std::string& title) {
  row->setTitle(title);
  return row;
}

std::shared_ptr<tidora::ZNTableViewSwitchCell> switchRow(const std::string& title, bool on) {
  auto row = titled(std::make_shared<tidora::ZNTableViewSwitchCell>(), title);
  row->beginInit();
  row->setOn(on);
  row->endInit();
  return row;
}

std::shared_ptr<tidora::ZNTableViewCheckBoxCell> boxRow(const std::string& title, bool on) {
  auto row = whiteRow(titled(std::make_shared<tidora::ZNTableViewCheckBoxCell>(), title));
  row->setOn(on);
  return row;
}

std::shared_ptr<tidora::ZNTableViewTextCell> textRow(const std::string& title,
                                                     const platform::Value& value,
                                                     bool arrow = true) {
  auto row = whiteRow(titled(std::make_shared<tidora::ZNTableViewTextCell>(), title));
  row->setValue(value);
  row->setIsShowImage(arrow);
  return row;
}

// A table filling the window below the status bar, served by `collection`, laid out.
std::shared_ptr<platform::ui::TableView> showTable(
    platform::ui::Window& window, const std::shared_ptr<ZNTableViewCellCollection>& collection) {
  const Rect bounds = window.bounds();
  auto table = std::make_shared<platform::ui::TableView>(
      Rect::make(0, 20, bounds.width(), bounds.height() - 20));
  table->setBackgroundColor(kSettingsGrey);
  table->setDataSource(collection);
  table->setDelegate(collection);
  window.addSubview(table);
  table->reloadData();
  table->layoutIfNeeded();
  return table;
}

void renderRows(const std::filesystem::path& dir) {
  auto collection = ZNTableViewCellCollection::create();

  auto switches = addGroup(*collection, "switches", "Switch rows");
  switches->addCell(switchRow("Low memory alert", true));
  switches->addCell(switchRow("Sound", false));

  auto boxes = addGroup(*collection, "boxes", "Check-box rows");
  boxes->addCell(boxRow("Ticked", true));
  auto titledBox = whiteRow(std::make_shared<tidora::ZNTableViewCheckBoxTitleCell>());
  titledBox->setTitle("Every Monday");
  titledBox->setOn(false);
  boxes->addCell(titledBox);
  auto pressedBox = boxRow("Pressed", true);
  pressedBox->setCanHightBackground(true);
  boxes->addCell(pressedBox);

  // A plain text row leaves its title little room beside the value, so longer titles take the
  // title rows, as the settings screens do.
  auto texts = addGroup(*collection, "texts", "Text rows");
  auto language = whiteRow(std::make_shared<tidora::ZNTableViewTextTitleCell>());
  language->setTitle("Language");
  language->setValue("English");
  language->setIsShowImage(true);
  texts->addCell(language);
  auto boosts = whiteRow(std::make_shared<tidora::ZNTableViewTextTitleCell>());
  boosts->setTitle("Boosts today");
  boosts->setValue(7);
  boosts->setIsShowImage(false);
  texts->addCell(boosts);
  texts->addCell(textRow("Version", "2.3.1", false));
  auto pressedText = textRow("Time", "21:30");
  texts->addCell(pressedText);

  auto buttons = addGroup(*collection, "buttons", std::nullopt);
  auto button = std::make_shared<tidora::ZNTableViewButtonCell>();
  button->setTitle("Button row");
  buttons->addCell(button);

  auto window =
      tidora::app::galleryWindow(20 + 3 * kTitledHeaderHeight + 20 + 10 * kRowHeight + 20);
  showTable(*window, collection);
  // Pressed rows, after the table has loaded (a load clears every row's selection).
  pressedBox->setHighlighted(true, false);
  pressedText->setSelected(true, false);
  tidora::app::writeGalleryPng(*window, dir, "tableCells-rows.png");
}

void renderHiddenGroup(const std::filesystem::path& dir) {
  auto collection = ZNTableViewCellCollection::create();
  auto general = addGroup(*collection, "general", "General");
  general->addCell(switchRow("Low memory alert", true));
  general->addCell(textRow("Unit", "MB"));
  auto reminders = addGroup(*collection, "reminders", "Reminders");
  reminders->addCell(switchRow("Remind me at night", true));
  reminders->addCell(textRow("Time", "21:30"));
  auto about = addGroup(*collection, "about", "About");
  about->addCell(textRow("Version", "2.3.1", false));
  reminders->setVisible(false);

  auto window = tidora::app::galleryWindow(20 + 3 * kTitledHeaderHeight + 5 * kRowHeight + 40);
  auto table = showTable(*window, collection);
  tidora::app::writeGalleryPng(*window, dir, "tableCells-groupHidden.png");
  reminders->setVisible(true);
  table->reloadData();
  table->layoutIfNeeded();
  tidora::app::writeGalleryPng(*window, dir, "tableCells-groupShown.png");
}

void renderTouched(const std::filesystem::path& dir) {
  auto collection = ZNTableViewCellCollection::create();
  auto group = addGroup(*collection, "settings", "Settings");
  auto alert = switchRow("Low memory alert", true);
  group->addCell(alert);
  auto vibrate = boxRow("Vibrate", false);
  group->addCell(vibrate);
  group->addCell(textRow("Unit", "MB"));

  auto window = tidora::app::galleryWindow(20 + kTitledHeaderHeight + 3 * kRowHeight + 40);
  window->makeKeyAndVisible();
  showTable(*window, collection);
  const platform::ui::Rect knob = alert->switchControl()->bounds();
  window->tap(
      alert->switchControl()->convertPoint({knob.width() / 2, knob.height() / 2}, window.get()));
  window->tap(vibrate->convertPoint({60, kRowHeight / 2}, window.get()));
  // The switch's slide and the box row's deselection are due within half a second.
  platform::RunLoop::main().runFor(0.5);
  tidora::app::writeGalleryPng(*window, dir, "tableCells-touched.png");
}

void renderTableCells(const std::filesystem::path& dir) {
  // Virtual time, so the switch's slide and the deselection take no real time.
  platform::Clock::install(std::make_shared<platform::VirtualClock>(1772481600));
  renderRows(dir);
  renderHiddenGroup(dir);
  renderTouched(dir);
  platform::RunLoop::main().runFor(1);
  platform::Clock::install(nullptr);
}

TIDORA_GALLERY_ENTRY(tableCells, renderTableCells);

}  // namespace
