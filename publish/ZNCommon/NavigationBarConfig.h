// Dresses the navigation bar of a screen's navigation controller the app's way: the app's own
// title-and-buttons content (TDNavigationBar) in place of the toolkit's items, and a background
// built from colour strips under a light effect.
//
// A screen calls one of the two configurations each time it is about to be shown: the previous
// TDNavigationBar of the shared bar is taken out and a new one put in, so screens of one
// navigation controller take turns on one bar. The background views are built by the first
// screen that uses the two-button variant and stay for the life of the bar; the memory-boost
// screen ("NewMemoryCleaningViewController") gets red, orange and green strips that it fades to
// show how full memory is, every other screen two blue strips over the red one.
//
// Every call takes the screen whose navigation controller's bar changes; a screen without a
// navigation controller is left as it is. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "publish/ZNCommon/TDNavigationBar.h"

namespace platform::ui {
class NavigationBar;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class NavigationBarConfig {
 public:
  NavigationBarConfig() = delete;

  // Tags of the background views in the bar.
  static constexpr int kLightTag = 333;
  static constexpr int kMiddleStripTag = 222;
  static constexpr int kTopStripTag = 221;

  // The two-button bar: takes the bar's line away, replaces the bar's TDNavigationBar with one
  // from TDNavigationBar::configNavigationBar (the controller names the registrations), and
  // builds the background (once per bar).
  static void configNavigationBar(platform::ui::ViewController& controller,
                                  TDNavigationBar::Selector leftSelector,
                                  TDNavigationBar::Selector rightSelector,
                                  const std::string& title);
  // The back-button bar: takes the bar's line away, replaces the bar's TDNavigationBar with the
  // back-button one, and hides the toolkit's own back button (removeDefaultBackButton). Builds no
  // background.
  static void configNavigationBar(platform::ui::ViewController& controller,
                                  TDNavigationBar::Selector selector, const std::string& title);

  // Takes the first TDNavigationBar among the bar's subviews out; nothing when there is none.
  static void removeNavigationBarWithViewController(platform::ui::ViewController& controller);
  // Enables or disables the buttons of the first TDNavigationBar among the bar's subviews;
  // nothing when there is none.
  static void setButtonEnabled(platform::ui::ViewController& controller, bool isEnabld);
  // From system version 6, the bar shows no line under it (an empty shadow image).
  static void removeNavigationBarBottomLine(platform::ui::ViewController& controller);
  // The controller's left bar button item becomes a zero-size custom button, which hides the
  // toolkit's back button.
  static void removeDefaultBackButton(platform::ui::ViewController& controller);
  // Builds the background views (addLightViewWithController).
  static void setBackgroundViewWithController(platform::ui::ViewController& controller);
  // Sets the bar's background image and, unless a subview of the bar is tagged kLightTag already,
  // inserts the strips, the light container and the head light.
  static void addLightViewWithController(platform::ui::ViewController& controller);
  // Starts decoding the bar's images on other threads, so that the first bar made later does
  // not wait for them. Any thread.
  static void prefetchLightImages();
  // The index among the bar's subviews of the first one tagged kTopStripTag (the green strip of
  // the memory-boost screen), or kLightTag; 0 when there is none or no bar.
  static long getGreenTagWithViewController(platform::ui::ViewController& controller);
  static long getLightTagWithViewController(platform::ui::ViewController& controller);
  // True when the bar has more than 8 subviews (the background is there).
  static bool isExitBgViewInViewController(platform::ui::ViewController& controller);
  // The controller's title view becomes a white, centred label of the system font 20 at
  // (0, 0, 140, 44) showing `title`.
  static void configTitle(const std::string& title, platform::ui::ViewController& controller);
  // Does nothing; screens still call it.
  static void setBackgroundWithviewController(platform::ui::ViewController& controller);

  // The controller's navigation controller's bar, or null.
  static std::shared_ptr<platform::ui::NavigationBar> barOf(
      const platform::ui::ViewController& controller);
};

}  // namespace tidora
