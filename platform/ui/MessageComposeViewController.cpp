/*
 * Builds the message screen, keeps its text in step with the composer's own copy, and reports one
 * result to the delegate. The setters store values that loadView() later copies into the views,
 * and they update those views directly once they exist. Both buttons and answer() end in finish(),
 * which refuses a composer that is already finished or has no presenter. Composers made by
 * create() are also entered in a process-wide list, from which visibleComposers() is answered.
 */
#include "platform/ui/MessageComposeViewController.h"

#include <algorithm>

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

using composer::kBarColor;
using composer::kHairline;
using composer::kLineHeight;
using composer::kMargin;
using composer::kTint;
constexpr double kSendWidth = 56;
// The entry field grows with the message up to this height, then scrolls.
constexpr double kMinEntryHeight = 36;
constexpr double kMaxEntryHeight = 168;

composer::LiveList<MessageComposeViewController>& liveComposers() {
  static composer::LiveList<MessageComposeViewController> composers;
  return composers;
}

}  // namespace

// Keeps the body in step with what the user types into the entry field.
class MessageComposeViewController::BodyEditing : public TextViewDelegate {
 public:
  explicit BodyEditing(MessageComposeViewController& owner) : owner_(owner) {}
  // Assigns body_ directly, because setBody() would write the text back into the view being
  // edited.
  void textViewDidChange(TextView& textView) override { owner_.body_ = textView.text(); }

 private:
  MessageComposeViewController& owner_;
};

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::create() {
  // The constructor is protected, so make_shared cannot call it; a member function can use new.
  std::shared_ptr<MessageComposeViewController> composer(new MessageComposeViewController());
  liveComposers().add(composer);
  return composer;
}

MessageComposeViewController::MessageComposeViewController()
    : bodyEditing_(std::make_shared<BodyEditing>(*this)) {
  setTitle(kTitle);
  setWantsFullScreenLayout(true);
}

MessageComposeViewController::~MessageComposeViewController() = default;

bool MessageComposeViewController::canSendText() {
  return DeviceProfile::current().canSendText;
}

void MessageComposeViewController::setMessageComposeDelegate(
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate) {
  delegate_ = std::move(delegate);
}

void MessageComposeViewController::setBody(std::string body) {
  body_ = std::move(body);
  // Before loadView() there is no text view. The stored body is enough then, since loadView()
  // fills the view from it.
  if (bodyView_) bodyView_->setText(body_);
}

void MessageComposeViewController::setRecipients(std::vector<std::string> recipients) {
  recipients_ = std::move(recipients);
  if (recipientsLabel_) recipientsLabel_->setText(recipientsText());
}

std::string MessageComposeViewController::recipientsText() const {
  std::string text = "To:";
  for (size_t i = 0; i < recipients_.size(); ++i) {
    // The first name follows a space and later ones a comma: {"10086", "Ann"} gives "To: 10086,
    // Ann", and an empty list leaves "To:".
    text += (i == 0 ? " " : ", ") + recipients_[i];
  }
  return text;
}

bool MessageComposeViewController::finish(MessageComposeResult result) {
  if (finished_ || !presentingViewController()) return false;
  // Set before the delegate is called, so that a finish() made from inside the callback is refused
  // and isFinished() is already true there.
  finished_ = true;
  if (bodyView_ && bodyView_->isEditing()) bodyView_->resignFirstResponder();
  // A delegate that is gone does not stop the finish, which still returns true. The callback may
  // dismiss the composer and drop references to it, so no member is touched after it.
  if (auto delegate = delegate_.lock()) delegate->messageComposeViewController(*this, result);
  return true;
}

bool MessageComposeViewController::answer(const std::string& buttonTitle) {
  if (buttonTitle == kCancelButtonTitle) return finish(MessageComposeResult::Cancelled);
  if (buttonTitle == kSendButtonTitle) return finish(MessageComposeResult::Sent);
  return false;
}

std::vector<std::shared_ptr<MessageComposeViewController>>
MessageComposeViewController::visibleComposers() {
  return liveComposers().visible();
}

