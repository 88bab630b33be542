// The strip the storage-clean screen uncovers while it cleans: a row of app icons with their
// names that glides to the left one slot every 0.7 s, the leftmost leaving and the next app of the
// list entering from the right, while a light sweeps right and back over it. The row is built
// once and continues where the last clean stopped it.
//
// The apps enter in list order and wrap around, so a list shorter than the row repeats itself,
// and an empty list gives a row of empty slots that still moves.
//
// Animation completions hold the strip weakly. Create with ScanningView::create. Main thread only.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "src/clean/ScanningAppView.h"
#include "src/common/PhoneAppsLoader.h"

namespace tidora {

class ScanningView : public platform::ui::View {
 public:
  static constexpr int kSlotCount = 6;
  // Every app view and the light carry it, so that the row can be taken down in one sweep.
  static constexpr int kRowTag = 98;
  static constexpr double kRollSeconds = 0.7;
  static constexpr double kSweepSeconds = 0.35;

  // Slot frames, left to right (slot 5 waits right of a 320-point screen), and where the
  // leftmost app leaves to.
  static platform::ui::Rect slotFrame(int slot);
  static platform::ui::Rect exitFrame();
  // The light's frames: where it starts, and the two ends of its sweep.
  static platform::ui::Rect lightStartFrame();
  static platform::ui::Rect getScanningLightViewLeftFrame();
  static platform::ui::Rect getScanningLightViewRightFrame();

  // A strip showing PhoneAppsLoader::getAllApps(), read once now.
  static std::shared_ptr<ScanningView> create(const platform::ui::Rect& frame);
  // A strip showing `apps`.
  static std::shared_ptr<ScanningView> create(const platform::ui::Rect& frame,
                                              std::vector<MBAppInfo> apps);

 private:
  struct Token {};

 public:
  ScanningView(Token, const platform::ui::Rect& frame, std::vector<MBAppInfo> apps);

  const std::vector<MBAppInfo>& apps() const { return apps_; }
  // The app views now in the row, left to right.
  const std::vector<std::shared_ptr<ScanningAppView>>& cyclingAppViews() const {
    return cyclingAppViews_;
  }
  // The position in the list of the next app to enter (kept within the list).
  int stepIndex() const { return stepIndex_; }
  bool animating() const { return animating_; }
  bool lastRollNotCompleted() const { return lastRollNotCompleted_.load(); }
  const std::shared_ptr<platform::ui::ImageView>& scanningLightView() const {
    return scanningLightView_;
  }

  // Starts rolling unless it already does: on every clean and on the way back to the
  // foreground during one.
  void startScanning();
  // The roll under way ends in its place; no other follows.
  void stopScanning();

  // Builds the row and the light anew from the start of the list.
  void resetIcons();
  // One sweep of the light, right and back.
  void startMoving();
  // The light's sweep and, unless a roll is under way, one roll of the row.
  void startRolling();

 private:
  std::weak_ptr<ScanningView> weakSelf();
  // The app at list position `index`, wrapping; null for an empty list.
  const MBAppInfo* appAt(int index) const;
  void resetLayout();
  void configScanningAppView(const platform::ui::Rect& frame, const MBAppInfo* app,
                             double iconAlpha, double textAlpha);
  void configScanningLightView();
  void rollEnded(const platform::ui::Rect& enteringFrame);

  std::vector<MBAppInfo> apps_;
  std::vector<std::shared_ptr<ScanningAppView>> cyclingAppViews_;
  int stepIndex_ = 0;
  bool animating_ = false;
  std::shared_ptr<platform::ui::ImageView> scanningLightView_;
  std::atomic<bool> lastRollNotCompleted_{false};
};

}  // namespace tidora
