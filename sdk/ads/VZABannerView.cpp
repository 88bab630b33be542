#include "sdk/ads/VZABannerView.h"

#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

VZABannerView::AdSource& adSource() {
  static VZABannerView::AdSource source;
  return source;
}

// A colour extra ("AAAAFF", six hex digits) as a colour; `fallback` when absent or malformed.
Color colorExtra(const std::optional<platform::Value::Dictionary>& parameters,
                 const std::string& key, Color fallback) {
  if (!parameters) return fallback;
  const auto found = parameters->find(key);
  if (found == parameters->end()) return fallback;
  const std::optional<std::string> text = found->second.asString();
  if (!text || text->size() != 6) return fallback;
  char* end = nullptr;
  const unsigned long rgb = std::strtoul(text->c_str(), &end, 16);
  if (end != text->c_str() + 6) return fallback;
  return Color::hex(static_cast<unsigned>(rgb));
}

}  // namespace

void VZABannerView::setAdSource(AdSource source) {
  adSource() = std::move(source);
}

VZABannerView::Answer VZABannerView::standInAnswer(const VZARequest&) {
  return Answer{VZABannerAd{"Tidora keeps your phone light", "tidora.example"}, ""};
}

VZABannerView::VZABannerView(const Rect& frame) : View(frame) {}

VZABannerView::~VZABannerView() {
  platform::cancelPerformRequests(this);
}

void VZABannerView::loadRequest(std::shared_ptr<VZARequest> request) {
  if (!request) return;
  request_ = std::move(request);
  const uint64_t generation = ++generation_;
  Answer answer =
      adSource() ? adSource()(*request_) : Answer{std::nullopt, "No ad server is configured"};
  std::weak_ptr<View> weak = weak_from_this();
  platform::performAfterDelay(this, 0, [weak, generation, answer = std::move(answer)]() mutable {
    if (auto self = std::static_pointer_cast<VZABannerView>(weak.lock())) {
      self->deliver(generation, std::move(answer));
    }
  });
}

void VZABannerView::deliver(uint64_t generation, Answer answer) {
  if (generation != generation_) return;
  auto delegate = delegate_.lock();
  if (!answer.ad) {
    if (delegate) delegate->adView(*this, answer.error);
    return;
  }
  showAd(*answer.ad, *request_);
  if (delegate) delegate->adViewDidReceiveAd(*this);
}

void VZABannerView::showAd(const VZABannerAd& ad, const VZARequest& request) {
  ad_ = ad;
  const auto parameters = request.additionalParameters();
  const Rect area = bounds();
  setBackgroundColor(colorExtra(parameters, "color_bg", Color::white()));
  layer().setBorderWidth(1);
  layer().setBorderColor(colorExtra(parameters, "color_border", Color::lightGray()));
  if (!headlineLabel_) {
    headlineLabel_ = std::make_shared<platform::ui::Label>(
        Rect::make(8, 4, area.size.width - 16, area.size.height / 2 - 2));
    urlLabel_ = std::make_shared<platform::ui::Label>(
        Rect::make(8, area.size.height / 2, area.size.width - 16, area.size.height / 2 - 4));
    headlineLabel_->setFont(platform::ui::Font::boldSystemFontOfSize(14));
    urlLabel_->setFont(platform::ui::Font::systemFontOfSize(12));
    addSubview(headlineLabel_);
    addSubview(urlLabel_);
  }
  headlineLabel_->setText(ad.headline);
  headlineLabel_->setTextColor(colorExtra(parameters, "color_text", Color::darkGray()));
  urlLabel_->setText(ad.url);
  urlLabel_->setTextColor(colorExtra(parameters, "color_url", Color::blueColor()));
}

}  // namespace tidora
