/*
 * Sends a share's body by presenting a message composer and turns the composer's result into a
 * status for the caller. shareWithData adds an entry to pending_ only once a composer has been
 * presented; messageComposeViewController finds that entry by composer, removes it and answers.
 * When no composer can be shown, nothing is queued and the failure is posted to the main loop, so
 * the callback does not run inside shareWithData.
 */
#include "publish/ZNShare/ZNShareShortMessageOperation.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/RunLoop.h"

namespace tidora {

using platform::ui::MessageComposeResult;
using platform::ui::MessageComposeViewController;

std::shared_ptr<ZNShareShortMessageOperation> ZNShareShortMessageOperation::create() {
  return std::shared_ptr<ZNShareShortMessageOperation>(new ZNShareShortMessageOperation());
}

void ZNShareShortMessageOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& controller,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  if (auto composer = _displaySMSComposerSheet(data.body, controller)) {
    pending_.push_back({std::move(composer), std::move(callback), std::move(tag)});
    return;
  }
  if (!callback) return;
  std::weak_ptr<ZNShareShortMessageOperation> weakSelf = weak_from_this();
  platform::runOnMain([weakSelf, callback = std::move(callback), tag = std::move(tag)] {
    // If the operation is gone by this turn, the callback is dropped unheard.
    if (weakSelf.lock()) callback(kStatusFailed, tag);
  });
}

std::shared_ptr<MessageComposeViewController>
ZNShareShortMessageOperation::_displaySMSComposerSheet(
    const std::string& body, const std::shared_ptr<platform::ui::ViewController>& controller) {
  if (!controller || !MessageComposeViewController::canSendText()) return nullptr;
  auto composer = MessageComposeViewController::create();
  // Held weakly, as pending_ owns the composer and a strong pointer back would form a cycle.
  composer->setMessageComposeDelegate(weak_from_this());
  composer->setBody(body);
  if (!controller->presentViewController(composer, true)) return nullptr;
  return composer;
}

std::vector<std::shared_ptr<MessageComposeViewController>> ZNShareShortMessageOperation::composers()
    const {
  std::vector<std::shared_ptr<MessageComposeViewController>> composers;
  for (const Pending& pending : pending_) composers.push_back(pending.composer);
  return composers;
}

void ZNShareShortMessageOperation::messageComposeViewController(
    MessageComposeViewController& controller, MessageComposeResult result) {
  controller.dismissViewControllerAnimated(true);
  // Matched by address, so with two shares open, finishing the second leaves the first entry
  // waiting.
  const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& pending) {
    return pending.composer.get() == &controller;
  });
  if (found == pending_.end()) return;
  // Taken out before answering: the answer may let go of this operation's registry.
  Pending answered = std::move(*found);
  // The references below point into the local entry, so a callback that starts a new share and
  // grows pending_ cannot invalidate them.
  pending_.erase(found);
  const ZNShareOperationCallback& callback = answered.callback;
  const std::shared_ptr<void>& tag = answered.tag;
  if (!callback) return;
  switch (result) {
    case MessageComposeResult::Cancelled:
      callback(kStatusCancelled, tag);
      break;
    case MessageComposeResult::Failed:
      callback(kStatusFailed, tag);
      break;
    case MessageComposeResult::Sent:
      callback(kStatusSent, tag);
      break;
  }
}

}  // namespace tidora
