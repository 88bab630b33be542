/*
 * Lays out a scrolling list of sections and rows from a data source and keeps cells only for rows
 * on screen. layOut() turns counts and heights into content coordinates in sections_; tile()
 * compares these with the visible rectangle, retires cells that left and requests those that came
 * in. Loading is lazy: needsReload_ marks the geometry as out of date, and loading_ keeps tiling
 * out while it is rebuilt. Batched changes are checked against fresh counts before they touch the
 * table, and a mismatch ends in a full reload. Touches on cells come back here and become
 * selection.
 */
#include "platform/ui/TableView.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// A missing height becomes the fallback, and a zero, negative, infinite or NaN one becomes 0, so
// the running y in layOut() never goes backwards. The binary searches over rowTops need that
// order: a height of -10 would put the next row above this one.
double sanitizedHeight(std::optional<double> height, double fallback) {
  const double h = height.value_or(fallback);
  return std::isfinite(h) && h > 0 ? h : 0;
}

// The section-header grey of the phone's plain tables.
Color headerGrey() {
  return Color::rgb(247, 247, 247);
}

}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style), separatorColor_(Color::rgb(200, 199, 204)) {
  setAlwaysBounceVertical(true);
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb(239, 239, 244) : Color::white());
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  // The source is not asked anything yet. The flag makes the next layout or query load; until then
  // tile() leaves the present cells alone.
  dataSource_ = std::move(dataSource);
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  // Copied rather than moved, because the next line locks the same pointer to register the object
  // as the scroll view's delegate too. Row heights are not asked again here; a new delegate's
  // heights count from the next reload or update.
  delegate_ = delegate;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

// ---- Loading ----

void TableView::ensureLoaded() {
  // The loading_ test stops recursion: a data source or delegate that queries the table during a
  // load gets the geometry as it stands, not a second load.
  if (needsReload_ && !loading_) reloadData();
}

// Negative counts become 0, and a table without a source has no sections. sections_ is left
// untouched, which lets applyUpdate() compare the new counts with the old geometry.
std::vector<int> TableView::fetchCounts() {
  std::vector<int> counts;
  const auto source = dataSource();
  if (!source) return counts;
  const int sections = std::max(0, source->numberOfSectionsInTableView(*this));
  counts.reserve(sections);
  for (int s = 0; s < sections; ++s) {
    counts.push_back(std::max(0, source->numberOfRowsInSection(*this, s)));
  }
  return counts;
}

// Old cells are retired while sections_ still describes the old rows, so the paths passed to
// didEndDisplayingCell match the geometry at that moment. The selection is dropped without a
// deselect callback. Tiling has to wait until loading_ is false again, or tile() would return at
// once.
void TableView::reloadData() {
  // Keeps the table alive through the callbacks below, even if one of them releases its last
  // outside owner.
  const auto self = weak_from_this().lock();
  loading_ = true;
  // Cleared before the source is called, so that a setDataSource() made inside a callback can
  // raise it again. tile() then skips this outdated geometry and the new source gets a load of its
  // own.
  needsReload_ = false;
  retireAllCells();
  removeSectionViews();
  selected_.reset();
  layOut(fetchCounts());
  loading_ = false;
  tile();
}

// Stacks everything from the top with one running y. With a table header of 50, a section header
// of 28 and two rows of 44, the rows start at 78 and 122 and, without a section footer, the next
// section starts at 166. Both callers set loading_ first, so a tile() triggered from in here does
// nothing with half-built geometry.
void TableView::layOut(const std::vector<int>& counts) {
  const auto source = dataSource();
  const auto d = delegate();
  const bool grouped = style_ == TableViewStyle::Grouped;
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  sections_.assign(counts.size(), SectionGeometry{});
  for (size_t i = 0; i < counts.size(); ++i) {
    const int s = static_cast<int>(i);
    SectionGeometry& g = sections_[i];
    g.top = y;
    std::optional<double> header = d ? d->heightForHeaderInSection(*this, s) : std::nullopt;
    if (source) g.headerTitle = source->titleForHeaderInSection(*this, s);
    // The delegate's height wins, even when it is 0. Without one, a titled section gets the
    // table's header height, an untitled one gets a gap in the grouped style and nothing in the
    // plain style. Footers follow the same steps.
    if (!header) {
      header = g.headerTitle ? sectionHeaderHeight_ : (grouped ? kGroupedSectionGap : 0);
    }
    g.headerHeight = sanitizedHeight(header, 0);
    std::optional<double> footer = d ? d->heightForFooterInSection(*this, s) : std::nullopt;
    if (source) g.footerTitle = source->titleForFooterInSection(*this, s);
    if (!footer) {
      footer = g.footerTitle ? sectionFooterHeight_ : (grouped ? kGroupedSectionGap : 0);
    }
    g.footerHeight = sanitizedHeight(footer, 0);
    y += g.headerHeight;
    g.rowTops.reserve(counts[i]);
    g.rowHeights.reserve(counts[i]);
    for (int r = 0; r < counts[i]; ++r) {
      const double h = sanitizedHeight(
          d ? d->heightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt, rowHeight_);
      // Content coordinates, not offsets within the section, so tiling and hit testing can compare
      // them directly with the bounds and with points.
      g.rowTops.push_back(y);
      g.rowHeights.push_back(h);
      y += h;
    }
    y += g.footerHeight;
  }
  if (tableFooterView_) y += tableFooterView_->frame().height();
  setContentSize(Size{bounds().width(), y});
  layOutFixedViews();
}

