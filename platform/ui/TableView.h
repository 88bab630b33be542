// A vertically scrolling list of rows grouped into sections, fed by a data source and steered by
// a delegate, the way every list and settings screen of the app is built.
//
// Only the rows in view have cells: the table asks the data source for a cell when a row comes
// into view and, when a row leaves it, takes the cell out and keeps it in a reuse pool by its
// reuse identifier (cells without one are dropped), where dequeueReusableCellWithIdentifier finds
// it again. Heights come from the delegate (or rowHeight and the section heights) for every row
// whenever the table (re)loads.
//
// Order of the data source and delegate calls on a load (reloadData, the first layout or query,
// and after an update): numberOfSectionsInTableView, numberOfRowsInSection for every section;
// then per section heightForHeaderInSection, titleForHeaderInSection, heightForFooterInSection,
// titleForFooterInSection and heightForRowAtIndexPath for each of its rows; then for each row
// coming into view, in index-path order, cellForRowAtIndexPath followed by willDisplayCell; then
// viewForHeaderInSection and viewForFooterInSection for the section headers and footers in view.
// Scrolling asks only for the rows (and section views) that come into view, after the cells of
// the rows that left it went to the pool (didEndDisplayingCell).
//
// Updates: insertRowsAtIndexPaths, deleteRowsAtIndexPaths, insertSections, deleteSections and
// the reloads apply at once, or together at the outermost endUpdates when bracketed by
// beginUpdates. As on the phone, deletions and reloads name rows by their old index paths and
// insertions by their new ones, whatever the order of the calls. After an update the table
// checks the data source's new counts against the old counts and the changes; the original
// platform raised an exception on a mismatch, this table instead reports it (the call answers
// false, lastUpdateError() says why, and a line goes to stderr) and reloads everything from the
// data source, so the screen ends up showing the data source's truth. The row animation kind is
// accepted for every change; the end state is applied at once.
//
// Main thread only. A table is an identity held by std::shared_ptr, like every view. The data
// source and delegate are held weakly.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {

class TableView;

// A row's address: its section, then its row within the section.
struct IndexPath {
  int section = 0;
  int row = 0;

  static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain, Grouped };

// Accepted for every change and kept for the screens that read it back; the end state is
// applied at once.
enum class TableViewRowAnimation {
  Fade,
  Right,
  Left,
  Top,
  Bottom,
  None,
  Middle,
  Automatic = 100,
};

enum class TableViewScrollPosition { None, Top, Middle, Bottom };

enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

// Where the rows and their texts come from. Held weakly by the table.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;

  // 1 unless overridden. Negative counts read as 0.
  virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
  virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
  // The cell to show for the row: a dequeued one or a new one. Null is a fault of the data
  // source; the table logs it and leaves the row empty.
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                               const IndexPath& indexPath) = 0;
  // A section with a title gets a header (footer) of the table's section height.
  virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, int section) {
    return std::nullopt;
  }
  virtual std::optional<std::string> titleForFooterInSection(TableView& tableView, int section) {
    return std::nullopt;
  }
  // Whether the row takes part in editing; true unless overridden.
  virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return true;
  }
  // The user confirmed the row's editing control (delete or insert); the data source changes
  // its data and tells the table (deleteRowsAtIndexPaths...).
  virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                  const IndexPath& indexPath) {}
};

// The screen's say over sizes, section views, display and selection. Held weakly by the table;
// it is also the table's scroll view delegate. Every method is optional.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // nullopt: the table's rowHeight / the section heights (see TableView). Negative or
  // non-finite heights read as 0.
  virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView,
                                                        const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual std::optional<double> heightForHeaderInSection(TableView& tableView, int section) {
    return std::nullopt;
  }
  virtual std::optional<double> heightForFooterInSection(TableView& tableView, int section) {
    return std::nullopt;
  }
  // The view shown as the section's header (footer), sized to the header's rectangle. Asked
  // only for a header with a height above 0; null shows the title, if any.
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section) {
    return nullptr;
  }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, int section) {
    return nullptr;
  }
  virtual void willDisplayCell(TableView& tableView, TableViewCell& cell,
                               const IndexPath& indexPath) {}
  virtual void didEndDisplayingCell(TableView& tableView, TableViewCell& cell,
                                    const IndexPath& indexPath) {}
  // The row to select instead of the tapped one; nullopt prevents the selection.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView,
                                                            const IndexPath& indexPath) {
    return indexPath;
  }
  // The row to deselect when the user selects another; nullopt keeps it selected.
  virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tableView,
                                                              const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  // The editing control a row shows in editing mode; Delete unless overridden.
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView,
                                                                  const IndexPath& indexPath) {
    return TableViewCellEditingStyle::Delete;
  }
};

