// The result panel that slides open under the ring of the memory-boost screen (and on the
// storage result page): the figures in columns over a background with a share line below them
// (an icon, a text and a light streak sweeping across), or the no-need message; and under either,
// what the user has not tried yet: the storage clean, the quick boost, both, or, once both have
// been used, a random tip. 320 points wide; the owner sets its height as it opens and closes it.
//
// The streak's animation completions hold the panel weakly: a panel its owner throws away stops
// sweeping, and so do the suggestion buttons it owns.
//
// Create with ShareCompleteView::create. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class BigButtonView;
class CleanFinishedButton;

class ShareCompleteView : public platform::ui::View {
 public:
  // The keys of one column of the figures array; every value is a string.
  static constexpr char kKeyTitle[] = "key_title";
  static constexpr char kKeyNumber[] = "key_number";
  static constexpr char kKeyUnit[] = "key_unit";
  static constexpr char kKeyImage[] = "key_image";  // optional: an icon before the figure
  static constexpr int kShareButtonTag = 123;
  // One sweep of the share line's streak.
  static constexpr double kFlashSeconds = 1.2;
  // How long touches are ignored after the quick-boost suggestion, while the guide comes in.
  static constexpr double kGuideIgnoreSeconds = 0.5;
  // The notifications the panel posts (object null).
  static constexpr char kShareNotification[] = "shareClearMemory";
  static constexpr char kGuideNotification[] = "knotification_memory_jumptoboostnowguide";

  // Where addTipView draws its number from; empty restores the system's random numbers. For
  // tests and the gallery. Main thread.
  using RandomSource = std::function<uint32_t()>;
  static void setRandomSource(RandomSource source);

  // The panel with its content and no-need views built, both hidden.
  static std::shared_ptr<ShareCompleteView> create(const platform::ui::Rect& frame);
  // The bottom of the suggestion buttons' row, in the panel's coordinates.
  static double suggestionRowBottom();

 private:
  struct Token {};

 public:
  ShareCompleteView(Token, const platform::ui::Rect& frame);

  const std::shared_ptr<platform::ui::View>& contentView() const { return contentView_; }
  const std::shared_ptr<platform::ui::View>& noNeedView() const { return noNeedView_; }
  const std::shared_ptr<platform::ui::ImageView>& bgView() const { return bgView_; }
  const std::shared_ptr<platform::ui::View>& flashHolder() const { return flashHolder_; }
  const std::shared_ptr<platform::ui::ImageView>& flashImageView() const { return flashImageView_; }
  const std::shared_ptr<platform::ui::Button>& shareButton() const { return shareButton_; }
  const std::shared_ptr<BigButtonView>& noNeedButton() const { return noNeedButton_; }
  // What showButton added: the suggestion buttons (none, one or two) and the tip.
  const std::shared_ptr<BigButtonView>& bigButton() const { return bigButton_; }
  const std::shared_ptr<CleanFinishedButton>& storageButton() const { return storageButton_; }
  const std::shared_ptr<CleanFinishedButton>& quickBoostButton() const { return quickBoostButton_; }
  const std::shared_ptr<platform::ui::Label>& tipLabel() const { return tipLabel_; }

  // YES on the memory-boost screen: a green panel whose share button posts "shareClearMemory";
  // NO on the storage result: a blue panel whose share button only calls the owner's target.
  bool isMemoryClean() const { return isMemoryClean_; }
  void setIsMemoryClean(bool memory) { isMemoryClean_ = memory; }
  bool isEndFlash() const { return isEndFlash_; }

  // Lays the figures out in equal columns over the background, each its caption over its figure
  // and unit, centred together (with the entry's icon before them when it names one), measured
  // in their fonts. Nothing for an empty array; entries that are not dictionaries, and values
  // that are not strings, read as empty.
  void configViewWithArrayData(const platform::Value::Array& data);
  // The figures (or the no-need message) shown, the other hidden, the panel in its colour.
  void showContentView();
  void showNoNeedClearView();
  // Adds what the user has not tried yet, by the user defaults "Tidora_StorageClean" (a boolean;
  // a storage clean was done) and "boostnow.lastrundate" (a date; the quick boost ran); a value
  // of another type reads as absent. Called once, as the panel opens.
  void showButton();
  // A random one of the three memory tips under the figures.
  void addTipView();
  // Adds `action` for touch-up-inside to the share button; `target` names it for removal.
  void setTarget(const void* target, platform::ui::Control::Action action);
  // The share line's streak: sweeps every 1.2 s until stopFlash, which lets the sweep under way
  // finish before the streak and its holder go.
  void startFlash();
  void stopFlash() { isEndFlash_ = true; }
  void flashing();
  // The pressed look of the figures' background: 0.4, or back to 1.
  void selectAlpha();
  void resetAlpha();
  // The share button's tap: posts "shareClearMemory" on the memory screen.
  void shareClearMemory();
  // The suggestions' taps.
  void jumpToStorageClean();
  void jumpToQuickBoost();

 private:
  void configContentView();
  void configNoNeedView();
  void applyBackgroundColor();
  std::weak_ptr<ShareCompleteView> weakSelf();
  // A white centred label of `frame`, `text` and `font`, added to `superview`.
  std::shared_ptr<platform::ui::Label> configLableWithFrame(const platform::ui::Rect& frame,
                                                            const std::string& text,
                                                            platform::ui::View& superview,
                                                            const platform::ui::Font& font);

  std::shared_ptr<platform::ui::View> contentView_;
  std::shared_ptr<platform::ui::View> noNeedView_;
  std::shared_ptr<platform::ui::ImageView> bgView_;
  std::shared_ptr<platform::ui::View> flashHolder_;
  std::shared_ptr<platform::ui::ImageView> flashImageView_;
  std::shared_ptr<platform::ui::Button> shareButton_;
  std::shared_ptr<BigButtonView> noNeedButton_;
  std::shared_ptr<BigButtonView> bigButton_;
  std::shared_ptr<CleanFinishedButton> storageButton_;
  std::shared_ptr<CleanFinishedButton> quickBoostButton_;
  std::shared_ptr<platform::ui::Label> tipLabel_;
  bool isMemoryClean_ = false;
  bool isEndFlash_ = false;
};

}  // namespace tidora
