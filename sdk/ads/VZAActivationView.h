// The overlay a swipeable banner lays over its ad until the user swipes it open. The slot sizes
// it to the banner, lays it on top and hands it the overlay page the ad server sent; the page is
// kept here until the overlay can show it.
//
// Main thread. Held by std::shared_ptr.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "platform/ui/View.h"

namespace tidora {

class VZAActivationViewDelegate;

class VZAActivationView : public platform::ui::View {
 public:
  explicit VZAActivationView(const platform::ui::Rect& frame) : View(frame) {}

  // Where the overlay's gestures go; not retained.
  std::shared_ptr<VZAActivationViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VZAActivationViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Takes the overlay's page, `html` read against `baseURL`.
  void loadHTMLString(std::string html, platform::Url baseURL) {
    html_ = std::move(html);
    baseURL_ = std::move(baseURL);
  }
  const std::string& html() const { return html_; }
  const std::optional<platform::Url>& baseURL() const { return baseURL_; }

 private:
  std::weak_ptr<VZAActivationViewDelegate> delegate_;
  std::string html_;
  std::optional<platform::Url> baseURL_;
};

}  // namespace tidora
