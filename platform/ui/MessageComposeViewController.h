// The system's short-message composer: a screen, presented modally by the app, on which the user
// edits a prefilled message and sends or cancels it. Whether the device can send text at all is
// the device profile's "canSendText" (default yes). The composer never sends anything itself:
// the user, the app driver or a launch script's answer finishes it as cancelled, sent or failed,
// and it tells its delegate once; dismissing it is the app's business, as on the phone.
//
// Identities made by create(). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class MessageComposeViewController;

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  // The composer was finished with `result`; called once per composer, on the main thread.
  virtual void messageComposeViewController(MessageComposeViewController& controller,
                                            MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ViewController {
 public:
  static std::shared_ptr<MessageComposeViewController> create();
  ~MessageComposeViewController() override;

  // Whether the device can send text messages: the device profile's "canSendText".
  static bool canSendText();

  // The delegate is not retained.
  void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate);
  void setBody(std::string body);
  const std::string& body() const { return body_; }
  void setRecipients(std::vector<std::string> recipients);
  const std::vector<std::string>& recipients() const { return recipients_; }

  // Finishes the composer as the user would: the delegate hears `result`. True the first time;
  // false, with nothing told, for a composer already finished or not on screen.
  bool finish(MessageComposeResult result);
  bool isFinished() const { return finished_; }

  // The composers on screen (presented and not yet finished), oldest first.
  static std::vector<std::shared_ptr<MessageComposeViewController>> visibleComposers();

 protected:
  MessageComposeViewController();

 private:
  std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
  std::string body_;
  std::vector<std::string> recipients_;
  bool finished_ = false;
};

}  // namespace platform::ui
