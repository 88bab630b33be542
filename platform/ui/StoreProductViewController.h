// The system's store product sheet: a screen, presented modally by the app, that shows one item of
// the store (by its numeric identifier) so the user can get it without leaving the app. The app
// makes one, asks it to load the item and presents it once the load succeeded; the user closes
// it, and its delegate hears that the sheet has finished (dismissing it is the app's business).
//
// This machine has no store: the sheet is absent (isAvailable() false, create() answers null)
// until a store answerer is installed. The answerer says, for each item identifier, whether it
// loads; a test or the command line installs one, and the load's answer then arrives on a later
// turn of the main loop, never inside the load call.
//
// Identities made by create(). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class Label;
class NavigationBar;
class StoreProductViewController;

class StoreProductViewControllerDelegate {
 public:
  virtual ~StoreProductViewControllerDelegate() = default;
  // The user closed the sheet; called once per sheet, on the main thread.
  virtual void productViewControllerDidFinish(StoreProductViewController& controller) = 0;
};

class StoreProductViewController : public ViewController {
 public:
  // The load parameter naming the item: its decimal identifier, an integer value.
  static constexpr char kParameterITunesItemIdentifier[] = "id";
  // The error domain of failed loads, and its codes.
  static constexpr char kErrorDomain[] = "StoreProductErrorDomain";
  static constexpr int64_t kErrorUnknownItem = 1;  // the store has no such item
  static constexpr int64_t kErrorNoItem = 2;       // the parameters name no item
  static constexpr int64_t kErrorNoStore = 3;      // the store went away before the answer
  // The title of the sheet's bar and of its closing button.
  static constexpr char kTitle[] = "Store";
  static constexpr char kCancelButtonTitle[] = "Cancel";

  // Whether the item with this identifier loads; installed by tests and the command line.
  using Answerer = std::function<bool(int64_t itemIdentifier)>;
  // Installs `answerer` for the whole process (empty: no store, the sheet is absent) and answers
  // the one it replaces.
  static Answerer setAnswerer(Answerer answerer);
  // Whether the platform offers the sheet: a store answerer is installed.
  static bool isAvailable();

  // A new sheet; null when the sheet is absent.
  static std::shared_ptr<StoreProductViewController> create();
  ~StoreProductViewController() override;

  // The delegate is not retained.
  void setDelegate(std::weak_ptr<StoreProductViewControllerDelegate> delegate);

  // Asks the store for the item `parameters` name under kParameterITunesItemIdentifier (an
  // integer value; a text reads as the phone read integers). `completion` runs once, on a later
  // turn of the main loop: (true, nullopt) when the item loaded, else (false, the error). The
  // sheet stays alive until then. An empty completion is allowed; a second load replaces the
  // item the first one would show.
  void loadProductWithParameters(const Value::Dictionary& parameters,
                                 std::function<void(bool result, std::optional<Error> error)>
                                     completion);
  // The item of the last load that succeeded; nullopt before one.
  std::optional<int64_t> loadedItemIdentifier() const { return loadedItem_; }

  // The user closes the sheet (its Cancel button): the delegate hears it. True the first time;
  // false, with nothing told, for a sheet already finished or not on screen.
  bool finish();
  bool isFinished() const { return finished_; }

  // The parts of the screen, made with the view (null before it is loaded).
  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  const std::shared_ptr<Label>& itemLabel() const { return itemLabel_; }

  void loadView() override;

 protected:
  StoreProductViewController();

 private:
  std::string itemText() const;

  std::weak_ptr<StoreProductViewControllerDelegate> delegate_;
  std::optional<int64_t> loadedItem_;
  uint64_t loads_ = 0;
  bool finished_ = false;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Label> itemLabel_;
};

}  // namespace platform::ui
