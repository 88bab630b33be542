/*
 * Marks the rows of an app list one after another while the list scrolls. A run lays out its
 * timetable when it starts, as delayed calls on the run loop: the marks, the scroll steps and the
 * end. Marks and the end are filed under `this`, scroll steps under the address of scrollSteps_. A
 * cell is built from status_, and a mark then changes that cell alone. The rows must be in place
 * before a run starts, since their count sets the times of marks and scroll.
 */
#include "src/clean/MemoryClearTableView.h"

#include <cmath>
#include <limits>

#include "platform/foundation/RunLoop.h"
#include "publish/ZNCommon/SoundPlayHelper.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/ClearAppCell.h"

namespace tidora {

using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;

namespace {

double listHeight() {
  return common::isIphone5orTouch5() ? 206 : 140;
}

}  // namespace

// Made in two steps because initWithTableView uses shared_from_this, which works only once a
// shared_ptr owns the object; in the constructor it would throw.
std::shared_ptr<MemoryClearTableView> MemoryClearTableView::create(const Rect& frame) {
  auto view = std::make_shared<MemoryClearTableView>(Token{}, frame);
  view->initWithTableView();
  return view;
}

MemoryClearTableView::MemoryClearTableView(Token, const Rect& frame)
    : View(Rect::make(frame.origin.x, frame.origin.y, frame.size.width, listHeight())),
      startY_(frame.origin.y) {}

MemoryClearTableView::~MemoryClearTableView() {
  platform::cancelPerformRequests(this);
  platform::cancelPerformRequests(&scrollSteps_);
}

std::weak_ptr<MemoryClearTableView> MemoryClearTableView::weakSelf() {
  return std::static_pointer_cast<MemoryClearTableView>(shared_from_this());
}

void MemoryClearTableView::initWithTableView() {
  myTableView_ = std::make_shared<TableView>(Rect::make(0, 0, 320, listHeight()));
  myTableView_->setBackgroundColor(backgroundColor());
  const auto self = std::static_pointer_cast<MemoryClearTableView>(shared_from_this());
  myTableView_->setDelegate(self);
  myTableView_->setDataSource(self);
  myTableView_->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  myTableView_->setUserInteractionEnabled(false);
  myTableView_->setShowsVerticalScrollIndicator(false);
  addSubview(myTableView_);
}

int MemoryClearTableView::numberOfRowsInSection(TableView&, int) {
  return static_cast<int>(apps_.size());
}

std::shared_ptr<platform::ui::TableViewCell> MemoryClearTableView::cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<ClearAppCell>(
      tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = ClearAppCell::create(kCellIdentifier);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  }
  // setProgressAppInfoArray swaps the rows without a reload, so the table can ask for a row that
  // is gone; the cell then keeps its content.
  if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < apps_.size()) {
    cell->valueWithAPPInfo(apps_[indexPath.row]);
  }
  // Set on both branches, since a reused cell still carries the tick image of its earlier row.
  // None and cleared both give the waiting image.
  if (status_ == kStatusScanned) {
    cell->setScanTickImage();
  } else {
    cell->showClearTickImage(false);
  }
  return cell;
}

void MemoryClearTableView::scrollToBottomWithTimeInterval(double seconds) {
  status_ = kStatusNone;
  reloadData();
  setMyTableViewEnabled(false);
  getScanTickForTableViewWithTimeInterval(seconds);
  const double n = static_cast<double>(apps_.size());
  // Without rows the scroll's times divide by zero: there is nothing to scroll, and the run
  // still ends after T.
  if (n > 0) scrollTableViewWithInterVal(seconds - 3 * seconds / n, seconds / n, false);
  platform::performAfterDelay(this, seconds, [weak = weakSelf()] {
    if (auto self = weak.lock()) self->finishedScanTick(true);
  });
}

// Does not reload, so rows replaced since the last reload need one first. isCleanFinished_ stays
// true from an earlier scan; status_ tells which run ended last.
void MemoryClearTableView::tickAndScrollTableViewWithTimeInterval(double seconds) {
  setMyTableViewEnabled(false);
  getTickForTableViewWithTimeInterval(seconds);
  const double n = static_cast<double>(apps_.size());
  if (n > 0) scrollTableViewWithInterVal(seconds - 3 * seconds / n, seconds / n, false);
  platform::performAfterDelay(this, seconds, [weak = weakSelf()] {
    if (auto self = weak.lock()) self->finishedScanTick(false);
  });
}

