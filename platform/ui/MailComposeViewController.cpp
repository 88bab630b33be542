/*
 * The recipients, subject and body live in the controller's own fields, so they can be set before
 * the screen is loaded: loadView() copies them into the widgets, and the setters touch a widget
 * only once it exists. Typing flows back the other way through BodyEditing. The bar buttons, the
 * save button and answer() all end in finish(), which lets one result through, and only while the
 * composer is presented. create() enters each composer in a shared list that visibleComposers()
 * reads.
 */
#include "platform/ui/MailComposeViewController.h"

#include "platform/system/DeviceProfile.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComposerSupport.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

using composer::kLineHeight;
using composer::kMargin;

// The list is a function-local static, so it is built on first use and not during static
// initialization.
composer::LiveList<MailComposeViewController>& liveMailComposers() {
  static composer::LiveList<MailComposeViewController> composers;
  return composers;
}

}  // namespace

// Keeps the body in step with what the user types.
class MailComposeViewController::BodyEditing : public TextViewDelegate {
 public:
  explicit BodyEditing(MailComposeViewController& owner) : owner_(owner) {}
  // Writes body_ directly: going through setMessageBody() would set the text view's text again in
  // the middle of an edit.
  void textViewDidChange(TextView& textView) override { owner_.body_ = textView.text(); }

 private:
  MailComposeViewController& owner_;
};

std::shared_ptr<MailComposeViewController> MailComposeViewController::create() {
  // The constructor is protected, so make_shared cannot reach it; a static member can call new.
  std::shared_ptr<MailComposeViewController> composer(new MailComposeViewController());
  liveMailComposers().add(composer);
  return composer;
}

MailComposeViewController::MailComposeViewController()
    : bodyEditing_(std::make_shared<BodyEditing>(*this)) {
  setTitle(kTitle);
  setWantsFullScreenLayout(true);
}

MailComposeViewController::~MailComposeViewController() = default;

bool MailComposeViewController::canSendMail() {
  // The current profile is read on each call, so a profile changed at run time shows in the next
  // answer.
  return DeviceProfile::current().canSendMail;
}

void MailComposeViewController::setMailComposeDelegate(
    std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
  delegate_ = std::move(delegate);
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
  toRecipients_ = std::move(recipients);
  if (recipientsLabel_) recipientsLabel_->setText(recipientsText());
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> recipients) {
  ccRecipients_ = std::move(recipients);
}

void MailComposeViewController::setBccRecipients(std::vector<std::string> recipients) {
  bccRecipients_ = std::move(recipients);
}

void MailComposeViewController::setSubject(std::string subject) {
  subject_ = std::move(subject);
  // The bar's item holds a title of its own, apart from the controller's, so both are set. With an
  // empty subject they read kTitle, while the label shows the bare "Subject: " prefix.
  setTitle(barTitle());
  if (subjectLabel_) subjectLabel_->setText("Subject: " + subject_);
  if (bar_ && bar_->topItem()) bar_->topItem()->setTitle(barTitle());
}

void MailComposeViewController::setMessageBody(std::string body) {
  body_ = std::move(body);
  if (bodyView_) bodyView_->setText(body_);
}

// Recipients a and b give "To: a, b"; an empty list gives "To:" with no trailing space.
std::string MailComposeViewController::recipientsText() const {
  std::string text = "To:";
  for (size_t i = 0; i < toRecipients_.size(); ++i) {
    text += (i == 0 ? " " : ", ") + toRecipients_[i];
  }
  return text;
}

std::string MailComposeViewController::barTitle() const {
  return subject_.empty() ? std::string(kTitle) : subject_;
}

bool MailComposeViewController::finish(MailComposeResult result) {
  // A refusal here changes nothing, so a composer that is not presented yet can still be finished
  // later.
  if (finished_ || !presentingViewController()) return false;
  // Set before the delegate is told, so a finish() made from inside the callback returns false.
  finished_ = true;
  if (bodyView_ && bodyView_->isEditing()) bodyView_->resignFirstResponder();
  // With no live delegate the composer still finishes and returns true. No member is read after
  // the call, since the delegate may drop its reference to the composer there.
  if (auto delegate = delegate_.lock()) delegate->mailComposeController(*this, result);
  return true;
}

