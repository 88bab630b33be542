#include "publish/ZNCommon/ZNTableViewCell.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"

namespace tidora {

using platform::ui::Color;

std::optional<Color> ZNTableViewCell::getColor(int kind) {
  switch (kind) {
    case 1:
      return Color::rgb(69, 69, 69);
    case 2:
      return Color::rgb(167, 167, 167);
    default:
      return std::nullopt;
  }
}

ZNTableViewCell::ZNTableViewCell(platform::ui::TableViewCellStyle style,
                                 std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
  textLabel()->setBackgroundColor(Color::clear());
  textLabel()->setFont(platform::ui::Font::fontWithName("Arial", 14));
  setAccessoryType(platform::ui::TableViewCellAccessoryType::None);
  setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  textLabel()->setTextColor(*getColor(1));
  setBackgroundColor(Color::white());
}

ZNTableViewCell::~ZNTableViewCell() = default;

std::shared_ptr<platform::ui::Label> ZNTableViewCell::makeTitleLabel(
    const platform::ui::Rect& frame) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::black());
  label->setShadowOffset(platform::ui::Size{0, 1});
  return label;
}

std::string ZNTableViewCell::title() const {
  return textLabel()->text();
}

void ZNTableViewCell::setTitle(const std::string& title) {
  textLabel()->setText(title);
}

void ZNTableViewCell::addTarget(std::weak_ptr<const void> target, Action action,
                                std::string_view event) {
  auto it = events_.find(event);
  if (it == events_.end())
    it = events_.emplace(std::string(event), std::vector<ZNTableViewCellEvent>{}).first;
  it->second.emplace_back(std::move(target), std::move(action), std::string(event));
}

std::vector<ZNTableViewCellEvent> ZNTableViewCell::registrations(std::string_view event) const {
  const auto it = events_.find(event);
  return it == events_.end() ? std::vector<ZNTableViewCellEvent>{} : it->second;
}

void ZNTableViewCell::raiseEvent(std::string_view event) {
  // The whole raise runs on the main thread, where the row's state lives; from another thread
  // the caller waits, so every action has run when raiseEvent returns, as the screens expect.
  if (platform::isMainThread()) {
    raiseOnMain(event);
    return;
  }
  platform::runOnMain([this, event] { raiseOnMain(event); }, true);
}

void ZNTableViewCell::raiseOnMain(std::string_view event) {
  if (initDepth_ > 0 && event == kValueChanged) return;
  const auto it = events_.find(event);
  if (it == events_.end()) return;
  // A copy: an action may register more actions, which wait for the next raise.
  const std::vector<ZNTableViewCellEvent> registered = it->second;
  // An action may drop the last other hold on the row (taking it out of its group); the row
  // stays until the rest of its actions have run.
  const std::shared_ptr<View> keepAlive = weak_from_this().lock();
  for (const ZNTableViewCellEvent& registration : registered) {
    const std::shared_ptr<const void> target = registration.target().lock();
    if (!target || !registration.action()) continue;
    registration.action()(*this);
  }
}

void ZNTableViewCell::setValue(platform::Value value) {
  if (!value.isNull() && value == value_ && valueChangedTimes_ != 0) return;
  value_ = std::move(value);
  ++valueChangedTimes_;
  // A copy: the hook may set another value (the switch row's switch answers back).
  const platform::Value accepted = value_;
  onValueChanged(accepted);
}

void ZNTableViewCell::onValueChanged(const platform::Value& /*value*/) {
  raiseValueChanged();
}

void ZNTableViewCell::onTouchDown() {
  raiseTouchDown();
}

void ZNTableViewCell::onTouchUp() {
  raiseTouchUp();
}

void ZNTableViewCell::onTouchCancel() {
  raiseTouchCancel();
}

void ZNTableViewCell::touchesBegan(const platform::ui::TouchSet& /*touches*/,
                                   const platform::ui::Event& /*event*/) {
  onTouchDown();
}

void ZNTableViewCell::touchesEnded(const platform::ui::TouchSet& /*touches*/,
                                   const platform::ui::Event& /*event*/) {
  onTouchUp();
}

void ZNTableViewCell::touchesCancelled(const platform::ui::TouchSet& /*touches*/,
                                       const platform::ui::Event& /*event*/) {
  onTouchCancel();
}

}  // namespace tidora