// Four rows over 2 s give marks at 0, 0.5, 1 and 1.5 s, so the last row is marked one step before
// the run ends. Each call keeps the row number, not the cell, because the table may have reused
// the cell by then.
void MemoryClearTableView::scheduleMarks(double seconds,
                                         void (MemoryClearTableView::*mark)(const IndexPath&)) {
  const size_t count = apps_.size();
  if (count == 0) return;
  const double step = seconds / static_cast<double>(count);
  double delay = 0;
  for (size_t row = 0; row < count; ++row) {
    platform::performAfterDelay(this, delay, [weak = weakSelf(), mark, row] {
      if (auto self = weak.lock()) ((*self).*mark)(IndexPath::forRow(static_cast<int>(row), 0));
    });
    delay += step;
  }
}

void MemoryClearTableView::getScanTickForTableViewWithTimeInterval(double seconds) {
  scheduleMarks(seconds, &MemoryClearTableView::scanTickTableViewCell);
}

void MemoryClearTableView::getTickForTableViewWithTimeInterval(double seconds) {
  scheduleMarks(seconds, &MemoryClearTableView::tickTableViewCell);
}

// Asks the table for a cell it already shows, not this class's data source method of the same
// name; a row out of view gives null and is skipped. A reload replaces the mark with the look of
// status_.
void MemoryClearTableView::scanTickTableViewCell(const IndexPath& indexPath) {
  if (auto cell =
          std::dynamic_pointer_cast<ClearAppCell>(myTableView_->cellForRowAtIndexPath(indexPath))) {
    cell->setScanTickImage();
  }
}

void MemoryClearTableView::tickTableViewCell(const IndexPath& indexPath) {
  if (auto cell =
          std::dynamic_pointer_cast<ClearAppCell>(myTableView_->cellForRowAtIndexPath(indexPath))) {
    cell->showClearTickImage(true);
  }
}

void MemoryClearTableView::scrollTableViewWithInterVal(double duration, double delay,
                                                       bool isScrollToTop) {
  if (!std::isfinite(duration) || !std::isfinite(delay)) return;
  const double range = myTableView_->contentSize().height - myTableView_->frame().size.height;
  const double start = isScrollToTop ? range : 0;
  const double end = isScrollToTop ? 0 : range;

  setIntegerNumberObject(start);
  cancelAnimationing();

  // A step count beyond int would be a scroll of months; such a scroll has no steps.
  const double steps = duration / kScrollStep;
  // The range is checked before the cast, as casting a double too large for int is undefined.
  // Three rows make the duration 0 and fewer make it negative; k is then 0, which must not be
  // divided by.
  const int k = steps >= 0 && steps < std::numeric_limits<int>::max() ? static_cast<int>(steps) : 0;
  const double step = k == 0 ? 0 : (end - start) / k;
  const auto weak = weakSelf();
  // For 100 points in 3 s, k is 600 and a step is 1/6 point, so about six calls in a row set the
  // same truncated offset. The loop stops if rounding carries an offset past the end.
  for (int j = 0; j <= k; ++j) {
    const double offset = start + step * j;
    if (step > 0 ? offset > end : offset < end) break;
    platform::performAfterDelay(&scrollSteps_, delay + kScrollStep * j,
                                [weak, target = std::trunc(offset)] {
                                  if (auto self = weak.lock()) self->setIntegerNumberObject(target);
                                });
  }
  platform::performAfterDelay(&scrollSteps_, duration, [weak, target = std::trunc(end)] {
    if (auto self = weak.lock()) self->setIntegerNumberObject(target);
  });
}

void MemoryClearTableView::setIntegerNumberObject(double offset) {
  myTableView_->setContentOffset({0, offset});
}

void MemoryClearTableView::cancelAnimationing() {
  platform::cancelPerformRequests(&scrollSteps_);
}

// Changes the status without a reload: cells in view keep their marks, and the new status shows
// when a cell is next built.
void MemoryClearTableView::finishedScanTick(bool scanned) {
  isCleanFinished_ = true;
  setMyTableViewEnabled(true);
  if (scanned) {
    status_ = kStatusScanned;
    return;
  }
  status_ = kStatusCleared;
  SoundPlayHelper::playMemoryWillBeEndSound();
}

void MemoryClearTableView::setMyTableViewEnabled(bool enabled) {
  myTableView_->setUserInteractionEnabled(enabled);
}

void MemoryClearTableView::resetTableView() {
  status_ = kStatusNone;
  isCleanFinished_ = false;
  myTableView_->setContentOffset({0, 0});
  reloadData();
}

void MemoryClearTableView::reloadData() {
  myTableView_->reloadData();
}

}  // namespace tidora