void TableView::layOutFixedViews() {
  const double width = bounds().width();
  if (tableHeaderView_) {
    tableHeaderView_->setFrame(Rect::make(0, 0, width, tableHeaderView_->frame().height()));
  }
  // The footer goes below the last section, or straight below the table header when there are no
  // sections. Only position and width are set; the view's own height is kept, and layOut() has
  // already counted it in the content size.
  if (tableFooterView_) {
    const double top = sections_.empty()
                           ? (tableHeaderView_ ? tableHeaderView_->frame().height() : 0)
                           : sections_.back().bottom();
    tableFooterView_->setFrame(Rect::make(0, top, width, tableFooterView_->frame().height()));
  }
  // The bounds move with the scroll offset, so giving the background this frame is what makes it
  // appear to stand still behind the rows.
  if (backgroundView_) backgroundView_->setFrame(bounds());
}

int TableView::numberOfSections() {
  ensureLoaded();
  return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return static_cast<int>(sections_[section].rowTops.size());
}

// Checks against the geometry as it is now and, being const, cannot load it. Callers make sure of
// loading first, otherwise valid rows of a table not yet loaded would be refused.
bool TableView::isValid(const IndexPath& p) const {
  return p.section >= 0 && p.section < static_cast<int>(sections_.size()) && p.row >= 0 &&
         p.row < static_cast<int>(sections_[p.section].rowTops.size());
}

// ---- Reuse ----

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  // Taken from the back, so the cell retired last is reused first. Ownership passes to the caller:
  // once popped, the cell is in neither the pool nor visible_ until placeCell() records it.
  std::shared_ptr<TableViewCell> cell = std::move(it->second.back());
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

size_t TableView::reusableCellCount(const std::string& identifier) const {
  auto it = reusePool_.find(identifier);
  return it == reusePool_.end() ? 0 : it->second.size();
}

// The caller has already taken the cell out of visible_. A cell without a reuse identifier is not
// pooled, so the table lets go of it here. The delegate hears last, with the path the cell had
// while it was shown.
void TableView::retireCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false, false);
  if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
  if (auto d = delegate()) d->didEndDisplayingCell(*this, *cell, indexPath);
}

void TableView::retireAllCells() {
  // The map is emptied before any cell is retired, because retireCell() calls the delegate, which
  // may query the table and must not find cells that are on their way out.
  auto cells = std::move(visible_);
  visible_.clear();
  for (const auto& [path, cell] : cells) retireCell(path, cell);
}

// ---- Tiling ----

Rect TableView::visibleRect() const {
  return bounds();
}

