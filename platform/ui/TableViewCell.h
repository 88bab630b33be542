// One row of a table view: a content view holding a text label, a detail label (in the styles
// that have one) and an image view, laid out by the cell's style; an accessory at the right end;
// background views for the normal and the selected look; and the selected, highlighted and
// editing states the table drives. Screens subclass it for their own rows and add their views to
// contentView().
//
// Touches on a cell go to its table, which highlights the row on touch down and selects it on
// touch up. A subclass that overrides the touch methods without calling these keeps the touches
// to itself and the table never selects the row.
//
// Main thread only. Cells are identities held by std::shared_ptr; a table retains the cells in
// view and those in its reuse pool.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class TableView;

enum class TableViewCellStyle {
  Default,   // image, then the text label; no detail label
  Value1,    // text label on the left, detail label right-aligned on the right
  Value2,    // small right-aligned text label in a left column, the detail label after it
  Subtitle,  // text label above a smaller detail label
};

enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

enum class TableViewCellAccessoryType {
  None,
  DisclosureIndicator,
  DetailDisclosureButton,
  Checkmark
};

enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
 public:
  static constexpr double kDefaultWidth = 320;
  static constexpr double kDefaultHeight = 44;
  // The margin between the cell's edges and its labels and accessory.
  static constexpr double kMargin = 15;
  // How far editing mode moves the content right, to make room for the editing control.
  static constexpr double kEditingIndent = 38;

  // A 320 x 44 cell of the style; `reuseIdentifier` names its kind for the reuse pool ("" keeps
  // it out of the pool).
  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
  // A default-style cell with no reuse identifier covering `frame`.
  explicit TableViewCell(const Rect& frame = Rect::make(0, 0, kDefaultWidth, kDefaultHeight));
  ~TableViewCell() override;

  TableViewCellStyle cellStyle() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }

  // The cell's own views; screens add theirs to contentView(). Never null, except the detail
  // label of a default-style cell.
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  // A standard accessory drawn at the right end; an accessory view takes its place when set.
  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  // Retained; placed at the right end with its own size, vertically centred.
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  // The accessory in place now: the accessory view, the standard one, or null.
  std::shared_ptr<View> currentAccessoryView() const;

  // None: selecting and highlighting change nothing the eye sees. Blue by default.
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style);

  // Fill the cell behind the content. The selected one shows while the cell is selected or
  // highlighted (unless the selection style is None); without one a plain grey (blue for the
  // Blue style) view is made on first need. Retained.
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  // Called by the table before it hands the cell out of its reuse pool. The base clears the
  // selected and highlighted states; subclasses reset their own content and call it.
  virtual void prepareForReuse();

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected(selected, false); }
  // The look changes at once; `animated` is accepted for the subclasses that read it.
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
  virtual void setHighlighted(bool highlighted, bool animated);
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing(editing, false); }
  virtual void setEditing(bool editing, bool animated);

  // Whether the separator line under the cell shows, as its table set it.
  bool showsSeparator() const;

  void layoutSubviews() override;

  // Tell the table (see the top of this file).
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 private:
  friend class TableView;

  void build();
  // The table the cell is in, or null.
  TableView* tableView() const;
  // Shows the selected background and highlights the labels when the state asks for it.
  void updateSelectionLook();
  void layOutLabels(Size content);
  std::shared_ptr<View> standardAccessory() const;
  // Set by the table when it places the cell.
  void setSeparator(bool visible, const Color& color, const EdgeInsets& inset);

  TableViewCellStyle style_ = TableViewCellStyle::Default;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  // The view drawn for accessoryType_, made when the type is set.
  std::shared_ptr<View> standardAccessory_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::shared_ptr<View> separatorView_;
  EdgeInsets separatorInset_{0, kMargin, 0, 0};
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
};

}  // namespace platform::ui