class TableView : public ScrollView {
 public:
  static constexpr double kDefaultRowHeight = 44;
  static constexpr double kDefaultSectionHeaderHeight = 22;
  static constexpr double kDefaultSectionFooterHeight = 22;
  // The gap a grouped table leaves above and below a section that has no header (footer).
  static constexpr double kGroupedSectionGap = 10;

  explicit TableView(const Rect& frame = Rect{}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }

  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  // The data loads at the next layout, query or reloadData.
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
  // Also the scroll view delegate. Takes effect at the next load for heights.
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  // Used when the delegate gives no height. Take effect at the next load.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; }
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }

  // ---- Data ----

  // Drops every cell in view into the reuse pool, clears the selection (without telling the
  // delegate), asks the data source and delegate for everything again (see the top of this
  // file) and shows the rows in view.
  void reloadData();
  // The counts of the last load.
  int numberOfSections();
  // 0 for a section out of range.
  int numberOfRowsInSection(int section);

  // A cell from the reuse pool with that identifier, after its prepareForReuse; null when the
  // pool has none. The caller owns the cell until it hands it back from cellForRowAtIndexPath.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // How many cells wait in the pool under that identifier (diagnostics and tests).
  size_t reusableCellCount(const std::string& identifier) const;

  // ---- Cells and geometry (content coordinates) ----

  // The cells in view, in index-path order, and their rows.
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  // The cell showing the row, or null when the row is not in view (the data source is not
  // asked).
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
  // The row a cell in view shows; nullopt for any other cell.
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
  // The row under a point of the content; nullopt over headers, footers and empty space.
  std::optional<IndexPath> indexPathForRowAtPoint(Point point);
  // Empty rectangles for rows and sections out of range.
  Rect rectForRowAtIndexPath(const IndexPath& indexPath);
  Rect rectForSection(int section);
  Rect rectForHeaderInSection(int section);
  Rect rectForFooterInSection(int section);
  // The header (footer) view in view for the section, or null.
  std::shared_ptr<View> headerViewForSection(int section);
  std::shared_ptr<View> footerViewForSection(int section);

  // Scrolls so that the row shows at the position (None: just enough to show it). Nothing for
  // a row out of range.
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                              bool animated);

  // Views above the first section and below the last, the table's width wide and their own
  // height high. Retained.
  const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  // Fills the table behind everything and stays put while the content scrolls. Retained.
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);

  // The line under each row: style (SingleLine by default), colour and its inset from the
  // row's left and right edges (15 points on the left by default).
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style);
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& color);
  const EdgeInsets& separatorInset() const { return separatorInset_; }
  void setSeparatorInset(const EdgeInsets& inset);

  // ---- Updates ----

  // Brackets changes so that they apply together at the outermost endUpdates. endUpdates
  // answers false when the data source's counts do not agree with the changes (the table has
  // then reloaded everything; see lastUpdateError) or when no beginUpdates is open.
  void beginUpdates();
  bool endUpdates();
  // Each answers the outcome of the update when it applies at once (outside beginUpdates), and
  // true inside it.
  bool insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation);
  bool deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation);
  bool reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation);
  bool insertSections(const std::set<int>& sections, TableViewRowAnimation animation);
  bool deleteSections(const std::set<int>& sections, TableViewRowAnimation animation);
  bool reloadSections(const std::set<int>& sections, TableViewRowAnimation animation);
  // Why the last update was refused; "" after an update that applied.
  const std::string& lastUpdateError() const { return lastUpdateError_; }
  // The animation kind of the last change applied.
  TableViewRowAnimation lastRowAnimation() const { return lastRowAnimation_; }

  // ---- Selection ----

  // Off: taps select nothing. On by default.
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  // Off by default: in editing mode taps select nothing.
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
  // Selects the row (deselecting any other) and scrolls it to the position; nullopt deselects.
  // The delegate is not told, as on the phone. False, and nothing changes, for a row out of
  // range.
  bool selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                            TableViewScrollPosition position);
  // Deselects the row if it is the selected one; the delegate is not told.
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

  // ---- Editing ----

  bool isEditing() const { return editing_; }
  // Puts the cells in view (and those that come into view later) in or out of editing mode.
  void setEditing(bool editing, bool animated);
  // Driver: the user confirms the row's editing control (swiping to delete outside editing
  // mode). The data source hears commitEditingStyle with the delegate's editing style. False,
  // and nothing happens, for a row out of range, one the data source cannot edit, or a style of
  // None.
  bool commitEditingStyleForRowAtIndexPath(const IndexPath& indexPath);

  // ---- Driver ----

  // A finger taps the row: its cell hears touchesBegan then touchesEnded, as from the screen
  // (a cell that handles its own touches keeps them from the table), and the table selects the
  // row through the delegate: willSelectRowAtIndexPath, then for a different row already
  // selected willDeselectRowAtIndexPath and didDeselectRowAtIndexPath, then
  // didSelectRowAtIndexPath. False when the row has no cell in view.
  bool tapRowAtIndexPath(const IndexPath& indexPath);

  void layoutSubviews() override;

 protected:
  void contentOffsetDidChange() override;
  void boundsSizeDidChange(Size oldSize) override;

 private:
  friend class TableViewCell;

  struct SectionGeometry {
    double top = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    std::optional<std::string> headerTitle;
    std::optional<std::string> footerTitle;

    double rowsTop() const { return top + headerHeight; }
    double footerTop() const {
      return rowTops.empty() ? rowsTop() : rowTops.back() + rowHeights.back();
    }
    double bottom() const { return footerTop() + footerHeight; }
  };

  struct PendingUpdate {
    std::vector<IndexPath> insertedRows;
    std::vector<IndexPath> deletedRows;
    std::vector<IndexPath> reloadedRows;
    std::set<int> insertedSections;
    std::set<int> deletedSections;
    std::set<int> reloadedSections;
    TableViewRowAnimation animation = TableViewRowAnimation::None;
  };

  // Where each old row and section went in an update; nullopt for deleted or reloaded ones.
  struct UpdateMap {
    std::vector<std::optional<int>> sections;
    std::vector<std::vector<std::optional<int>>> rows;  // by old section
  };

  void ensureLoaded();
  // Asks the data source for its counts.
  std::vector<int> fetchCounts();
  // Asks the delegate and data source for heights and titles and lays the sections out.
  void layOut(const std::vector<int>& counts);
  void layOutFixedViews();
  // Puts cells and section views on the rows and sections in view, and takes the others away.
  void tile();
  void tileSectionViews();
  void placeCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
  void retireCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
  void retireAllCells();
  void removeSectionViews();
  std::shared_ptr<View> makeSectionView(int section, bool header);
  Rect visibleRect() const;
  Rect floatingHeaderRect(int section) const;
  bool isValid(const IndexPath& indexPath) const;
  void configureSeparators();
  void configureSeparator(TableViewCell& cell) const;

  bool update(PendingUpdate change);
  bool applyUpdate(const PendingUpdate& update);
  std::optional<UpdateMap> mapUpdate(const PendingUpdate& update, const std::vector<int>& counts,
                                     std::string* error) const;
  bool refuseUpdate(const std::string& error);

  // From TableViewCell's touch handling.
  void cellTouchBegan(TableViewCell& cell);
  void cellTouchEnded(TableViewCell& cell);
  void cellTouchCancelled(TableViewCell& cell);
  bool selectionAllowed() const;
  void userSelectRow(const IndexPath& indexPath);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = kDefaultRowHeight;
  double sectionHeaderHeight_ = kDefaultSectionHeaderHeight;
  double sectionFooterHeight_ = kDefaultSectionFooterHeight;

  bool needsReload_ = true;
  bool loading_ = false;
  std::vector<SectionGeometry> sections_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
  std::map<int, std::shared_ptr<View>> headerViews_;
  std::map<int, std::shared_ptr<View>> footerViews_;

  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  std::shared_ptr<View> backgroundView_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_;
  EdgeInsets separatorInset_{0, 15, 0, 0};

  int updateDepth_ = 0;
  PendingUpdate pending_;
  std::string lastUpdateError_;
  TableViewRowAnimation lastRowAnimation_ = TableViewRowAnimation::None;

  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  std::optional<IndexPath> selected_;
  bool editing_ = false;
};

}  // namespace platform::ui