void TableView::tile() {
  // In both states sections_ does not match the data source, so its rows must not be used to
  // request cells.
  if (loading_ || needsReload_) return;
  const auto self = weak_from_this().lock();
  const Rect visible = visibleRect();
  const double width = bounds().width();

  std::vector<IndexPath> wanted;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const SectionGeometry& g = sections_[s];
    // Skips sections whose rows lie wholly outside the view. Headers and footers are not
    // considered here; tileSectionViews() decides on those by itself.
    if (g.rowsTop() >= visible.maxY() || g.footerTop() <= visible.minY()) continue;
    // Rows are sorted by their tops: start at the last one that begins at or above the view.
    const auto after = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), visible.minY());
    // With tops 0, 44 and 88 and a view starting at 50, upper_bound points at 88, and one step
    // back gives row 1, which is still partly visible. When no row begins at or above the view,
    // the walk starts at row 0.
    size_t r = after == g.rowTops.begin() ? 0 : static_cast<size_t>(after - g.rowTops.begin()) - 1;
    for (; r < g.rowTops.size() && g.rowTops[r] < visible.maxY(); ++r) {
      const Rect rect = Rect::make(0, g.rowTops[r], width, g.rowHeights[r]);
      if (rect.intersects(visible)) {
        wanted.push_back(IndexPath{static_cast<int>(s), static_cast<int>(r)});
      }
    }
  }

  // Cells that left the view go to the pool first, so that the rows coming in can reuse them.
  std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> leaving;
  for (auto it = visible_.begin(); it != visible_.end();) {
    // binary_search needs sorted input; wanted is built section by section and row by row, so it
    // already is.
    if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
      ++it;
      continue;
    }
    // Collected first and retired after the loop: retireCell() calls the delegate, and a change it
    // makes to visible_ could invalidate the iterator.
    leaving.emplace_back(it->first, it->second);
    it = visible_.erase(it);
  }
  for (const auto& [path, cell] : leaving) retireCell(path, cell);

  const auto source = dataSource();
  for (const IndexPath& path : wanted) {
    // Looked up afresh for each path, since the callbacks made for earlier rows may have changed
    // the map. A cell that stays is only given its frame again, as an update may have moved its
    // row.
    auto it = visible_.find(path);
    if (it != visible_.end()) {
      it->second->setFrame(rectForRowAtIndexPath(path));
      continue;
    }
    if (!source) break;
    std::shared_ptr<TableViewCell> cell = source->cellForRowAtIndexPath(*this, path);
    if (!cell) {
      fmt::print(stderr, "TableView: the data source gave no cell for row {} of section {}\n",
                 path.row, path.section);
      // The row stays blank and is not recorded in visible_, so the source is asked for it again
      // at the next tiling.
      continue;
    }
    placeCell(path, cell);
  }
  tileSectionViews();
}

// Makes the cell the one shown for the path and brings it in line with the table's state.
// Afterwards it is in no pool and under a single path. The row it was taken from, if any, has no
// cell until a later tiling asks for one.
void TableView::placeCell(const IndexPath& path, const std::shared_ptr<TableViewCell>& cell) {
  // A data source that keeps its cells may hand back one that waits in the pool or shows
  // another row; it must not be in two places.
  for (auto& [id, pool] : reusePool_) std::erase(pool, cell);
  for (auto it = visible_.begin(); it != visible_.end(); ++it) {
    if (it->second == cell) {
      visible_.erase(it);
      // The iterator is dead after the erase, and one match is enough, because a cell is never
      // left under two paths.
      break;
    }
  }
  visible_[path] = cell;
  cell->setFrame(rectForRowAtIndexPath(path));
  // Inserted at the bottom, just above the background view if there is one, so that cells do not
  // cover section headers. A cell already in this table keeps its place.
  if (cell->superview().get() != this) insertSubview(cell, backgroundView_ ? 1 : 0);
  // A reused cell still carries the state of its former row, so editing, selection and separator
  // are set each time, without animation.
  cell->setEditing(editing_, false);
  cell->setSelected(selected_ == path, false);
  configureSeparator(*cell);
  cell->layoutIfNeeded();
  // Told last, when frame, state and layout are done, so that the delegate's own adjustments are
  // not overwritten here.
  if (auto d = delegate()) d->willDisplayCell(*this, *cell, path);
}

Rect TableView::floatingHeaderRect(int section) const {
  const SectionGeometry& g = sections_[section];
  Rect rect = Rect::make(0, g.top, bounds().width(), g.headerHeight);
  if (style_ != TableViewStyle::Plain) return rect;
  // A plain table's header stays at the top while its section scrolls under it, and is pushed
  // up by the next section.
  const double pinned = contentOffset().y + contentInset().top;
  // The lowest position keeps the header inside its section. With the section top at 100, a header
  // of 20 and the footer at 400, a pinned line of 50 gives 100, one of 250 gives 250, and one of
  // 390 gives 380, where the header scrolls away with its section.
  const double lowest = g.footerTop() - g.headerHeight;
  rect.origin.y = std::max(g.top, std::min(pinned, lowest));
  return rect;
}

void TableView::tileSectionViews() {
  const Rect visible = visibleRect();
  const double width = bounds().width();
  // One pass for headers and one for footers, with the same rules: drop what is out of view,
  // create what came in, then place it and bring it above the cells.
  for (const bool header : {true, false}) {
    auto& views = header ? headerViews_ : footerViews_;
    for (size_t i = 0; i < sections_.size(); ++i) {
      const int s = static_cast<int>(i);
      const SectionGeometry& g = sections_[i];
      const Rect rect =
          header ? floatingHeaderRect(s) : Rect::make(0, g.footerTop(), width, g.footerHeight);
      auto it = views.find(s);
      // For headers this tests the floating position, so a pinned header stays although its
      // natural place has scrolled away.
      if (!rect.intersects(visible)) {
        if (it != views.end()) {
          if (it->second) it->second->removeFromSuperview();
          views.erase(it);
        }
        continue;
      }
      // A null result is stored as well. It records that this section has no view, so the delegate
      // is not asked again at every scroll step while the section's header or footer area stays
      // visible.
      if (it == views.end()) it = views.emplace(s, makeSectionView(s, header)).first;
      if (!it->second) continue;
      it->second->setFrame(rect);
      if (it->second->superview().get() != this) addSubview(it->second);
      bringSubviewToFront(it->second);
    }
  }
}

