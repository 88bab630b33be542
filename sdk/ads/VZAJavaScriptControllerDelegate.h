// What the core script's controller asks of a slot that wants its ad URL built (the slot
// controller implements it): where the script lives, the parameters the script builds the URL
// from, and where the answer for the slot's request id goes. The controller holds each slot it
// serves until the slot's answer or failure has come, or until the slot is forgotten
// (VZAJavaScriptController::forgetDelegate).
//
// Main thread only: every call comes from the main run loop.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace tidora {

class VZAJavaScriptControllerDelegate {
 public:
  virtual ~VZAJavaScriptControllerDelegate() = default;

  // The address of the core script this slot runs with, as the slot passed it to
  // executeJavaScriptFileFromURL.
  virtual std::string jsBuildAdURL() = 0;
  // The parameters the script builds the ad URL from, asked for right after setRequestId: they
  // must carry "request_id" with the id just given, since the script's answer names it.
  // nullopt builds nothing for this slot (it then waits for an answer that never comes).
  virtual std::optional<platform::Value::Dictionary> requestParameters() = 0;
  // The id of the slot's request, unique for the controller's life ("1", "2", ...).
  virtual void setRequestId(const std::string& requestId) = 0;
  // The script's "fetchAdLink" answer for the slot's request id: the notification's user info
  // is the answer's parameters ("url", "request_scenario", "errors", ...), every value a string.
  virtual void fetchAdLink(const platform::Notification& notification) = 0;
  // The script called the slot's request invalid ("invalidRequest").
  virtual void invalidJavaScriptRequest() = 0;
  // No script could be had, or its page failed to load: the slot gets no answer for this load.
  virtual void failedJavaScriptFile() = 0;
};

}  // namespace tidora
