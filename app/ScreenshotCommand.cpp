// `tidora screenshot`: builds a small sample screen with the UI toolkit and draws it to a PNG, so
// that a person can see how the toolkit renders colours, images, text and layers on this machine.
// Its texts are the bundle's, in the run's language.
#include <fmt/core.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preflight.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace tidora::app {
namespace {

using platform::ui::Button;
using platform::ui::ButtonType;
using platform::ui::Color;
using platform::ui::ContentMode;
using platform::ui::EdgeInsets;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

uint32_t premultiplied(double r, double g, double b, double a) {
  auto channel = [a](double c) { return static_cast<uint32_t>(std::lround(c * a * 255)); };
  return (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (channel(r) << 16) |
         (channel(g) << 8) | channel(b);
}

// A round light, brighter in the middle, as the app's glow images were: drawn here so the sample
// needs no image files.
std::shared_ptr<Image> glowImage(int pixels) {
  std::vector<uint32_t> px;
  px.reserve(static_cast<size_t>(pixels) * pixels);
  const double c = (pixels - 1) / 2.0;
  for (int y = 0; y < pixels; ++y) {
    for (int x = 0; x < pixels; ++x) {
      const double d = std::hypot(x - c, y - c) / c;
      const double a = d >= 1 ? 0 : std::pow(1 - d, 1.5);
      px.push_back(premultiplied(0.55 + 0.45 * (1 - d), 1, 0.6 + 0.4 * (1 - d), a));
    }
  }
  return Image::withPixels(pixels, pixels, std::move(px), 2);
}

// A 30 x 30 point rounded green button face with a darker rim, stretchable by its 12-point caps.
std::shared_ptr<Image> buttonFace() {
  constexpr int kPixels = 60;
  std::vector<uint32_t> px;
  for (int y = 0; y < kPixels; ++y) {
    for (int x = 0; x < kPixels; ++x) {
      const double dx = std::max({0.0, 20.0 - x, x - 39.0});
      const double dy = std::max({0.0, 20.0 - y, y - 39.0});
      const double d = std::hypot(dx, dy);
      if (d > 20) {
        px.push_back(0);
      } else if (d > 16) {
        px.push_back(premultiplied(0.02, 0.4, 0.22, 1));
      } else {
        const double shade = 0.62 + 0.2 * (1 - static_cast<double>(y) / kPixels);
        px.push_back(premultiplied(0.1, shade, 0.35, 1));
      }
    }
  }
  return Image::withPixels(kPixels, kPixels, std::move(px), 2)
      ->resizableImage(EdgeInsets{12, 12, 12, 12});
}

std::shared_ptr<Label> makeLabel(const Rect& frame, std::string text, const Font& font,
                                 const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setText(std::move(text));
  label->setFont(font);
  label->setTextColor(color);
  return label;
}

// The bundle's text for `key` in the run's language.
std::string sampleText(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

}  // namespace

std::shared_ptr<platform::ui::Window> sampleScreen(int height) {
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
  window->setBackgroundColor(Color::rgb(48, 50, 58));

  // Status bar and navigation bar: the app's colour strips under a centred white title.
  auto statusBar = std::make_shared<View>(Rect::make(0, 0, 320, 20));
  statusBar->setBackgroundColor(Color::rgb(10, 60, 120));
  statusBar->addSubview(
      makeLabel(Rect::make(0, 0, 320, 20), "9:41", Font::boldSystemFontOfSize(12), Color::white()));
  static_cast<Label&>(*statusBar->subviews().back())
      .setTextAlignment(platform::ui::TextAlignment::Center);
  window->addSubview(statusBar);
  auto bar = std::make_shared<View>(Rect::make(0, 20, 320, 44));
  bar->setBackgroundColor(Color::rgb(17, 95, 177));
  auto strip = std::make_shared<View>(Rect::make(0, 41, 320, 3));
  strip->setBackgroundColor(Color::rgb(246, 77, 18));
  bar->addSubview(strip);
  auto title = makeLabel(Rect::make(40, 0, 240, 44), sampleText("newMemoryCleaning_Title_eula"),
                         Font::systemFontOfSize(20), Color::white());
  title->setTextAlignment(platform::ui::TextAlignment::Center);
  title->setAdjustsFontSizeToFitWidth(true);
  title->setShadowColor(Color::black().withAlpha(0.3));
  title->setShadowOffset({0, 1});
  bar->addSubview(title);
  // The bar's right button asks for an image the bundle does not have: it shows the marker.
  auto settings = std::make_shared<ImageView>(Rect::make(284, 7, 30, 30));
  settings->setImage(Image::namedOrMissing("navSettings.png"));
  bar->addSubview(settings);
  window->addSubview(bar);

  // A glowing image, and a rounded, bordered, shadowed card over it.
  auto glow = std::make_shared<ImageView>(Rect::make(20, 80, 120, 120));
  glow->setImage(glowImage(160));
  glow->setContentMode(ContentMode::ScaleAspectFit);
  window->addSubview(glow);
  auto card = std::make_shared<View>(Rect::make(160, 84, 140, 110));
  card->setBackgroundColor(Color::rgb(246, 142, 18));
  card->layer().setCornerRadius(14);
  card->layer().setBorderWidth(3);
  card->layer().setBorderColor(Color::white());
  card->layer().setShadowOpacity(0.5);
  card->layer().setShadowOffset({0, 4});
  card->layer().setShadowRadius(4);
  card->addSubview(makeLabel(Rect::make(10, 14, 120, 44), "512", Font::fontWithName("Spoon", 40),
                             Color::white()));
  card->addSubview(makeLabel(Rect::make(10, 60, 120, 20),
                             sampleText("boostnow_result_unit_text") + " " +
                                 sampleText("boostnow_result_released_desc_text"),
                             Font::fontWithName("HelveticaNeue-Light", 13), Color::white()));
  window->addSubview(card);

  // A text of several lines.
  auto body = makeLabel(Rect::make(20, 212, 280, 84), sampleText("sample_screen_body"),
                        Font::systemFontOfSize(15), Color::rgb(230, 230, 230));
  body->setNumberOfLines(0);
  body->setLineBreakMode(platform::ui::LineBreakMode::WordWrap);
  window->addSubview(body);

  // A turned badge.
  auto badge = std::make_shared<View>(Rect::make(212, 310, 90, 36));
  badge->setBackgroundColor(Color::rgb(220, 40, 60));
  badge->layer().setCornerRadius(6);
  badge->setTransform(platform::ui::AffineTransform::rotation(-std::numbers::pi / 12));
  auto badgeText = makeLabel(Rect::make(0, 0, 90, 36), sampleText("sample_screen_badge"),
                             Font::boldSystemFontOfSize(16), Color::white());
  badgeText->setTextAlignment(platform::ui::TextAlignment::Center);
  badge->addSubview(badgeText);
  window->addSubview(badge);

  // The round action button at the bottom: a stretchable face under its title.
  auto button = std::make_shared<Button>(Rect::make(60, height - 84, 200, 52), ButtonType::Custom);
  button->setBackgroundImage(buttonFace(), platform::ui::kControlStateNormal);
  button->setTitle(sampleText("storageClean_clean_eula"), platform::ui::kControlStateNormal);
  button->setTitleColor(Color::white(), platform::ui::kControlStateNormal);
  button->titleLabel()->setFont(Font::boldSystemFontOfSize(20));
  button->titleLabel()->setShadowColor(Color::black().withAlpha(0.2));
  button->titleLabel()->setShadowOffset({0, 1});
  window->addSubview(button);
  return window;
}

int runScreenshot(const std::string& outPath, int screenHeight) {
  if (!outputFileUsable(outPath)) return kExitFailed;
  if (screenHeight <= 0) {
    screenHeight = platform::DeviceProfile::current().screenHeight < 500 ? 480 : 568;
  }
  auto window = sampleScreen(screenHeight);
  std::string error;
  if (!platform::ui::Renderer::renderToPng(*window, outPath, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    platform::print(stderr, "tidora: the screenshot cannot be written to {}: {}\n", outPath, error);
    return 1;
  }
  platform::print("Wrote a 320 x {} point screen at scale {:g} to {}\n", screenHeight,
                  platform::ui::Renderer::kScreenScale, outPath);
  return 0;
}

}  // namespace tidora::app
