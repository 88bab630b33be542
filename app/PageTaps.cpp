#include "app/PageTaps.h"

#include <cstdio>

#include "app/ViewTaps.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

namespace tidora::app {
namespace {

using platform::ui::Point;
using platform::ui::Rect;

// Answers "left,top,width,height" of the element's box in the page's viewport, after scrolling
// it into view when it lies outside; "" when there is none. A link that wraps onto another line
// answers its first line's box: the box around both lines may have its middle on other text.
std::string boxScript(const std::string& selector) {
  return "(function () {"
         "  var element;"
         "  try { element = document.querySelector(" +
         platform::toJson(platform::Value(selector)) +
         "); } catch (e) { return ''; }"
         "  if (!element) return '';"
         "  function boxOf() {"
         "    var lines = element.getClientRects();"
         "    return lines.length > 1 ? lines[0] : element.getBoundingClientRect();"
         "  }"
         "  var box = boxOf();"
         "  if (box.bottom <= 0 || box.right <= 0 || box.top >= window.innerHeight ||"
         "      box.left >= window.innerWidth) {"
         "    element.scrollIntoView({block: 'center', inline: 'center'});"
         "    box = boxOf();"
         "  }"
         "  return [box.left, box.top, box.width, box.height].join(',');"
         "})()";
}

}  // namespace

std::optional<Rect> pageElementRect(platform::ui::WebView& webView, const std::string& selector) {
  const std::string answer = webView.stringByEvaluatingJavaScriptFromString(boxScript(selector));
  double left = 0, top = 0, width = 0, height = 0;
  if (std::sscanf(answer.c_str(), "%lf,%lf,%lf,%lf", &left, &top, &width, &height) != 4) {
    return std::nullopt;
  }
  // The page fills the web view's bounds, one point a CSS pixel.
  const Rect bounds = webView.bounds();
  const Rect box = Rect{bounds.origin.x + left, bounds.origin.y + top, width, height};
  const Rect shown = box.intersection(bounds);
  if (shown.isEmpty()) return std::nullopt;
  return shown;
}

bool pageAnsweredAnError(const platform::ui::WebView& webView) {
  const std::optional<platform::ui::WebError>& failed = webView.lastLoadError();
  if (failed && failed->answerStatus != 0) return true;
  return !webView.isLoading() && webView.statusCode() >= 400;
}

PageElementWait waitForPageElement(platform::ui::WebView& webView, const std::string& selector,
                                   double limitSeconds, const std::function<bool()>& ended) {
  const auto endedFirst = [&] { return (ended && ended()) || !webView.window(); };
  bool shown = false;
  platform::RunLoop::main().runUntil(
      [&] {
        if (endedFirst()) return true;
        shown = !webView.isLoading() && pageElementRect(webView, selector).has_value();
        return shown || pageAnsweredAnError(webView);
      },
      limitSeconds);
  if (shown) return PageElementWait::Shown;
  if (endedFirst()) return PageElementWait::Ended;
  return pageAnsweredAnError(webView) ? PageElementWait::ErrorPage : PageElementWait::TimedOut;
}

bool tapPageElement(platform::ui::Window& window, platform::ui::WebView& webView,
                    const std::string& selector) {
  // A view on the move takes no touches: the tap would land on what lies under it. A dialog still
  // bouncing in while its page is typed into is one a loaded machine leaves moving for long. The
  // box is read once it stands still (reading it turns the loop, which may set off another move).
  if (!waitUntilStill(webView, kStillLimitSeconds)) return false;
  const std::optional<Rect> box = pageElementRect(webView, selector);
  if (!box || !waitUntilStill(webView, kStillLimitSeconds)) return false;
  const Point at = webView.convertPoint(box->center(), &window);
  const std::optional<Rect> shown = shownRect(webView, window);
  if (!shown || !shown->contains(at)) return false;
  // Whatever stands in front of the page there (an alert, a toast) would take the tap.
  const std::shared_ptr<platform::ui::View> hit = window.hitTest(at);
  if (!hit || !(hit.get() == &webView || hit->isDescendantOfView(&webView))) return false;
  return tapAt(window, at);
}

bool typeIntoPageField(platform::ui::Window& window, platform::ui::WebView& webView,
                       const std::string& selector, const std::string& text) {
  tapPageElement(window, webView, selector);
  const std::string typed = webView.stringByEvaluatingJavaScriptFromString(
      "(function() { var field = document.querySelector(" + platform::toJson(selector) +
      "); if (!field) return null; field.value = " + platform::toJson(text) +
      "; field.dispatchEvent(new Event('input', {bubbles: true})); "
      "return '=' + field.value; })()");
  // The mark tells an empty text typed from a field that is not there.
  return typed == "=" + text;
}

}  // namespace tidora::app