// The delegate's view comes first, then one built from the title fetched in layOut(). Null means
// the area stays empty, though its height still counts in the layout.
std::shared_ptr<View> TableView::makeSectionView(int section, bool header) {
  if (auto d = delegate()) {
    auto view = header ? d->viewForHeaderInSection(*this, section)
                       : d->viewForFooterInSection(*this, section);
    if (view) return view;
  }
  const auto& title = header ? sections_[section].headerTitle : sections_[section].footerTitle;
  if (!title) return nullptr;
  auto view = std::make_shared<View>();
  if (style_ == TableViewStyle::Plain) view->setBackgroundColor(headerGrey());
  auto label = std::make_shared<Label>();
  label->setText(*title);
  label->setFont(style_ == TableViewStyle::Plain ? Font::boldSystemFontOfSize(17)
                                                 : Font::systemFontOfSize(14));
  label->setTextColor(style_ == TableViewStyle::Plain ? Color::black() : Color::rgb(109, 109, 114));
  label->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  view->addSubview(label);
  // The label keeps the header's margins as the header is sized to its section.
  label->setFrame(Rect::make(TableViewCell::kMargin, 0, 0, 0));
  view->setFrame(Rect::make(0, 0, TableViewCell::kMargin * 2, 0));
  return view;
}

// Needed whenever sections are renumbered or reloaded: the maps are keyed by section number, so a
// kept view could turn up at the wrong section.
void TableView::removeSectionViews() {
  for (auto* views : {&headerViews_, &footerViews_}) {
    for (const auto& [section, view] : *views) {
      if (view) view->removeFromSuperview();
    }
    views->clear();
  }
}

void TableView::layoutSubviews() {
  if (needsReload_) {
    reloadData();
    // reloadData() already places the fixed views and tiles, so there is nothing left to do.
    return;
  }
  layOutFixedViews();
  tile();
}

// Runs as the table scrolls. The table's own header and footer views lie in content coordinates
// and move along by themselves; the background has to be moved to the new bounds, and tiling swaps
// cells and moves pinned headers.
void TableView::contentOffsetDidChange() {
  if (needsReload_) {
    ensureLoaded();
    return;
  }
  if (backgroundView_) backgroundView_->setFrame(bounds());
  tile();
}

void TableView::boundsSizeDidChange(Size oldSize) {
  if (needsReload_) return;
  // Only the width follows the new size. Row heights are not asked again, so the content height
  // and the row tops stay as layOut() left them. If a reload is still due, it will use the new
  // width anyway.
  setContentSize(Size{bounds().width(), contentSize().height});
  layOutFixedViews();
  tile();
}

// ---- Cells and geometry ----

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  ensureLoaded();
  std::vector<std::shared_ptr<TableViewCell>> cells;
  cells.reserve(visible_.size());
  for (const auto& [path, cell] : visible_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  ensureLoaded();
  std::vector<IndexPath> paths;
  paths.reserve(visible_.size());
  for (const auto& [path, cell] : visible_) paths.push_back(path);
  return paths;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
  ensureLoaded();
  auto it = visible_.find(indexPath);
  return it == visible_.end() ? nullptr : it->second;
}

// Compares addresses, so only a cell now on screen has a path; one waiting in the pool gives
// nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
  ensureLoaded();
  for (const auto& [path, shown] : visible_) {
    if (shown.get() == &cell) return path;
  }
  return std::nullopt;
}

// Finds rows by geometry alone, so a row scrolled out of view is found too. Points on section
// headers, footers or the table's own header and footer belong to no row. The lookup ignores
// floating headers and answers with the row beneath.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
  ensureLoaded();
  if (point.x < 0 || point.x >= bounds().width()) return std::nullopt;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const SectionGeometry& g = sections_[s];
    if (point.y < g.rowsTop() || point.y >= g.footerTop()) continue;
    auto after = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), point.y);
    // Rows of height 0 share their top with the next row. upper_bound passes all equal tops, so
    // stepping back gives the last of them, the one that can have a height. With heights 44, 0 and
    // 44, a point at y 44 gives row 2.
    const size_t r = static_cast<size_t>(after - g.rowTops.begin()) - 1;
    if (point.y < g.rowTops[r] + g.rowHeights[r]) {
      return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    }
  }
  return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
  ensureLoaded();
  if (!isValid(indexPath)) return Rect{};
  const SectionGeometry& g = sections_[indexPath.section];
  return Rect::make(0, g.rowTops[indexPath.row], bounds().width(), g.rowHeights[indexPath.row]);
}

