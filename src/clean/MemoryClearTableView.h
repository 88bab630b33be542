// The list of apps under the ring of the memory-boost screen. It takes no touches while it
// animates: a scan run marks the apps one after another as scanned while the list scrolls from
// top to bottom; a clear run marks them as cleaned the same way and ends with the end-of-boost
// sound. Each run ends after its duration T, rows or no rows.
//
// Every mark, scroll step and end of a run is a delayed call that holds the list weakly: a list
// its screen lets go stops there. The scroll's steps are one group, cancelled together by
// cancelAnimationing (and by the next scroll).
//
// Create with MemoryClearTableView::create; the screen holds it. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "src/common/PhoneAppsLoader.h"

namespace tidora {

class MemoryClearTableView : public platform::ui::View,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
 public:
  // What the rows show between runs.
  static constexpr int kStatusNone = 0;     // nothing done: the waiting image
  static constexpr int kStatusScanned = 1;  // a scan run ended: the scanned image
  static constexpr int kStatusCleared = 2;  // a clear run ended: the waiting image again
  static constexpr double kRowHeight = 40;
  // The time between two steps of the stepped scroll.
  static constexpr double kScrollStep = 0.005;
  static constexpr char kCellIdentifier[] = "kAppMarketCell";

  // The list at `frame`'s origin and width, 206 points high on the 4-inch screen and 140 on the
  // smaller one, with its inner table made.
  static std::shared_ptr<MemoryClearTableView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  MemoryClearTableView(Token, const platform::ui::Rect& frame);
  ~MemoryClearTableView() override;

  const std::shared_ptr<platform::ui::TableView>& myTableView() const { return myTableView_; }
  const std::vector<MBAppInfo>& progressAppInfoArray() const { return apps_; }
  // The rows; shown at the next reload.
  void setProgressAppInfoArray(std::vector<MBAppInfo> apps) { apps_ = std::move(apps); }
  int status() const { return status_; }
  // Whether the last run has ended (cleared again by resetTableView).
  bool isCleanFinished() const { return isCleanFinished_; }

  // The scan run over T seconds: status back to none, the rows reloaded, the row i marked as
  // scanned at i * T / n, the list scrolled to the bottom by T, and status "scanned" at T.
  void scrollToBottomWithTimeInterval(double seconds);
  // The clear run over T seconds: the rows marked as cleaned at i * T / n, the same scroll,
  // status "cleared" and the end-of-boost sound at T. The status is not reset first, so rows
  // drawn during the run show the scanned image until they are marked.
  void tickAndScrollTableViewWithTimeInterval(double seconds);
  // The per-row marks of either run; nothing without rows. Rows out of view at their time are
  // not marked.
  void getScanTickForTableViewWithTimeInterval(double seconds);
  void getTickForTableViewWithTimeInterval(double seconds);
  // Marks the row's cell, when the row is in view.
  void scanTickTableViewCell(const platform::ui::IndexPath& indexPath);
  void tickTableViewCell(const platform::ui::IndexPath& indexPath);

  // The stepped scroll: from the top to the bottom of the content (or back with
  // `isScrollToTop`), starting at once at the first end, moving in 5 ms steps from `delay` on,
  // and landing on the other end `duration` seconds after the call. Pending steps of an earlier
  // scroll are dropped. A duration or delay that is not finite scrolls nothing.
  void scrollTableViewWithInterVal(double duration, double delay, bool isScrollToTop);
  void scrollTableViewWithInterVal(double duration, double delay) {
    scrollTableViewWithInterVal(duration, delay, false);
  }
  // The table's content offset becomes (0, offset).
  void setIntegerNumberObject(double offset);
  // Drops every pending scroll step.
  void cancelAnimationing();
  // The end of a run: the table takes touches again; a scan run sets status "scanned", a clear
  // run status "cleared" and plays the end-of-boost sound.
  void finishedScanTick(bool scanned);
  void setMyTableViewEnabled(bool enabled);
  // Status none, back to the top, rows reloaded.
  void resetTableView();
  void reloadData();

  // ---- Table data source and delegate ----
  int numberOfSectionsInTableView(platform::ui::TableView& tableView) override { return 1; }
  int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override {
    return kRowHeight;
  }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

 private:
  void initWithTableView();
  // Marks row i at i * T / n with `mark`, each by its own delayed call.
  void scheduleMarks(double seconds,
                     void (MemoryClearTableView::*mark)(const platform::ui::IndexPath&));
  std::weak_ptr<MemoryClearTableView> weakSelf();

  std::shared_ptr<platform::ui::TableView> myTableView_;
  std::vector<MBAppInfo> apps_;
  int status_ = kStatusNone;
  double startY_ = 0;
  bool isCleanFinished_ = false;
  // Owns the scroll's delayed steps, apart from the marks and run ends owned by `this`, so that
  // cancelAnimationing drops the steps alone.
  const char scrollSteps_ = 0;
};

}  // namespace tidora
