// The system's short-message composer: a screen, presented modally by the app, on which the user
// edits a prefilled message and sends or cancels it. Whether the device can send text at all is
// the device profile's "canSendText" (default yes). The composer never sends anything itself:
// the user (its Cancel and Send buttons), the app driver or a launch script's answer finishes it
// as cancelled, sent or failed (the system's word for a send that did not go out, which no
// button gives), and it tells its delegate once; dismissing it is the app's business, as on the
// phone.
//
// Identities made by create(). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class Button;
class Label;
class MessageComposeViewController;
class NavigationBar;
class TextView;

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
  // What the screen shows: the title of its bar and its two buttons' titles.
  static constexpr char kTitle[] = "New Message";
  static constexpr char kCancelButtonTitle[] = "Cancel";
  static constexpr char kSendButtonTitle[] = "Send";

  static std::shared_ptr<MessageComposeViewController> create();
  ~MessageComposeViewController() override;

  // Whether the device can send text messages: the device profile's "canSendText". Any thread.
  static bool canSendText();

  // The delegate is not retained.
  void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate);
  // The message, prefilled by the app; the user's edits on screen change it too.
  void setBody(std::string body);
  const std::string& body() const { return body_; }
  void setRecipients(std::vector<std::string> recipients);
  const std::vector<std::string>& recipients() const { return recipients_; }

  // Finishes the composer as the user would: the delegate hears `result`. True the first time;
  // false, with nothing told, for a composer already finished or not on screen.
  bool finish(MessageComposeResult result);
  bool isFinished() const { return finished_; }

  // The user taps the button titled `buttonTitle`: kCancelButtonTitle finishes the composer
  // cancelled, kSendButtonTitle sent. False, with nothing told, for any other title and when
  // finish() would refuse.
  bool answer(const std::string& buttonTitle);

  // The composers on screen (presented and not yet finished), oldest first (in the order they
  // were made): the last one is the one on top.
  static std::vector<std::shared_ptr<MessageComposeViewController>> visibleComposers();

  // The parts of the screen, made with the view (null before it is loaded).
  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  const std::shared_ptr<Label>& recipientsLabel() const { return recipientsLabel_; }
  const std::shared_ptr<TextView>& bodyView() const { return bodyView_; }
  const std::shared_ptr<Button>& sendButton() const { return sendButton_; }

  void loadView() override;

 protected:
  MessageComposeViewController();

 private:
  class BodyEditing;

  std::string recipientsText() const;

  std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
  std::string body_;
  std::vector<std::string> recipients_;
  bool finished_ = false;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Label> recipientsLabel_;
  std::shared_ptr<TextView> bodyView_;
  std::shared_ptr<Button> sendButton_;
  std::shared_ptr<BodyEditing> bodyEditing_;
};

}  // namespace platform::ui