Rect TableView::rectForSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return Rect{};
  const SectionGeometry& g = sections_[section];
  return Rect::make(0, g.top, bounds().width(), g.bottom() - g.top);
}

Rect TableView::rectForHeaderInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return Rect{};
  const SectionGeometry& g = sections_[section];
  return Rect::make(0, g.top, bounds().width(), g.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return Rect{};
  const SectionGeometry& g = sections_[section];
  return Rect::make(0, g.footerTop(), bounds().width(), g.footerHeight);
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
  ensureLoaded();
  auto it = headerViews_.find(section);
  return it == headerViews_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
  ensureLoaded();
  auto it = footerViews_.find(section);
  return it == footerViews_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
  ensureLoaded();
  if (!isValid(indexPath)) return;
  const Rect row = rectForRowAtIndexPath(indexPath);
  if (position == TableViewScrollPosition::None) {
    scrollRectToVisible(row, animated);
    return;
  }
  const EdgeInsets inset = contentInset();
  const double visibleHeight = bounds().height() - inset.top - inset.bottom;
  // Offsets are counted so that the insets stay clear. For a row from 500 to 540 in a view 400
  // high with insets of 60 and 40, 300 remain visible: Top gives 440, Middle 520 - 60 - 150 = 310
  // and Bottom 540 - 60 - 300 = 180.
  double y = row.minY() - inset.top;
  if (position == TableViewScrollPosition::Middle) {
    y = row.midY() - inset.top - visibleHeight / 2;
  } else if (position == TableViewScrollPosition::Bottom) {
    y = row.maxY() - inset.top - visibleHeight;
  }
  // Rows near either end cannot reach the wanted position, so the offset stops at the scrolling
  // limits.
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset(Point{contentOffset().x, y}, animated);
}

// ---- Fixed views and separators ----

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // Another header height shifts every row, so the geometry is rebuilt in full, which also clears
  // the selection. A table still waiting to load picks the view up then.
  if (!needsReload_) reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (!needsReload_) reloadData();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (!backgroundView_) return;
  backgroundView_->setFrame(bounds());
  // Index 0 puts it behind everything else; placeCell() counts on this when it inserts cells at
  // index 1.
  insertSubview(backgroundView_, 0);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  configureSeparators();
}

void TableView::setSeparatorColor(const Color& color) {
  separatorColor_ = color;
  configureSeparators();
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
  separatorInset_ = inset;
  configureSeparators();
}

// Reaches only the cells on screen. Those in the pool get the current settings from placeCell()
// when they are shown again.
void TableView::configureSeparators() {
  for (const auto& [path, cell] : visible_) configureSeparator(*cell);
}

void TableView::configureSeparator(TableViewCell& cell) const {
  cell.setSeparator(separatorStyle_ != TableViewCellSeparatorStyle::None, separatorColor_,
                    separatorInset_);
}

// ---- Updates ----

void TableView::beginUpdates() {
  // Calls nest, and only the outermost one starts an empty batch; an inner one must not throw away
  // changes already collected.
  if (updateDepth_++ == 0) pending_ = PendingUpdate{};
}

bool TableView::endUpdates() {
  if (updateDepth_ == 0) {
    lastUpdateError_ = "endUpdates without beginUpdates";
    fmt::print(stderr, "TableView: {}\n", lastUpdateError_);
    return false;
  }
  // For an inner call true means only that the changes are still queued. Whether they fit the data
  // is known at the outermost endUpdates().
  if (--updateDepth_ > 0) return true;
  // The batch is taken out of pending_ before it is applied, so an update begun from a callback
  // cannot alter the one being read.
  return applyUpdate(std::exchange(pending_, PendingUpdate{}));
}