void MessageComposeViewController::loadView() {
  const Rect bounds = Screen::main().bounds();
  const double width = bounds.width();
  auto root = std::make_shared<View>(bounds);
  root->setBackgroundColor(Color::white());
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);

  auto item = std::make_shared<NavigationItem>(kTitle);
  // The actions hold the composer weakly. It owns the Send button, whose action would otherwise
  // own it in turn, and neither would be freed.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  item->setRightBarButtonItem(std::make_shared<BarButtonItem>(
      kCancelButtonTitle, BarButtonItemStyle::Plain, [weakSelf](BarButtonItem&) {
        // The locked pointer also keeps the composer alive until finish() returns, even if the
        // delegate lets go of it.
        if (auto self = std::static_pointer_cast<MessageComposeViewController>(weakSelf.lock())) {
          self->finish(MessageComposeResult::Cancelled);
        }
      }));
  bar_ = composer::addBar(*root, item);
  double y = composer::kStatusBarHeight + NavigationBar::kHeight;

  recipientsLabel_ =
      std::make_shared<Label>(Rect::make(2 * kMargin, y, width - 4 * kMargin, kLineHeight));
  recipientsLabel_->setFont(Font::systemFontOfSize(15));
  recipientsLabel_->setTextColor(Color::gray());
  recipientsLabel_->setText(recipientsText());
  recipientsLabel_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  root->addSubview(recipientsLabel_);
  y += kLineHeight;
  root->addSubview(composer::hairline(y, width));

  // The entry bar at the bottom: the message in its field, the Send button beside it.
  const Font bodyFont = Font::systemFontOfSize(16);
  // The three margins are the one left of the field, the one between field and button, and the one
  // right of the button.
  const double fieldWidth = width - 3 * kMargin - kSendWidth;
  Label measure;
  measure.setFont(bodyFont);
  // Zero lines means no limit, so the label wraps the body and its height covers the whole text.
  // The width passed below leaves out the text view's insets, to match the room the text really
  // has.
  measure.setNumberOfLines(0);
  measure.setText(body_);
  const double textHeight =
      measure.sizeThatFits(Size{fieldWidth - 2 * TextView::kTextInset, 0}).height;
  // Text and insets of 20 points give a field of 36, 100 stays 100, and 200 is cut to 168. This is
  // worked out from the body as it stands when the view loads.
  const double fieldHeight =
      std::clamp(textHeight + 2 * TextView::kTextInset, kMinEntryHeight, kMaxEntryHeight);
  const double entryHeight = fieldHeight + 2 * kMargin;
  auto entry =
      std::make_shared<View>(Rect::make(0, bounds.height() - entryHeight, width, entryHeight));
  entry->setBackgroundColor(kBarColor);
  entry->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  entry->addSubview(composer::hairline(0, width));
  bodyView_ = std::make_shared<TextView>(Rect::make(kMargin, kMargin, fieldWidth, fieldHeight));
  bodyView_->setFont(bodyFont);
  bodyView_->setText(body_);
  bodyView_->setBackgroundColor(Color::white());
  bodyView_->layer().setCornerRadius(6);
  bodyView_->layer().setBorderWidth(0.5);
  bodyView_->layer().setBorderColor(kHairline);
  bodyView_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  bodyView_->setDelegate(bodyEditing_);
  entry->addSubview(bodyView_);
  // The button lines up with the field's bottom edge. In a 36-point field their tops are level;
  // beside a 168-point field the button starts 132 points lower.
  sendButton_ = std::make_shared<Button>(Rect::make(width - kMargin - kSendWidth,
                                                    entryHeight - kMargin - kMinEntryHeight,
                                                    kSendWidth, kMinEntryHeight));
  sendButton_->setTitle(std::string(kSendButtonTitle), kControlStateNormal);
  sendButton_->setTitleColor(kTint, kControlStateNormal);
  sendButton_->titleLabel()->setFont(Font::boldSystemFontOfSize(17));
  sendButton_->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);
  sendButton_->addTarget(
      nullptr,
      [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<MessageComposeViewController>(weakSelf.lock())) {
          self->finish(MessageComposeResult::Sent);
        }
      },
      kControlEventTouchUpInside);
  entry->addSubview(sendButton_);
  root->addSubview(entry);
  setView(root);
}

}  // namespace platform::ui
