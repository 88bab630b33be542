/*
 * Dresses the navigation bar of a screen with a TDNavigationBar as its content and a backdrop of
 * coloured strips and light images. The bar's own subviews serve as the memory between calls: the
 * content is found again by its type, the backdrop by its tags. The configNavigationBar()
 * functions clear the old content before they add the new one, and the one with two selectors also
 * lays the backdrop. A controller outside a navigation controller has no bar, and the functions
 * that need one then do nothing or return 0 or false.
 */
#include "publish/ZNCommon/NavigationBarConfig.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNCommon/common.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::ImageView;
using platform::ui::NavigationBar;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewController;

namespace {

// The screen whose bar shows how full memory is.
constexpr const char* kMemoryScreenClass = "NewMemoryCleaningViewController";

// The class name of the controller's dynamic type without its namespaces, the way the screens
// tell the memory-boost screen from the others.
std::string classNameOf(const ViewController& controller) {
  // typeid on the reference gives the type of the actual object, so a subclass has its own name.
  // If demangling fails, the mangled name is used, which does not equal kMemoryScreenClass.
  // Otherwise the part after the last "::" is kept: "tidora::NewMemoryCleaningViewController"
  // becomes "NewMemoryCleaningViewController".
  const char* mangled = typeid(controller).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
  // the null of a failed call.
  std::free(demangled);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Looks at direct subviews only and takes the first match. The result 0 means either the first
// place or no match.
long indexOfTag(const NavigationBar& bar, int tag) {
  const auto& subviews = bar.subviews();
  for (size_t i = 0; i < subviews.size(); ++i) {
    if (subviews[i]->tag() == tag) return static_cast<long>(i);
  }
  return 0;
}

std::shared_ptr<TDNavigationBar> firstContentBar(const NavigationBar& bar) {
  for (const auto& subview : bar.subviews()) {
    if (auto content = std::dynamic_pointer_cast<TDNavigationBar>(subview)) return content;
  }
  return nullptr;
}

std::shared_ptr<View> strip(const Color& color, int tag = 0) {
  auto view = std::make_shared<View>(Rect::make(0, 0, 320, 45));
  view->setBackgroundColor(color);
  view->setTag(tag);
  return view;
}

}  // namespace

// Null when the controller is not inside a navigation controller, so callers test the result
// before use.
std::shared_ptr<NavigationBar> NavigationBarConfig::barOf(const ViewController& controller) {
  auto navigation = controller.navigationController();
  return navigation ? navigation->navigationBar() : nullptr;
}

void NavigationBarConfig::configNavigationBar(ViewController& controller,
                                              TDNavigationBar::Selector leftSelector,
                                              TDNavigationBar::Selector rightSelector,
                                              const std::string& title) {
  removeNavigationBarBottomLine(controller);
  // Must come before the addSubview below: removal takes the first TDNavigationBar it finds, and
  // setButtonEnabled() also acts on the first, so a leftover one would receive its calls.
  removeNavigationBarWithViewController(controller);
  auto bar = barOf(controller);
  if (!bar) return;
  bar->addSubview(TDNavigationBar::configNavigationBar(&controller, std::move(leftSelector),
                                                       std::move(rightSelector), title));
  setBackgroundViewWithController(controller);
}

void NavigationBarConfig::configNavigationBar(ViewController& controller,
                                              TDNavigationBar::Selector selector,
                                              const std::string& title) {
  removeNavigationBarBottomLine(controller);
  removeNavigationBarWithViewController(controller);
  auto bar = barOf(controller);
  if (!bar) return;
  bar->addSubview(TDNavigationBar::configNavigationBar(&controller, std::move(selector), title));
  // This form lays no backdrop but hides the default back button, which the form with two
  // selectors leaves alone.
  removeDefaultBackButton(controller);
}

void NavigationBarConfig::removeNavigationBarWithViewController(ViewController& controller) {
  auto bar = barOf(controller);
  if (!bar) return;
  if (auto content = firstContentBar(*bar)) content->removeFromSuperview();
}

void NavigationBarConfig::setButtonEnabled(ViewController& controller, bool isEnabld) {
  auto bar = barOf(controller);
  if (!bar) return;
  if (auto content = firstContentBar(*bar)) content->setEnabled(isEnabld);
}

void NavigationBarConfig::removeNavigationBarBottomLine(ViewController& controller) {
  if (!common::isIos6Later()) return;
  if (auto bar = barOf(controller)) bar->setShadowImage(emptyShadowImage());
}

void NavigationBarConfig::removeDefaultBackButton(ViewController& controller) {
  // An empty, zero-sized button as the left item takes the place of the default back button and
  // shows nothing.
  auto button = std::make_shared<platform::ui::Button>(Rect{}, platform::ui::ButtonType::Custom);
  controller.navigationItem()->setLeftBarButtonItem(
      std::make_shared<platform::ui::BarButtonItem>(std::shared_ptr<View>(button)));
}

void NavigationBarConfig::setBackgroundViewWithController(ViewController& controller) {
  addLightViewWithController(controller);
}

// The background image is set on every call, but the views are added once per bar: finding
// kLightTag ends the function. The strips therefore keep the colours chosen for the controller
// that came first.
void NavigationBarConfig::addLightViewWithController(ViewController& controller) {
  auto bar = barOf(controller);
  if (!bar) return;
  bar->setBackgroundImage(platform::ui::Image::namedOrMissing("navBarBackgroundStorage_email.png"),
                          platform::ui::BarMetrics::Default);
  for (const auto& subview : bar->subviews()) {
    if (subview->tag() == kLightTag) return;
  }

  const bool ios7 = common::isIos7();
  const long g = ios7 ? 3 : 2;

  auto light = std::make_shared<View>(Rect::make(0, 0, 830, 830));
  light->setTag(kLightTag);
  light->setClipsToBounds(true);
  // The strips inserted later at lower or equal positions push the light up by three. With at
  // least three subviews on iOS 7, it goes in at 3 and ends at 6, with the strips at 2, 3 and 4.
  bar->insertSubview(light, g);
  auto bigLight = std::make_shared<ImageView>(Rect::make(0, 0, 830, 830));
  bigLight->setImage(platform::ui::Image::namedOrMissing("bigLight.png"));
  // The centre puts the image at 11 to 841 across and -538 to 292 down. The light clips to its
  // bounds, so what lies above 0 or right of 830 is cut off.
  bigLight->setCenter({426, -123});
  light->addSubview(bigLight);
  light->setAlpha(0.8);

  // Rests on the class name as text, so renaming that class without the constant would give its
  // bar the blue strips.
  const bool memoryScreen = classNameOf(controller) == kMemoryScreenClass;
  const Color blue = Color::rgb(17, 95, 177);
  bar->insertSubview(strip(Color::rgb(246, 77, 18)), ios7 ? 2 : 1);
  bar->insertSubview(strip(memoryScreen ? Color::rgb(246, 142, 18) : blue, kMiddleStripTag), g);
  bar->insertSubview(strip(memoryScreen ? Color::rgb(6, 134, 73) : blue, kTopStripTag), g + 1);

  const double headHeight = common::isIos6Later() ? 45 : 45.5;
  auto head = std::make_shared<ImageView>(Rect::make(0, 0, 320, headHeight));
  head->setImage(platform::ui::Image::namedOrMissing("lighthead.png"));
  head->setAlpha(0.8);
  // Placed relative to the light, not by number, since the light has moved since it was inserted.
  bar->insertSubviewAboveSubview(head, light);
}

// Lists the same three files that addLightViewWithController() asks for; a name changed there has
// to change here, or the prefetch misses it.
void NavigationBarConfig::prefetchLightImages() {
  // The light is the bundle's largest image by far (1660 pixels square, a tenth of a second to
  // decode), and every main screen's bar shows it.
  platform::ui::Image::prefetchNamed(
      {"bigLight.png", "lighthead.png", "navBarBackgroundStorage_email.png"});
}

// Returns a position among the subviews, not a tag. Right after the backdrop is laid on a bar with
// enough subviews, this is 4 on iOS 7 and 3 otherwise.
long NavigationBarConfig::getGreenTagWithViewController(ViewController& controller) {
  auto bar = barOf(controller);
  return bar ? indexOfTag(*bar, kTopStripTag) : 0;
}

long NavigationBarConfig::getLightTagWithViewController(ViewController& controller) {
  auto bar = barOf(controller);
  return bar ? indexOfTag(*bar, kLightTag) : 0;
}

// Goes by the number of direct subviews, from 9 upwards, not by tags. The backdrop accounts for
// five of them: the light, three strips and the head; the big image sits inside the light.
bool NavigationBarConfig::isExitBgViewInViewController(ViewController& controller) {
  auto bar = barOf(controller);
  return bar && bar->subviews().size() > 8;
}

// Sets the title view of the controller's navigation item and leaves a TDNavigationBar on the bar
// untouched.
void NavigationBarConfig::configTitle(const std::string& title, ViewController& controller) {
  auto label = std::make_shared<platform::ui::Label>(Rect::make(0, 0, 140, 44));
  label->setBackgroundColor(Color::clear());
  label->setFont(platform::ui::Font::systemFontOfSize(20));
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setTextColor(Color::white());
  label->setText(title);
  controller.navigationItem()->setTitleView(label);
}

void NavigationBarConfig::setBackgroundWithviewController(ViewController& /*controller*/) {}

}  // namespace tidora