// Single and batched changes share this path. Outside a batch it opens one of its own and applies
// it at once; inside one it only collects and returns true, without checking the paths.
bool TableView::update(PendingUpdate change) {
  const bool atOnce = updateDepth_ == 0;
  if (atOnce) beginUpdates();
  auto append = [](auto& into, const auto& from) {
    into.insert(into.end(), from.begin(), from.end());
  };
  append(pending_.insertedRows, change.insertedRows);
  append(pending_.deletedRows, change.deletedRows);
  append(pending_.reloadedRows, change.reloadedRows);
  pending_.insertedSections.insert(change.insertedSections.begin(), change.insertedSections.end());
  pending_.deletedSections.insert(change.deletedSections.begin(), change.deletedSections.end());
  pending_.reloadedSections.insert(change.reloadedSections.begin(), change.reloadedSections.end());
  // A batch has one animation, that of the change added last.
  pending_.animation = change.animation;
  return atOnce ? endUpdates() : true;
}

bool TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
  PendingUpdate change;
  change.insertedRows = indexPaths;
  change.animation = animation;
  return update(std::move(change));
}

bool TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
  PendingUpdate change;
  change.deletedRows = indexPaths;
  change.animation = animation;
  return update(std::move(change));
}

bool TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
  PendingUpdate change;
  change.reloadedRows = indexPaths;
  change.animation = animation;
  return update(std::move(change));
}

bool TableView::insertSections(const std::set<int>& sections, TableViewRowAnimation animation) {
  PendingUpdate change;
  change.insertedSections = sections;
  change.animation = animation;
  return update(std::move(change));
}

bool TableView::deleteSections(const std::set<int>& sections, TableViewRowAnimation animation) {
  PendingUpdate change;
  change.deletedSections = sections;
  change.animation = animation;
  return update(std::move(change));
}

bool TableView::reloadSections(const std::set<int>& sections, TableViewRowAnimation animation) {
  PendingUpdate change;
  change.reloadedSections = sections;
  change.animation = animation;
  return update(std::move(change));
}

// Brings the table back in step with the source by loading it anew, at the cost of the selection.
// The message stays in lastUpdateError_ until a later update succeeds or replaces it.
bool TableView::refuseUpdate(const std::string& error) {
  lastUpdateError_ = error;
  fmt::print(stderr, "TableView: invalid update, reloading all data: {}\n", error);
  reloadData();
  return false;
}

// Works out where each old section and row ends up, with nullopt for those that must lose their
// cells. Deleted and reloaded indexes use the numbering before the update, inserted ones the
// numbering after it. Only reads the table, so on a mismatch it can fill *error and return with
// nothing half changed.
std::optional<TableView::UpdateMap> TableView::mapUpdate(const PendingUpdate& u,
                                                         const std::vector<int>& counts,
                                                         std::string* error) const {
  const int oldSections = static_cast<int>(sections_.size());
  const int newSections = static_cast<int>(counts.size());
  auto fail = [&](std::string message) -> std::optional<UpdateMap> {
    *error = std::move(message);
    return std::nullopt;
  };
  for (int s : u.deletedSections) {
    if (s < 0 || s >= oldSections) return fail(fmt::format("deleted section {} does not exist", s));
  }
  for (int s : u.reloadedSections) {
    if (s < 0 || s >= oldSections) {
      return fail(fmt::format("reloaded section {} does not exist", s));
    }
  }
  for (int s : u.insertedSections) {
    if (s < 0 || s >= newSections) {
      return fail(fmt::format("inserted section {} is beyond the {} sections after the update", s,
                              newSections));
    }
  }
  // Reloads do not enter the sum, since a reloaded section exists both before and after.
  const int expectedSections = oldSections - static_cast<int>(u.deletedSections.size()) +
                               static_cast<int>(u.insertedSections.size());
  if (newSections != expectedSections) {
    return fail(fmt::format(
        "the data source has {} sections after the update; {} before, {} deleted and {} inserted "
        "make {}",
        newSections, oldSections, u.deletedSections.size(), u.insertedSections.size(),
        expectedSections));
  }

  UpdateMap map;
  map.sections.assign(oldSections, std::nullopt);
  // For each new section the old one it came from, or -1 if it was inserted.
  std::vector<int> oldOfNew(newSections, -1);
  {
    // Old sections that survive keep their order and fill the new places not taken by insertions.
    // With three sections, 0 deleted and 2 inserted, old 1 becomes new 0, old 2 becomes new 1, and
    // new 2 has no origin.
    int next = 0;
    for (int n = 0; n < newSections; ++n) {
      if (u.insertedSections.count(n)) continue;
      while (u.deletedSections.count(next)) ++next;
      oldOfNew[n] = next;
      // A reloaded section takes up its new place but gets no mapping, so its old cells are
      // retired and fresh ones requested.
      if (!u.reloadedSections.count(next)) map.sections[next] = n;
      ++next;
    }
  }

  // Sets, so a row named twice in one batch counts once in the sums below.
  std::vector<std::set<int>> deleted(oldSections), reloaded(oldSections), inserted(newSections);
  for (const IndexPath& p : u.deletedRows) {
    if (p.section < 0 || p.section >= oldSections || p.row < 0 ||
        p.row >= static_cast<int>(sections_[p.section].rowTops.size())) {
      return fail(fmt::format("deleted row {} of section {} does not exist", p.row, p.section));
    }
    deleted[p.section].insert(p.row);
  }
  for (const IndexPath& p : u.reloadedRows) {
    if (p.section < 0 || p.section >= oldSections || p.row < 0 ||
        p.row >= static_cast<int>(sections_[p.section].rowTops.size())) {
      return fail(fmt::format("reloaded row {} of section {} does not exist", p.row, p.section));
    }
    reloaded[p.section].insert(p.row);
  }
  for (const IndexPath& p : u.insertedRows) {
    if (p.section < 0 || p.section >= newSections || p.row < 0 || p.row >= counts[p.section]) {
      return fail(fmt::format("inserted row {} of section {} is beyond the rows after the update",
                              p.row, p.section));
    }
    inserted[p.section].insert(p.row);
  }

  map.rows.resize(oldSections);
  for (int s = 0; s < oldSections; ++s) {
    map.rows[s].assign(sections_[s].rowTops.size(), std::nullopt);
  }
  for (int n = 0; n < newSections; ++n) {
    const int s = oldOfNew[n];
    // Their rows are all fetched anew, so the row count may be anything and needs no check.
    if (s < 0 || !map.sections[s]) continue;  // an inserted or reloaded section
    const int oldRows = static_cast<int>(sections_[s].rowTops.size());
    const int expected =
        oldRows - static_cast<int>(deleted[s].size()) + static_cast<int>(inserted[n].size());
    if (counts[n] != expected) {
      return fail(fmt::format(
          "section {} has {} rows after the update; {} before, {} deleted and {} inserted make {}",
          n, counts[n], oldRows, deleted[s].size(), inserted[n].size(), expected));
    }
    // The same walk as for sections. With four rows, row 1 deleted and row 0 inserted, old 0 moves
    // to 1, old 2 stays at 2 and old 3 at 3. The count check above ensures that each surviving row
    // finds a place.
    int newRow = 0;
    for (int r = 0; r < oldRows; ++r) {
      if (deleted[s].count(r)) continue;
      while (inserted[n].count(newRow)) ++newRow;
      if (!reloaded[s].count(r)) map.rows[s][r] = newRow;
      ++newRow;
    }
  }
  return map;
}

