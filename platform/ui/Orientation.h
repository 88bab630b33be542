// Which way up the device is held, and which way up the app's interface (with the status bar)
// is laid out. The two differ: the device may lie flat, and the interface turns only where the
// screen's controller accepts it. The values are the phone toolkit's, so a device orientation
// and the interface orientation it turns the interface to have the same number (the interface's
// landscape sides are named after the home button, the device's after the top edge).
#pragma once

#include <optional>

namespace platform::ui {

enum class InterfaceOrientation {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 4,
  LandscapeRight = 3,
};

// Bit flags, one per orientation (1 << orientation), as the toolkit counted them.
using InterfaceOrientationMask = unsigned;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskPortrait = 1u << 1;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskAll =
    (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4);

enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,   // turned left: the home button on the right
  LandscapeRight = 4,  // turned right: the home button on the left
  FaceUp = 5,
  FaceDown = 6,
};

// The interface orientation a device held `orientation` turns the interface to; nullopt for a
// device lying flat or of unknown orientation, which leaves the interface as it is.
constexpr std::optional<InterfaceOrientation> interfaceOrientationFor(
    DeviceOrientation orientation) {
  switch (orientation) {
    case DeviceOrientation::Portrait:
      return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown:
      return InterfaceOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft:
      return InterfaceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight:
      return InterfaceOrientation::LandscapeLeft;
    default:
      return std::nullopt;
  }
}

constexpr bool isPortrait(InterfaceOrientation orientation) {
  return orientation == InterfaceOrientation::Portrait ||
         orientation == InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace platform::ui
