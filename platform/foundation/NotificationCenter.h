// Broadcasts named notifications to the observers that registered for them: the default centre
// for the whole app, and private centres for a subsystem's own events. A post is delivered on
// the posting thread, synchronously, to the matching observers in the order they registered.
// Observers may remove themselves or others, or add observers, from inside a delivery.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
  std::string name;
  const void* object = nullptr;  // who posted it, as an identity; never dereferenced
  Value userInfo;
};

class NotificationCenter;

// Keeps one observer registered while it lives: destroying or reassigning it removes the
// observer. Move-only. It may outlive its centre (it then does nothing).
class ObserverToken {
 public:
  ObserverToken() = default;
  ~ObserverToken() { remove(); }
  ObserverToken(ObserverToken&& other) noexcept = default;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;

  // Unregisters the observer; see NotificationCenter::removeObserver. Idempotent.
  void remove();
  // True while the observer is registered.
  bool isActive() const;

 private:
  friend class NotificationCenter;
  struct Entry;
  struct Registry;
  ObserverToken(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry)
      : registry_(std::move(registry)), entry_(std::move(entry)) {}

  std::weak_ptr<Registry> registry_;
  std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  // The app's centre; it lives until exit. Any thread.
  static NotificationCenter& defaultCenter();

  NotificationCenter();
  // Observers still registered stop receiving; their tokens become inert.
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Registers callback for notifications called `name` (empty: every name) posted with
  // `object` (nullptr: any object). The observer stays registered while the returned token
  // lives. Any thread; an observer added during a post does not receive that post.
  [[nodiscard]] ObserverToken addObserver(std::string name, const void* object, Callback callback);

  // Unregisters the token's observer (a token of another centre is left alone). Once this
  // returns, the callback is not running on any other thread and never runs again; called from
  // inside that callback it returns at once (the running call completes). Any thread; it waits
  // for deliveries in flight on other threads, so it must not be called while holding a lock
  // that the callback takes.
  void removeObserver(ObserverToken& token);

  // Delivers the notification to every matching observer, on the calling thread, in the order
  // they registered, before returning. Any thread.
  void post(const Notification& notification) const;
  void post(std::string name, const void* object = nullptr, Value userInfo = {}) const;

  // How many observers are registered. Any thread.
  size_t observerCount() const;

 private:
  std::shared_ptr<ObserverToken::Registry> registry_;
};

}  // namespace platform