// Expects the data source to hold the new data already. Once the changes are found to add up,
// cells of surviving rows are moved to their new paths, the geometry is rebuilt, and tile() places
// the moved cells and requests the missing ones. The animation is recorded, but the rows move
// without one.
bool TableView::applyUpdate(const PendingUpdate& update) {
  const auto self = weak_from_this().lock();
  lastRowAnimation_ = update.animation;
  // A table that never loaded has nothing to compare against: it simply loads.
  if (needsReload_) {
    lastUpdateError_.clear();
    reloadData();
    return true;
  }
  const std::vector<int> counts = fetchCounts();
  std::string error;
  const std::optional<UpdateMap> map = mapUpdate(update, counts, &error);
  if (!map) return refuseUpdate(error);
  lastUpdateError_.clear();

  // Gives the new path of an old row, or nullopt if the row or its section was deleted or
  // reloaded.
  auto moved = [&](const IndexPath& p) -> std::optional<IndexPath> {
    if (!map->sections[p.section]) return std::nullopt;
    const std::optional<int> row = map->rows[p.section][p.row];
    if (!row) return std::nullopt;
    return IndexPath{*map->sections[p.section], *row};
  };

  auto old = std::move(visible_);
  visible_.clear();
  std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> gone;
  for (const auto& [path, cell] : old) {
    if (auto to = moved(path)) {
      visible_[*to] = cell;
    } else {
      gone.emplace_back(path, cell);
    }
  }
  // The selection follows its row to the new path. It is lost, without a callback, when the row or
  // its section was deleted or reloaded.
  if (selected_) selected_ = moved(*selected_);
  removeSectionViews();
  loading_ = true;
  layOut(counts);
  loading_ = false;
  // Done before tiling, so that incoming rows can reuse these cells. The delegate gets the paths
  // from before the update.
  for (const auto& [path, cell] : gone) retireCell(path, cell);
  tile();
  return true;
}

// ---- Selection ----

