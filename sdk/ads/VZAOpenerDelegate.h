// Whoever wants to know what an ad opened (the activation overlay of a swipeable banner): an
// opener tells its delegate after each open, once the slot's click pings have started.
// Main thread only.
#pragma once

namespace tidora {

class VZAOpenerDelegate {
 public:
  virtual ~VZAOpenerDelegate() = default;

  // The ad opened something inside the app: the store sheet, the in-app browser, a web app or
  // its own expansion.
  virtual void didOpenInApplication() {}
  // The ad sends the user out of the app: another app, or a composer of the system.
  virtual void didLeaveApplication() {}
};

}  // namespace tidora
