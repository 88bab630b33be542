/*
 * Puts a modal store sheet in front of one process-wide callback that stands in for the store.
 * Without that callback no sheet can be created. A load reads the item number at once, then posts
 * a task to the main loop that consults the callback, records the item, refreshes the label and
 * reports to the caller. Loads are numbered, so an overtaken one cannot change what is displayed.
 * Closing goes through finish(), which tells the delegate but leaves the sheet presented.
 */
#include "platform/ui/StoreProductViewController.h"

#include <utility>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ComposerSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// A function-local static is built on first use, so the slot is ready however early it is called.
// It returns a reference because setAnswerer() writes through it.
StoreProductViewController::Answerer& answererSlot() {
  static StoreProductViewController::Answerer answerer;
  return answerer;
}

// The item a load names: an integer value, or a text read as the phone read integers (its
// leading digits; none gives 0). Anything else names none.
std::optional<int64_t> itemIdentifier(const Value::Dictionary& parameters) {
  // A missing key and a value of the wrong kind both give nullopt, which the load turns into
  // kErrorNoItem. "abc" gives 0 instead, so it still reaches the answerer as a real question.
  const auto found = parameters.find(StoreProductViewController::kParameterITunesItemIdentifier);
  if (found == parameters.end()) return std::nullopt;
  if (const auto number = found->second.asInteger()) return *number;
  if (const auto text = found->second.asString()) return integerValue(*text);
  return std::nullopt;
}

}  // namespace

StoreProductViewController::Answerer StoreProductViewController::setAnswerer(Answerer answerer) {
  return std::exchange(answererSlot(), std::move(answerer));
}

bool StoreProductViewController::isAvailable() {
  return static_cast<bool>(answererSlot());
}

std::shared_ptr<StoreProductViewController> StoreProductViewController::create() {
  if (!isAvailable()) return nullptr;
  // The sheet must be owned by a shared_ptr, since loading calls shared_from_this(). The
  // constructor is protected, out of reach of std::make_shared, hence the plain new.
  return std::shared_ptr<StoreProductViewController>(new StoreProductViewController());
}

StoreProductViewController::StoreProductViewController() {
  setTitle(kTitle);
  setWantsFullScreenLayout(true);
}

StoreProductViewController::~StoreProductViewController() = default;

void StoreProductViewController::setDelegate(
    std::weak_ptr<StoreProductViewControllerDelegate> delegate) {
  delegate_ = std::move(delegate);
}

void StoreProductViewController::loadProductWithParameters(
    const Value::Dictionary& parameters,
    std::function<void(bool result, std::optional<Error> error)> completion) {
  // The number is taken at the call, not when the task runs. With two loads in one turn, load 1
  // finds loads_ at 2 and leaves the label alone, though its completion still hears success.
  const uint64_t load = ++loads_;
  // Read now because `parameters` is a reference that may be gone by the time the task runs.
  const std::optional<int64_t> item = itemIdentifier(parameters);
  // The store answers after the caller's turn, as the system's did from its own process; the
  // sheet stays alive for the answer.
  auto self = std::static_pointer_cast<StoreProductViewController>(shared_from_this());
  RunLoop::main().post([self, load, item, completion = std::move(completion)] {
    std::optional<Error> error;
    // A missing item is tested first, so it gives kErrorNoItem even when the store has gone too.
    // The answerer is copied out of the slot, so it stays intact if it installs another one while
    // running.
    if (!item) {
      error = Error(kErrorDomain, kErrorNoItem);
    } else if (const Answerer answerer = answererSlot(); !answerer) {
      error = Error(kErrorDomain, kErrorNoStore);
    } else if (!answerer(*item)) {
      error = Error(kErrorDomain, kErrorUnknownItem);
    }
    // Only the last load decides what the sheet shows.
    if (!error && load == self->loads_) {
      self->loadedItem_ = item;
      if (self->itemLabel_) self->itemLabel_->setText(self->itemText());
    }
    // Runs after the item is stored, so the callback can already read loadedItemIdentifier().
    if (completion) completion(!error, error);
  });
}

std::string StoreProductViewController::itemText() const {
  return loadedItem_ ? "Item " + std::to_string(*loadedItem_) : "Loading…";
}

bool StoreProductViewController::finish() {
  if (finished_ || !presentingViewController()) return false;
  // Set before the delegate is called, so a delegate that calls finish() again gets false instead
  // of a second notice.
  finished_ = true;
  if (auto delegate = delegate_.lock()) delegate->productViewControllerDidFinish(*this);
  return true;
}

void StoreProductViewController::loadView() {
  const Rect bounds = Screen::main().bounds();
  auto root = std::make_shared<View>(bounds);
  root->setBackgroundColor(Color::white());
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);

  auto item = std::make_shared<NavigationItem>(kTitle);
  // The button's handler is stored in a bar this controller owns; a strong pointer there could
  // keep the sheet alive through itself.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
      kCancelButtonTitle, BarButtonItemStyle::Plain, [weakSelf](BarButtonItem&) {
        if (auto self = std::static_pointer_cast<StoreProductViewController>(weakSelf.lock())) {
          self->finish();
        }
      }));
  bar_ = composer::addBar(*root, item);
  const double top = composer::kStatusBarHeight + NavigationBar::kHeight;
  itemLabel_ = std::make_shared<Label>(Rect::make(composer::kMargin * 2, top + composer::kMargin,
                                                  bounds.width() - composer::kMargin * 4,
                                                  composer::kLineHeight));
  itemLabel_->setFont(Font::boldSystemFontOfSize(17));
  // A load may have succeeded before the view existed, in which case the label starts with the
  // item and not with the loading text.
  itemLabel_->setText(itemText());
  itemLabel_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  root->addSubview(itemLabel_);
  setView(root);
}

}  // namespace platform::ui