bool TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
  ensureLoaded();
  if (!indexPath) {
    if (selected_) deselectRowAtIndexPath(*selected_, animated);
    return true;
  }
  if (!isValid(*indexPath)) return false;
  // Selection by program: only the cells' look changes, and the delegate's will and did callbacks
  // are not called. The old cell may be off screen, in which case there is nothing to redraw.
  if (selected_ && *selected_ != *indexPath) {
    if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false, animated);
  }
  selected_ = *indexPath;
  if (auto cell = cellForRowAtIndexPath(*indexPath)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) {
    scrollToRowAtIndexPath(*indexPath, position, animated);
  }
  return true;
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
  ensureLoaded();
  if (selected_ != indexPath) return;
  selected_.reset();
  if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
}

bool TableView::selectionAllowed() const {
  return editing_ ? allowsSelectionDuringEditing_ : allowsSelection_;
}

// Selection by the user, with the delegate involved: it may refuse the row or name another one.
// The table and the delegate are both held strongly, because any of these callbacks may release
// them.
void TableView::userSelectRow(const IndexPath& tapped) {
  const auto self = weak_from_this().lock();
  const auto d = delegate();
  const std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, tapped) : tapped;
  // The row may be one the delegate chose, so it is checked before it is used as an index.
  if (!target || !isValid(*target)) return;
  if (selected_ && *selected_ != *target) {
    const IndexPath previous = *selected_;
    const std::optional<IndexPath> leaving =
        d ? d->willDeselectRowAtIndexPath(*this, previous) : previous;
    // Compared with selected_ again, because the callback just made may have changed the
    // selection.
    if (leaving && selected_ == *leaving) {
      selected_.reset();
      if (auto cell = cellForRowAtIndexPath(*leaving)) cell->setSelected(false, false);
      if (d) d->didDeselectRowAtIndexPath(*this, *leaving);
    }
  }
  selected_ = *target;
  if (auto cell = cellForRowAtIndexPath(*target)) cell->setSelected(true, false);
  if (d) d->didSelectRowAtIndexPath(*this, *target);
}

void TableView::cellTouchBegan(TableViewCell& cell) {
  // A cell that is not on screen in this table has no path and is not highlighted.
  if (!selectionAllowed() || !indexPathForCell(cell)) return;
  cell.setHighlighted(true, false);
}

void TableView::cellTouchEnded(TableViewCell& cell) {
  // The highlight goes first, even if selection was switched off after the touch began, so a cell
  // cannot stay lit.
  cell.setHighlighted(false, false);
  if (!selectionAllowed()) return;
  if (const std::optional<IndexPath> path = indexPathForCell(cell)) userSelectRow(*path);
}

void TableView::cellTouchCancelled(TableViewCell& cell) {
  cell.setHighlighted(false, false);
}

// Plays a tap through the cell's own touch handlers, so highlighting and selection take the usual
// way. Only rows on screen have a cell to touch. True means that the touch was delivered, not that
// the row was selected.
bool TableView::tapRowAtIndexPath(const IndexPath& indexPath) {
  // An owning copy, since the delegate may reload the table during the tap and the cell is still
  // used afterwards.
  const std::shared_ptr<TableViewCell> cell = cellForRowAtIndexPath(indexPath);
  if (!cell) return false;
  // A real touch at the cell's middle, for cells that read where they were touched.
  const double now = Clock::now().secondsSince1970;
  const Point middle = cell->convertPoint(cell->bounds().center(), nullptr);
  auto touch = std::make_shared<Touch>(cell->window(), cell, middle, now, 1);
  const TouchSet touches{touch};
  cell->touchesBegan(touches, Event(now, touches));
  touch->update(middle, TouchPhase::Ended, now);
  cell->touchesEnded(touches, Event(now, touches));
  return true;
}

// ---- Editing ----

void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  // Rows that come into view later take the mode from editing_ in placeCell().
  for (const auto& [path, cell] : visible_) cell->setEditing(editing, animated);
}

// Asks the source whether the row can be edited, then the delegate for the style, and hands the
// change to the source. The table's own rows are not touched here: the source has to change its
// data and report that through the update methods or a reload.
bool TableView::commitEditingStyleForRowAtIndexPath(const IndexPath& indexPath) {
  ensureLoaded();
  const auto source = dataSource();
  if (!source || !isValid(indexPath)) return false;
  if (!source->canEditRowAtIndexPath(*this, indexPath)) return false;
  const auto d = delegate();
  // Without a delegate, an editable row is taken to be one that can be deleted.
  const TableViewCellEditingStyle style =
      d ? d->editingStyleForRowAtIndexPath(*this, indexPath) : TableViewCellEditingStyle::Delete;
  if (style == TableViewCellEditingStyle::None) return false;
  source->commitEditingStyle(*this, style, indexPath);
  return true;
}

}  // namespace platform::ui
