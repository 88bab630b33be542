#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace platform {

// One registered observer. Posts hold it by shared pointer while they deliver, so removing it
// never frees a callback that is running.
struct ObserverToken::Entry {
  Entry(std::string n, const void* o, NotificationCenter::Callback c)
      : name(std::move(n)), object(o), callback(std::move(c)) {}

  bool matches(const Notification& notification) const {
    return (name.empty() || name == notification.name) &&
           (!object || object == notification.object);
  }

  // Starts one delivery unless the observer was removed.
  bool beginDelivery() {
    std::lock_guard lock(mutex);
    if (removed) return false;
    delivering.push_back(std::this_thread::get_id());
    return true;
  }
  void endDelivery() {
    {
      std::lock_guard lock(mutex);
      delivering.erase(std::find(delivering.begin(), delivering.end(), std::this_thread::get_id()));
    }
    idle.notify_all();
  }
  // Stops deliveries for good and waits for the ones running on other threads; the calling
  // thread's own (a callback removing itself) cannot be waited for.
  void markRemoved() {
    std::unique_lock lock(mutex);
    removed = true;
    const std::thread::id self = std::this_thread::get_id();
    idle.wait(lock, [&] {
      return std::all_of(delivering.begin(), delivering.end(),
                         [&](std::thread::id id) { return id == self; });
    });
  }

  const std::string name;
  const void* const object;
  const NotificationCenter::Callback callback;
  std::mutex mutex;
  std::condition_variable idle;
  bool removed = false;
  std::vector<std::thread::id> delivering;  // one per delivery in flight
};

struct ObserverToken::Registry {
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;  // in registration order
};

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    remove();
    registry_ = std::move(other.registry_);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void ObserverToken::remove() {
  if (!entry_) return;
  if (auto registry = registry_.lock()) {
    std::lock_guard lock(registry->mutex);
    auto& entries = registry->entries;
    entries.erase(std::remove(entries.begin(), entries.end(), entry_), entries.end());
  }
  entry_->markRemoved();
  entry_.reset();
  registry_.reset();
}

bool ObserverToken::isActive() const {
  if (!entry_) return false;
  std::lock_guard lock(entry_->mutex);
  return !entry_->removed;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers may be removed by objects that outlive static destruction.
  static NotificationCenter* const center = new NotificationCenter();
  return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}

NotificationCenter::~NotificationCenter() {
  std::vector<std::shared_ptr<ObserverToken::Entry>> entries;
  {
    std::lock_guard lock(registry_->mutex);
    entries.swap(registry_->entries);
  }
  for (const auto& entry : entries) entry->markRemoved();
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object,
                                              Callback callback) {
  if (!callback) return {};
  auto entry = std::make_shared<ObserverToken::Entry>(std::move(name), object, std::move(callback));
  {
    std::lock_guard lock(registry_->mutex);
    registry_->entries.push_back(entry);
  }
  return ObserverToken(registry_, std::move(entry));
}

void NotificationCenter::removeObserver(ObserverToken& token) {
  if (token.registry_.lock() != registry_) return;
  token.remove();
}

void NotificationCenter::post(const Notification& notification) const {
  // Delivered from a snapshot: observers added meanwhile wait for the next post, and removed
  // ones are skipped by beginDelivery.
  std::vector<std::shared_ptr<ObserverToken::Entry>> matching;
  {
    std::lock_guard lock(registry_->mutex);
    for (const auto& entry : registry_->entries) {
      if (entry->matches(notification)) matching.push_back(entry);
    }
  }
  for (const auto& entry : matching) {
    if (!entry->beginDelivery()) continue;
    struct End {
      ObserverToken::Entry& entry;
      ~End() { entry.endDelivery(); }
    } end{*entry};
    entry->callback(notification);
  }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo) const {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(registry_->mutex);
  return registry_->entries.size();
}

}  // namespace platform
