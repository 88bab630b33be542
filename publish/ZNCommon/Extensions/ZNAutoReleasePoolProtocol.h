// What an owner of objects tied to its own lifetime offers: a screen (or the pool it keeps)
// takes objects over and lets them all go at once when it closes. The pool class and the base
// screen both answer it, so helpers can hand objects to "whoever owns this screen's objects".
#pragma once

#include <memory>

namespace tidora {

class ZNAutoReleasePoolProtocol {
 public:
  virtual ~ZNAutoReleasePoolProtocol() = default;

  // Takes a share of `object` (nothing when null) after first letting go of `replaceObj` (when
  // non-null and held), so a field that is reassigned does not keep its old value alive. Objects
  // are told apart by identity, not by value. Any thread.
  virtual void addObjectToPool(std::shared_ptr<void> object,
                               const std::shared_ptr<void>& replaceObj) = 0;
  // Lets go of everything held. Any thread.
  virtual void drain() = 0;
};

}  // namespace tidora
