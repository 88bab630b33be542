// The page the storage-clean screen shows in place of its blue background after a clean. For a
// gain: a large tick, the space cleaned in MB or GB, a blue share panel with two figures (a
// random comparison, the users beaten or the gain as photos or songs, and the total cleaned so
// far), and the buttons that lead to the memory boost or the quick-boost guide, or else a
// storage tip. For no gain: the tick and two lines saying there was nothing to clean, with a box
// suggesting to delete apps when less than a fifth of the disk is free. An alarm entry that
// leads to the reminder settings slides in at the top right while no storage reminder is on.
//
// The page only posts notifications (object null) and asks the shell's hooks; the screen does
// the sharing and the navigation. Create with StorageCleanResultView::create. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "src/clean/AlarmView.h"

namespace tidora {

class StorageCleanResultView : public platform::ui::View {
 public:
  static constexpr char kGoToAlarmNotification[] = "goToAlarmInStorage";
  static constexpr char kShareNotification[] = "knotification_share_storageClean";
  static constexpr char kShareFigureKey[] = "alreadyClean";
  static constexpr char kGuideNotification[] = "knotification_storage_jumptoboostnowguide";
  static constexpr int kSharePanelTag = 111;
  // How long touches are ignored after the quick-boost button, while the guide comes in.
  static constexpr double kGuideIgnoreSeconds = 0.5;

  // Where the share figure's kind and the tip are drawn from; empty restores the system's random
  // numbers. For tests and the gallery. Main thread.
  using RandomSource = std::function<uint32_t()>;
  static void setRandomSource(RandomSource source);

  static std::shared_ptr<StorageCleanResultView> create(const platform::ui::Rect& frame);
  // The bottom of the suggestion buttons' row, in the view's coordinates.
  static double suggestionRowBottom();

 private:
  struct Token {};

 public:
  StorageCleanResultView(Token, const platform::ui::Rect& frame);

  // The page of a gain of `mb` MB, or of `gb` GB (its share figures from ceilf(gb x 1024) MB).
  void showSpaceCleanedInMB(int mb);
  void showSpaceCleanedInGB(float gb);
  // The pages of no gain: with plenty of free space, and with less than a fifth free.
  void showGoodState();
  void showSuggestion();

  // The alarm entry of the page shown, null before the first.
  const std::shared_ptr<AlarmView>& clockView() const { return clockView_; }
  // The figure shown with its unit, "%dMB" or "%.1fGB"; empty on a no-gain page.
  const std::string& digitsStr() const { return digitsStr_; }
  // The storage tip may still be shown: no suggestion box has been.
  bool isShowTip() const { return isShowTip_; }

  // The two figures of the share panel for a gain of `mb` MB.
  platform::Value::Array shareDataArrayWithMB(int mb) const;
  // The share of users that a gain of `mb` MB beats, in percent.
  static int getBeatPercent(int mb);

  // The actions of the page's buttons.
  void jumpToAlarm();
  void cleanshareButton();
  void jumpToMemClean();
  void jumpToQuickBoost();

 private:
  std::weak_ptr<StorageCleanResultView> weakSelf();
  void resetEverything();
  void addCheckmark();
  void addMBDigits(int mb);
  void addGBDigits(float gb);
  // The figure's row of the table of layouts (MB two and three digits, GB one to three).
  void addFigure(int row, const std::string& number, const std::string& unit);
  void addShareResult(int mb);
  void addGuideButtons();
  void addTipView();
  void addNoNeedToCleanTextLabels();
  std::shared_ptr<platform::ui::View> getBottomSuggestionView();
  void addClockView();
  // Runs `action` on this page when `control` is tapped, unless the page is gone by then.
  void onTap(platform::ui::Control& control, void (StorageCleanResultView::*action)());

  std::shared_ptr<AlarmView> clockView_;
  std::string digitsStr_;
  bool isShowTip_ = true;
};

}  // namespace tidora
