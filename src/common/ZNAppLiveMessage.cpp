// The framework object's live messages: announcements delivered as a hot-update package and
// shown once.
#include <algorithm>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/common/ZNApp.h"

namespace tidora {

using platform::Value;

void ZNApp::tryCheckLiveMessage() {
  // Dropping the timer that is still waiting means repeated calls put off a single check and do
  // not line up several.
  if (liveMessageTimer_) liveMessageTimer_->invalidate();
  liveMessageTimer_ =
      platform::Timer::scheduled(kLiveMessageDelaySeconds, false, [this] { doCheckLiveMessage(); });
}

bool ZNApp::hasPendingLiveMessageCheck() const {
  return liveMessageTimer_ && liveMessageTimer_->isValid();
}

std::optional<ZNAppLiveMessage> ZNApp::doCheckLiveMessage() {
  // The check can also be called directly, so a timer still waiting is cancelled here; otherwise
  // it would fire for a second check.
  if (liveMessageTimer_) liveMessageTimer_->invalidate();
  liveMessageTimer_.reset();
  const std::filesystem::path folder = documentsPath() / kLiveMessageFolder;
  const std::filesystem::path file = folder / kLiveMessageFile;
  const std::filesystem::path shown = folder / kLiveMessageShownFile;
  // The mark alone decides: while it exists no message is read, whatever the message file holds by
  // then.
  if (platform::fileExists(shown)) return std::nullopt;
  const platform::StoredFile stored = platform::openStoredFile(file, kLiveMessageFileRules);
  // This return comes before the mark is written, so a message file that could not be read is
  // tried again at the next check.
  if (!stored.read()) return std::nullopt;
  // Marked before it shows: a message that cannot be shown is not tried at every tick. The mark
  // is the bytes read, not a second open of a file that may have changed since.
  platform::writeFileAtomically(shown, stored.bytes);

  std::optional<Value> parsed = platform::parsePropertyList(stored.bytes);
  if (!parsed) platform::keepDamagedStoredFile(file, kLiveMessageFileRules);
  const Value messages = std::move(parsed).value_or(Value());
  Value entry = getLanguageSpecial(messages);
  if (entry.isNull()) entry = messages["default"];
  // The id is the package's version with its dots replaced, "1.2.3" becoming "1_2_3". It ends up
  // in the event name "livemessage.1_2_3", where the remaining dot separates the two parts.
  std::string id = LightUpdate::getLocalVersion(folder);
  std::replace(id.begin(), id.end(), '.', '_');

  const auto text = [&entry](std::string_view key) { return entry[key].asString(); };
  const auto title = text("title"), body = text("text"), ok = text("button_ok_title"),
             url = text("button_ok_url"), cancel = text("button_ok_cancel");
  // All five texts are required. A message lacking one is dropped although its mark is already
  // written, so it is not tried again while the mark stays.
  if (!title || !body || !ok || !url || !cancel) return std::nullopt;
  ZNAppLiveMessage message{*title, *body, *ok, *url, *cancel, id};
  ZNAppNewLiveMessage(message);
  return message;
}

// Offers the message to one taker only: the delegate's handler that takes the id, then the one
// without it, and the built-in alert if the delegate is gone or has set neither.
void ZNApp::ZNAppNewLiveMessage(const ZNAppLiveMessage& message) {
  if (auto delegate = delegate_.lock()) {
    if (delegate->newLiveMessageWithId) {
      delegate->newLiveMessageWithId(message);
      return;
    }
    if (delegate->newLiveMessage) {
      delegate->newLiveMessage(message.title, message.text, message.okButton, message.okUrl,
                               message.cancelButton);
      return;
    }
  }
  auto alert = UIAlertView2::create(message.title, message.text, alertOwner_, message.cancelButton,
                                    {message.okButton});
  alert->setSelectorPrefix(std::string(kLiveMessageAlertPrefix));
  // The button is pressed after this method has returned, so the id and the address travel with
  // the alert for alertLiveMessage() to read.
  alert->setUserContext(
      Value::Dictionary{{"messageid", message.messageId}, {"okurl", message.okUrl}});
  alert->queue();
}

void ZNApp::alertLiveMessage(UIAlertView2& alert, int buttonIndex) {
  const Value context = alert.userContext();
  if (context.isNull()) return;
  // Clearing the context makes a second call for the same alert stop at the null check above, so a
  // choice is logged and its address opened once.
  alert.setUserContext(Value());
  logEvent("livemessage." + context["messageid"].asString().value_or(""),
           Value::Dictionary{{"choice", std::to_string(buttonIndex)}});
  // Index 1 opens the address; any other choice is only logged.
  if (buttonIndex == 1) {
    platform::ui::Application::shared().openURL(context["okurl"].asString().value_or(""));
  }
}

}  // namespace tidora
