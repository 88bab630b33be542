// The system's mail composer: a screen, presented modally by the app, on which the user reads a
// prefilled mail (its recipients, subject and plain-text body), edits the body and sends it,
// saves it as a draft or cancels it: Cancel and Send in the bar, Save Draft at the bottom. Whether
// the device can send mail at all is the device profile's "canSendMail" (default no: no mail
// account is set up on this machine, so an app falls back to a "mailto:" address). The composer
// never sends anything itself: the user (its Cancel, Save Draft and Send buttons), the app driver
// or a launch script's answer finishes it as cancelled, saved, sent or failed (the system's word
// for a mail that could not be queued, which no button gives), and it tells its delegate once;
// dismissing it is the app's business, as on the phone.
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
class MailComposeViewController;
class NavigationBar;
class TextView;

// The system's numbering of the results.
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewControllerDelegate {
 public:
  virtual ~MailComposeViewControllerDelegate() = default;
  // The composer was finished with `result`; called once per composer, on the main thread.
  virtual void mailComposeController(MailComposeViewController& controller,
                                     MailComposeResult result) = 0;
};

class MailComposeViewController : public ViewController {
 public:
  // The bar's title while the subject is empty, and the titles of the screen's buttons.
  static constexpr char kTitle[] = "New Message";
  static constexpr char kCancelButtonTitle[] = "Cancel";
  static constexpr char kSaveButtonTitle[] = "Save Draft";
  static constexpr char kSendButtonTitle[] = "Send";

  static std::shared_ptr<MailComposeViewController> create();
  ~MailComposeViewController() override;

  // Whether the device can send mail: the device profile's "canSendMail". Any thread.
  static bool canSendMail();

  // The delegate is not retained.
  void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate);
  void setToRecipients(std::vector<std::string> recipients);
  const std::vector<std::string>& toRecipients() const { return toRecipients_; }
  // The copies' recipients, kept with the mail (the screen shows the main recipients only).
  void setCcRecipients(std::vector<std::string> recipients);
  const std::vector<std::string>& ccRecipients() const { return ccRecipients_; }
  void setBccRecipients(std::vector<std::string> recipients);
  const std::vector<std::string>& bccRecipients() const { return bccRecipients_; }
  // The subject is also the bar's title (kTitle while it is empty).
  void setSubject(std::string subject);
  const std::string& subject() const { return subject_; }
  // The plain-text body, prefilled by the app; the user's edits on screen change it too.
  void setMessageBody(std::string body);
  const std::string& messageBody() const { return body_; }

  // Finishes the composer as the user would: the delegate hears `result`. True the first time;
  // false, with nothing told, for a composer already finished or not on screen.
  bool finish(MailComposeResult result);
  bool isFinished() const { return finished_; }

  // The user taps the button titled `buttonTitle`: kCancelButtonTitle finishes the composer
  // cancelled, kSaveButtonTitle saved, kSendButtonTitle sent. False, with nothing told, for any
  // other title and when finish() would refuse.
  bool answer(const std::string& buttonTitle);

  // The composers on screen (presented and not yet finished), oldest first (in the order they
  // were made): the last one is the one on top.
  static std::vector<std::shared_ptr<MailComposeViewController>> visibleComposers();

  // The parts of the screen, made with the view (null before it is loaded).
  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  const std::shared_ptr<Label>& recipientsLabel() const { return recipientsLabel_; }
  const std::shared_ptr<Label>& subjectLabel() const { return subjectLabel_; }
  const std::shared_ptr<TextView>& bodyView() const { return bodyView_; }
  const std::shared_ptr<Button>& saveButton() const { return saveButton_; }

  void loadView() override;

 protected:
  MailComposeViewController();

 private:
  class BodyEditing;

  std::string recipientsText() const;
  std::string barTitle() const;

  std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
  std::vector<std::string> toRecipients_;
  std::vector<std::string> ccRecipients_;
  std::vector<std::string> bccRecipients_;
  std::string subject_;
  std::string body_;
  bool finished_ = false;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Label> recipientsLabel_;
  std::shared_ptr<Label> subjectLabel_;
  std::shared_ptr<TextView> bodyView_;
  std::shared_ptr<Button> saveButton_;
  std::shared_ptr<BodyEditing> bodyEditing_;
};

}  // namespace platform::ui