// The whole title must match, case included. Failed has no title, so it can come only from a
// direct finish().
bool MailComposeViewController::answer(const std::string& buttonTitle) {
  if (buttonTitle == kCancelButtonTitle) return finish(MailComposeResult::Cancelled);
  if (buttonTitle == kSaveButtonTitle) return finish(MailComposeResult::Saved);
  if (buttonTitle == kSendButtonTitle) return finish(MailComposeResult::Sent);
  return false;
}

std::vector<std::shared_ptr<MailComposeViewController>>
MailComposeViewController::visibleComposers() {
  return liveMailComposers().visible();
}

void MailComposeViewController::loadView() {
  const Rect bounds = Screen::main().bounds();
  const double width = bounds.width();
  auto root = std::make_shared<View>(bounds);
  root->setBackgroundColor(Color::white());
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);

  // The views this controller owns store the button actions, so a strong pointer in them would
  // form a cycle and keep the composer alive. Each action locks the pointer, which also holds the
  // composer until finish() returns.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  const auto button = [weakSelf](const char* title, BarButtonItemStyle style,
                                 MailComposeResult result) {
    return std::make_shared<BarButtonItem>(title, style, [weakSelf, result](BarButtonItem&) {
      if (auto self = std::static_pointer_cast<MailComposeViewController>(weakSelf.lock())) {
        self->finish(result);
      }
    });
  };
  auto item = std::make_shared<NavigationItem>(barTitle());
  item->setLeftBarButtonItem(
      button(kCancelButtonTitle, BarButtonItemStyle::Plain, MailComposeResult::Cancelled));
  item->setRightBarButtonItem(
      button(kSendButtonTitle, BarButtonItemStyle::Done, MailComposeResult::Sent));
  bar_ = composer::addBar(*root, item);
  // The top of the next row. field() captures it by reference and moves it down one kLineHeight
  // per label, so the order of the calls is the order on screen.
  double y = composer::kStatusBarHeight + NavigationBar::kHeight;

  // The header fields, one line each, then the body filling the rest of the screen.
  const auto field = [&](const std::string& text) {
    auto label =
        std::make_shared<Label>(Rect::make(2 * kMargin, y, width - 4 * kMargin, kLineHeight));
    label->setFont(Font::systemFontOfSize(15));
    label->setTextColor(Color::gray());
    label->setText(text);
    label->setAutoresizingMask(kAutoresizingFlexibleWidth);
    root->addSubview(label);
    y += kLineHeight;
    root->addSubview(composer::hairline(y, width));
    return label;
  };
  recipientsLabel_ = field(recipientsText());
  subjectLabel_ = field("Subject: " + subject_);

  // The strip at the bottom keeps the draft, leaving the bar room for the subject.
  const double stripTop = bounds.height() - kLineHeight;
  auto strip = std::make_shared<View>(Rect::make(0, stripTop, width, kLineHeight));
  strip->setBackgroundColor(composer::kBarColor);
  // The flexible top margin keeps the strip at the bottom edge when the root view changes height.
  strip->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  strip->addSubview(composer::hairline(0, width));
  saveButton_ = std::make_shared<Button>(Rect::make(kMargin, 0, 100, kLineHeight));
  saveButton_->setTitle(std::string(kSaveButtonTitle), kControlStateNormal);
  saveButton_->setTitleColor(composer::kTint, kControlStateNormal);
  saveButton_->titleLabel()->setFont(Font::systemFontOfSize(17));
  saveButton_->addTarget(
      nullptr,
      [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<MailComposeViewController>(weakSelf.lock())) {
          self->finish(MailComposeResult::Saved);
        }
      },
      kControlEventTouchUpInside);
  strip->addSubview(saveButton_);
  root->addSubview(strip);

  // The body takes what is left between the last header line at y and the strip, less one kMargin
  // above and one below, hence the 2 * kMargin in the height.
  bodyView_ = std::make_shared<TextView>(
      Rect::make(kMargin, y + kMargin, width - 2 * kMargin, stripTop - y - 2 * kMargin));
  bodyView_->setFont(Font::systemFontOfSize(16));
  bodyView_->setText(body_);
  bodyView_->setBackgroundColor(Color::white());
  bodyView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  // Attached after the text is set, so filling the view cannot come back through
  // textViewDidChange().
  bodyView_->setDelegate(bodyEditing_);
  root->addSubview(bodyView_);
  setView(root);
}

}  // namespace platform::ui
