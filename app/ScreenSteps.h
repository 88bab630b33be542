// What the commands that play a main screen as a user share: the printed and drawn steps, the
// storage module's switch as the launch reads it, and taps (ViewTaps.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewTaps.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "src/common/AppDelegate.h"

namespace tidora {
class ForceShareButtonView;
class ForceShareView;
class NewMemoryCleaningViewController;
class StorageCleanViewController;
}  // namespace tidora

namespace tidora::app {

// Prints each step with the seconds since the run began and draws the key window to numbered
// PNGs in a folder ("" draws nothing). A PNG that cannot be written is said on the error output
// and makes ok() false. Main thread.
class Steps {
 public:
  explicit Steps(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // Stops answering dialogs.
  virtual ~Steps();
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  void say(const std::string& what);
  // Draws the key window to the next numbered PNG; false when it cannot be written. A dialog
  // waiting for its answer (answerDialogs) is answered first, so a step's PNG shows the step.
  bool draw(const std::string& name);
  bool saveImage(const platform::ui::Image& image, const std::string& name);
  bool ok() const { return ok_; }

  // From now on, every alert or sheet the app shows is met as a user meets a notice in the way:
  // on the loop's next turn (or before the next draw or tap, if that comes first) it is said
  // (title, message, buttons, and the screen under it), drawn, and answered with its cancel
  // button (dismissingButton), which is said too; then the run goes on. Takes the process's one
  // dialog watcher (PresentedDialog::setObserver) until this object goes.
  void answerDialogs();
  // Answers the dialogs shown now, as above; nothing when answerDialogs was not called.
  void answerShownDialogs();
  // A finger's tap on `view` (ViewTaps' tap), after the dialogs shown now are answered.
  bool tap(platform::ui::Window& window, platform::ui::View& view);
  // When the user agreement's overlay covers the screen that `window` shows (a first start):
  // says so, draws it, taps its start button as a user does and says whether the agreement is
  // now accepted. False, with nothing said, when no overlay shows.
  bool passAgreement(platform::ui::Window& window);

 private:
  bool drawWindow(const std::string& name);
  bool fail(const std::filesystem::path& path, const std::string& error);

  const platform::Date start_ = platform::Clock::now();
  std::filesystem::path dir_;
  int drawn_ = 0;
  bool ok_ = true;
  bool answering_ = false;
  // Owns the pending call that answers a dialog just shown.
  const char answerToken_ = 0;
};

// "i.s.c" as the launch reads it: the stored switches, else the maker's service's answer within
// the launch's 2.0 s wait; a missing switch is off. Says where it came from.
bool storageModuleAtLaunch(Steps& steps);
// The same, unless `module` ("shown" or "hidden") overrides it: the switch is then held so for
// the run, unsaved, for every part of the app that asks (screens, app lists, ads), and so is
// MainScreenHooks' answer.
bool storageModuleForRun(Steps& steps, const std::string& module);

// When the share pop-up stands over `window` (the screens' share shows it): waits for it to
// finish sliding in, says the items it offers, draws it and taps its cancel button as a user
// does, then waits for it to slide away. False, with nothing said, when no pop-up shows.
bool closeSharePicker(Steps& steps, platform::ui::Window& window);

// How many of the milestone card's five stars are lit.
int milestoneCardStars(const ForceShareView& card);
// The milestone card's channel buttons that show, in the card's order (Lirra Microblog, the
// timeline, Natter, Facebook, Twitter).
std::vector<std::shared_ptr<ForceShareButtonView>> milestoneCardButtons(const ForceShareView& card);

// When the milestone card (a first boost or clean, a streak, a total) stands over `window`:
// waits for it to slide in and its channel icons to jump, says its type, lines, stars and
// buttons, draws it and taps its back button as a user does, then waits for it to slide away and
// says so. False, with nothing said, when no card shows.
bool closeMilestoneCard(Steps& steps, platform::ui::Window& window);

// What a window whose root is `root` shows, for a printed line: "memory-boost screen",
// "storage-clean screen", "quick-boost screen", "device-information screen", "settings screen",
// "share-account settings screen", "plan editor" or "weekday picker" when one of them is on top,
// "account-connect screen" while a bind's login screen covers the window, else the title of the
// controller on top; "" for none, or for a controller without a title.
std::string shownScreenName(const std::shared_ptr<platform::ui::ViewController>& root);

// shownScreenName, or "in-app browser over the <name>" while the ads library's browser, which an
// ad's click opens, is presented over the screens ("in-app browser" over a screen without a name).
std::string windowScreenName(const std::shared_ptr<platform::ui::ViewController>& root);

// What the memory-boost screen measured: "used 5.10 GB (64% of the machine), free 2.90 GB; the
// ring shows 64%, free figure 2969 MB" (the figure as the screen draws it).
std::string boostFiguresLine(const NewMemoryCleaningViewController& screen);
// What its result panel shows, each figure with its title and unit, "; " between them.
std::string boostResultLine(const NewMemoryCleaningViewController& screen);
// What the memory-boost screen's open panel says: the result's figures after a boost, or that
// none was needed, with the figures it judged by.
std::string boostOutcomeLine(const NewMemoryCleaningViewController& screen);
// The storage-clean screen's result page and its gain: "space cleaned in MB; gain 300.0 MB
// (300.0 MB shown, 300.0 MB measured)".
std::string cleanResultLine(const StorageCleanViewController& screen);

// Has the main screens that `screens` makes tell `say` of each result they come to: the memory
// boost's (boostOutcomeLine) and the storage clean's (cleanResultLine, with the free space
// after). The factories must answer the app's own screens; the screens' step observers are
// taken.
void sayScreenResults(AppDelegate::Screens& screens, std::function<void(const std::string&)> say);

}  // namespace tidora::app
