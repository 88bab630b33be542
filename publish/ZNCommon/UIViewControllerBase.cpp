/*
 * Lets a screen be left only with consent, and gives its navigation bar text buttons. close()
 * first makes sure the screen is on top of its stack, then hands its arguments to
 * _doControllWillCloseWithArgs and pops only on a yes. initNavigationRightButton stores its button
 * as a bar item's custom view, which is where the text setters look for it later.
 */
#include "publish/ZNCommon/UIViewControllerBase.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace tidora {

using platform::ui::Button;
using platform::ui::Image;
using platform::ui::Rect;

namespace {

std::shared_ptr<Image> buttonBackground(const char* name) {
  auto image = Image::namedOrMissing(name);
  auto stretchable = image->stretchableImage(10, 15);
  // The plain image stands in when no stretchable copy comes back.
  return stretchable ? stretchable : image;
}

void setButtonText(const std::shared_ptr<platform::ui::BarButtonItem>& item,
                   const std::string& title) {
  if (!item) return;
  // The cast gives null both for an item without a custom view and for one whose view is not a
  // button, so either is left alone.
  if (auto button = std::dynamic_pointer_cast<Button>(item->customView())) {
    button->setTitle(title, platform::ui::kControlStateNormal);
  }
}

}  // namespace

bool UIViewControllerBase::close(const platform::Value& args) {
  auto navigation = navigationController();
  // Popping removes whatever is on top, so a screen covered by another must stop here or it would
  // close the wrong one.
  if (!navigation || navigation->topViewController().get() != this) return false;
  // Going through the virtual method lets a subclass's own conditions hold back the pop too.
  if (!_doControllWillCloseWithArgs(args)) return false;
  navigation->popViewControllerAnimated(true);
  return true;
}

bool UIViewControllerBase::_doControllWillCloseWithArgs(const platform::Value& args) {
  // The locked pointer keeps the delegate alive until it has answered.
  auto delegate = delegate_.lock();
  if (!delegate) return true;
  return delegate->controllerWillCloseWithArgs(*this, args).value_or(true);
}

std::shared_ptr<Button> UIViewControllerBase::initNavigationRightButton(const std::string& title) {
  auto button =
      std::make_shared<Button>(Rect::make(0, 0, 60, 30), platform::ui::ButtonType::Custom);
  button->setBackgroundImage(buttonBackground("kNavigationButton.png"),
                             platform::ui::kControlStateNormal);
  button->setBackgroundImage(buttonBackground("kNavigationButton1.png"),
                             platform::ui::kControlStateHighlighted);
  button->setContentMode(platform::ui::ContentMode::ScaleToFill);
  button->setAdjustsImageWhenDisabled(true);
  button->setAdjustsImageWhenHighlighted(true);
  button->setTitle(title, platform::ui::kControlStateNormal);
  button->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(15));
  button->setTitleColor(platform::ui::Color::white(), platform::ui::kControlStateNormal);
  button->titleLabel()->setShadowOffset({0, 0.5});
  navigationItem()->setRightBarButtonItem(
      std::make_shared<platform::ui::BarButtonItem>(std::shared_ptr<platform::ui::View>(button)));
  return button;
}

void UIViewControllerBase::setNavigationLeftButtonText(const std::string& title) {
  setButtonText(navigationItem()->leftBarButtonItem(), title);
}

void UIViewControllerBase::setNavigationRightButtonText(const std::string& title) {
  setButtonText(navigationItem()->rightBarButtonItem(), title);
}

void UIViewControllerBase::addObjectToPool(std::shared_ptr<void> object,
                                           const std::shared_ptr<void>& replaceObj) {
  pool_.addObjectToPool(std::move(object), replaceObj);
}

void UIViewControllerBase::drain() {
  pool_.drain();
}

}  // namespace tidora
