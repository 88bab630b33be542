// What the memory-boost and the storage-clean screens do alike around their results: the share
// with its picker and statistics, the milestone share and the shortcut guide behind a touch
// pause, their pictures, the bar's light that follows the tilt and the bar's two buttons. Each
// screen keeps its own texts, statistics names, pauses and factories and passes them in.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace tidora::clean_screen {

using ScreenFactory = std::function<std::shared_ptr<platform::ui::ViewController>()>;

// Ignores touches, runs `action`, and lets touches in again `pause` seconds later. The release
// is tied to `owner` (cancelled with its requests), or to nothing when null.
void withTouchesPaused(const void* owner, double pause, const std::function<void()>& action);

// Shows the share picker over the key window for what `text` and `image` give, presented by
// `screen`; both are asked once touches are ignored. A missing share app is told in a toast; a
// finished share sets the light status bar on the old system and records
// "<statPrefix>.Kind<operation>". Touches pause for `pause` seconds.
void showResultShare(const std::shared_ptr<platform::ui::ViewController>& screen,
                     const std::function<std::string()>& text,
                     const std::function<std::shared_ptr<platform::ui::Image>()>& image,
                     const std::string& statPrefix, const void* owner, double pause);

// Runs the milestone card's share named by `notification` with `image`, touches paused.
void presentMilestoneShare(platform::ui::ViewController& screen,
                           const platform::Notification& notification,
                           std::shared_ptr<platform::ui::Image> image, const void* owner,
                           double pause);

// Shows the shortcut guide over the navigation controller's view, touches paused.
void showBoostNowGuide(platform::ui::ViewController& screen, const void* owner, double pause);

// The picture of `view` at screen scale, as the shares send it.
std::shared_ptr<platform::ui::Image> snapshot(platform::ui::View& view);
// Takes the picture of the view tagged `tag` in the navigation controller's view into `into`;
// leaves `into` as it is when there is no such view.
void snapshotTagged(platform::ui::ViewController& screen, int tag,
                    std::shared_ptr<platform::ui::Image>& into);

// The image view of the bar's light, or null.
std::shared_ptr<platform::ui::ImageView> findNavLight(const platform::ui::ViewController& screen);
// Turns the bar's light to `radians` over `seconds`; nothing without a light.
void tiltNavLight(const std::shared_ptr<platform::ui::ImageView>& light, float radians,
                  double seconds);

// Records the device button and pushes what `factory` makes, or the device-information screen
// when it is empty.
void pushDeviceScreen(platform::ui::ViewController& screen, const ScreenFactory& factory);
// Pushes what `factory` makes; nothing when it is empty.
void pushSettingsScreen(platform::ui::ViewController& screen, const ScreenFactory& factory);

}  // namespace tidora::clean_screen
