#include "src/device/ZNChargePlanRingManager.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/SoundSink.h"

namespace tidora {

using platform::Timer;
using platform::ui::AlertView;
using platform::ui::AudioPlayer;

// The alert's delegate: it knows only which ring its alert belongs to, so a button can end
// that ring and no other.
class ZNChargePlanRingManager::AlertAnswer : public platform::ui::AlertViewDelegate {
 public:
  AlertAnswer(std::weak_ptr<ZNChargePlanRingManager> manager, uint64_t ringId)
      : manager_(std::move(manager)), ringId_(ringId) {}

  void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) override {
    if (auto manager = manager_.lock()) manager->alertAnswered(ringId_, buttonIndex);
  }

 private:
  const std::weak_ptr<ZNChargePlanRingManager> manager_;
  const uint64_t ringId_;
};

// Everything one ring holds. Letting it go silences the ring: the timers stop, the sound
// stops and the alert leaves the screen.
struct ZNChargePlanRingManager::Ring {
  Ring() = default;
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring() {
    if (shakeTimer) shakeTimer->invalidate();
    if (silentEndTimer) silentEndTimer->invalidate();
    if (player) {
      player->setDelegate({});
      player->stop();
    }
    // Dismissing without a tap tells the delegate nothing it acts on: only a tap answers a ring.
    if (alert) alert->dismissWithClickedButtonIndex(0, false);
  }

  uint64_t id = 0;
  Callback callback;
  platform::Date startTime;
  std::shared_ptr<AlertView> alert;
  // The alert holds its delegate weakly; the ring keeps it for as long as the alert is up.
  std::shared_ptr<AlertAnswer> answer;
  std::shared_ptr<Timer> shakeTimer;
  // Ends a ring that has no sound to end it.
  std::shared_ptr<Timer> silentEndTimer;
  std::shared_ptr<AudioPlayer> player;
};

std::shared_ptr<ZNChargePlanRingManager> ZNChargePlanRingManager::create(
    std::string defaultRingName) {
  return std::make_shared<ZNChargePlanRingManager>(Passkey{}, std::move(defaultRingName));
}

ZNChargePlanRingManager::ZNChargePlanRingManager(Passkey, std::string defaultRingName) {
  setDefaultRingName(std::move(defaultRingName));
}

ZNChargePlanRingManager::~ZNChargePlanRingManager() {
  stopRing();
}

void ZNChargePlanRingManager::setDefaultRingName(std::string name) {
  defaultRingName_ = name.empty() ? std::string(kDefaultRingName) : std::move(name);
}

std::filesystem::path ZNChargePlanRingManager::ringFilePath(const std::string& name) const {
  return platform::Bundle::main().path() / (name.empty() ? defaultRingName_ : name);
}

void ZNChargePlanRingManager::ringWithMessage(const std::string& message,
                                              const std::string& buttonText,
                                              const std::optional<std::string>& /*audioName*/,
                                              bool shake, Callback callback) {
  stopRing();

  auto ring = std::make_unique<Ring>();
  ring->id = ++lastRingId_;
  ring->callback = std::move(callback);
  ring->startTime = platform::Clock::now();
  const std::weak_ptr<ZNChargePlanRingManager> weakSelf = weak_from_this();
  const uint64_t ringId = ring->id;

  ring->answer = std::make_shared<AlertAnswer>(weakSelf, ringId);
  ring->alert = std::make_shared<AlertView>("", message, ring->answer, buttonText);

  if (shake) {
    ring->shakeTimer =
        Timer::scheduled(kShakeInterval, true, [] { platform::ui::SoundSink::shared().vibrate(); });
  }

  // A file of no length would end its play the moment it starts, again and again; it counts
  // as no sound at all.
  ring->player = AudioPlayer::create(ringFilePath());
  if (ring->player && ring->player->duration() <= 0) ring->player.reset();
  if (ring->player) {
    ring->player->setDelegate(weakSelf);
    ring->player->setNumberOfLoops(0);
  } else {
    ring->silentEndTimer = Timer::scheduled(kRingSeconds, false, [weakSelf, ringId] {
      if (auto self = weakSelf.lock()) self->stopRingIfCurrent(ringId);
    });
  }

  const std::shared_ptr<AlertView> alert = ring->alert;
  const std::shared_ptr<AudioPlayer> player = ring->player;
  // The callback of the ring ended above may have rung again; this later request wins.
  stopRing();
  ring_ = std::move(ring);
  alert->show();
  if (player) player->play();
}

void ZNChargePlanRingManager::stopRing() {
  if (!ring_) return;
  // The ring is taken out first, so a callback that rings again starts from an idle manager.
  std::unique_ptr<Ring> ring = std::move(ring_);
  Callback callback = std::move(ring->callback);
  ring.reset();
  if (callback) callback(0, false);
}

void ZNChargePlanRingManager::stopRingIfCurrent(uint64_t ringId) {
  if (ring_ && ring_->id == ringId) stopRing();
}

bool ZNChargePlanRingManager::isPlaying() const {
  return ring_ && ring_->player && ring_->player->isPlaying();
}

void ZNChargePlanRingManager::alertAnswered(uint64_t ringId, int buttonIndex) {
  // An alert leaves the screen with its ring, so only the ring in progress can be answered.
  if (!ring_ || ring_->id != ringId) return;
  const Callback callback = ring_->callback;
  stopRing();
  if (callback) callback(buttonIndex, true);
}

void ZNChargePlanRingManager::audioPlayerDidFinishPlaying(AudioPlayer& player,
                                                          bool /*successfully*/) {
  if (!ring_ || ring_->player.get() != &player) return;
  const double elapsed = platform::Clock::now().timeIntervalSince(ring_->startTime);
  if (elapsed >= kRingSeconds) {
    stopRing();
    return;
  }
  player.play();
}

}  // namespace tidora
