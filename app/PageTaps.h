// How the commands that play the app as a user touch a web page: the element a CSS selector
// names is found by a script run in the page, which reads its box, and the tap goes through the
// window at the middle of what shows of it, as a finger's (ViewTaps.h tapAt), so the page hears
// a real click and the page's own handlers, links and forms act as they would for a person.
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace tidora::app {

// The box of the first element of `webView`'s page that the CSS `selector` matches, in the web
// view's points, cut to the part of the page the view shows. An element outside that part is
// scrolled into view first, as a user scrolls to it. nullopt when nothing matches, the selector
// is not valid, the element has no box (hidden, or empty) or the page does not answer (no
// engine, no page).
std::optional<platform::ui::Rect> pageElementRect(platform::ui::WebView& webView,
                                                  const std::string& selector);

// How a wait for a page's element ended.
enum class PageElementWait {
  Shown,      // the page's load is done and the element shows
  Ended,      // what the page served ended first
  ErrorPage,  // the page came, without the element, with an error status (pageAnsweredAnError)
  TimedOut,   // the limit passed with none of these
};

// Whether `webView`'s page is loaded and came with an error status (400 and above), or its last
// load ended on an answer with nothing to show (204 No Content): a page a wait is for will not
// come of it, so the wait need not sit out its limit.
bool pageAnsweredAnError(const platform::ui::WebView& webView);

// Waits, as a user waits for a form, until `webView`'s page is loaded and shows the element
// `selector` names (pageElementRect). The wait follows the page: it ends as soon as `ended` (when
// given) says that what the page served has ended, or the web view has left its window (a
// dialog taken away, as one is whose page failed to load), or the page answered an error.
// `limitSeconds` only bounds a page that never comes: give more than the page's own load limit, so
// that the page's end decides.
PageElementWait waitForPageElement(platform::ui::WebView& webView, const std::string& selector,
                                   double limitSeconds, const std::function<bool()>& ended = {});

// A finger's tap on that element: at the middle of its box, through `window`, which shows
// `webView`, once the web view stands still (waitUntilStill: a view on the move takes no touches).
// False, and nothing is tapped, when pageElementRect finds no box, when that middle is not where
// `window` shows the web view (the view is not in the window, hidden, cut away there, or covered
// by a view that would take the tap), when the view does not come to rest or when the window does
// not take the tap.
bool tapPageElement(platform::ui::Window& window, platform::ui::WebView& webView,
                    const std::string& selector);

// A user's typing into the form field `selector` names: a tap on it, then `text` as its value,
// with the input event a page listens for. True when the field then holds `text`; false when no
// field matches or the page does not answer.
bool typeIntoPageField(platform::ui::Window& window, platform::ui::WebView& webView,
                       const std::string& selector, const std::string& text);

}  // namespace tidora::app
