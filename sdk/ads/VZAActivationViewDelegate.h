// What a swipeable banner's activation overlay reports its gestures to: it acts for the slot
// whose overlay it serves. The gestures themselves come with the overlay's own page; here it only
// knows its slot.
//
// Main thread.
#pragma once

#include <memory>

namespace tidora {

class VZAObjectPrivate;

class VZAActivationViewDelegate {
 public:
  VZAActivationViewDelegate() = default;
  virtual ~VZAActivationViewDelegate() = default;
  VZAActivationViewDelegate(const VZAActivationViewDelegate&) = delete;
  VZAActivationViewDelegate& operator=(const VZAActivationViewDelegate&) = delete;

  // The slot; not retained, cleared by the slot as it goes.
  std::shared_ptr<VZAObjectPrivate> adController() const { return adController_.lock(); }
  void setAdController(std::weak_ptr<VZAObjectPrivate> slot) { adController_ = std::move(slot); }

 private:
  std::weak_ptr<VZAObjectPrivate> adController_;
};

}  // namespace tidora
