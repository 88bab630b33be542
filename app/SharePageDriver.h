// How the share commands use the share compose page as a user does: the page a web share
// operation laid over the key window is found there, its send button pressed, and when the press
// opens the login instead (no account yet) the account is typed into the login page the
// connect screen or the Tuno dialog shows and its button tapped, before send is pressed again.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/PeerCommandSupport.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace tidora::app {

// Draws one step under a name ("login", "page", ...); false when the PNG cannot be written.
using DrawStep = std::function<bool(std::string_view step)>;

// The compose page whose view lies on `window` (the front-most one), or null.
std::shared_ptr<kDailyAppSharePageViewController> shownSharePage(platform::ui::Window& window);

// Presses the page's send button as a user does; a disabled button takes no tap, so back is
// pressed instead ("The send button is disabled: pressed back"). Says which was pressed.
void pressSharePageSend(kDailyAppSharePageViewController& page);

// Sends from `page` as a user does: presses send; when the press opened the login instead and
// the page has not answered yet, logs in as `account` (a password too where the form asks for
// one), waits for the login's report in `reports` and its toasts and presses send again. Each step
// is printed and drawn through `draw`. False when the login cannot be shown, used or does not
// succeed, or a PNG cannot be written: why the login came to nothing goes to `loginFailure` (one
// line, the page left open for leaveSharePage); the other reasons are said on the error output,
// `loginFailure` left empty.
bool sendFromSharePage(kDailyAppSharePageViewController& page, const std::string& account,
                       ShareReports& reports, const std::string& screenshotDir,
                       const DrawStep& draw, std::string& loginFailure);

// Leaves `page` as a user does once its login came to nothing: the login screen's back when that
// screen still covers the page, then the page's own back, which ends the share with status 1.
void leaveSharePage(kDailyAppSharePageViewController& page);

}  // namespace tidora::app
