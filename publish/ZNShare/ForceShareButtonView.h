// One channel of the milestone share card: the channel's icon as a button, with its title under
// it in small white letters. The icon button is square (as wide as the view) and the title fills
// what is left below it.
//
// Create with ForceShareButtonView::create. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNShare/ForceShareButton.h"

namespace tidora {

class ForceShareButtonView : public platform::ui::View {
 public:
  // A channel of `frame` (w x h): the icon button at (0, 0, w, w) showing the bundle picture
  // `imageName` (nothing when it is missing) and carrying `operationName`, and a label at
  // (0, w, w, h - w) with `title` in the system font of 11 points, white, centred.
  static std::shared_ptr<ForceShareButtonView> create(const platform::ui::Rect& frame,
                                                      const std::string& imageName,
                                                      const std::string& title,
                                                      const std::string& operationName);

 private:
  struct Token {};

 public:
  ForceShareButtonView(Token, const platform::ui::Rect& frame, const std::string& imageName,
                       const std::string& title, const std::string& operationName);

  // Registers `action` on the icon button, so the sender an action sees is the
  // ForceShareButton and its operation name.
  void addTarget(const void* target, platform::ui::Control::Action action,
                 platform::ui::ControlEvents events);

  const std::shared_ptr<ForceShareButton>& iconButton() const { return iconButton_; }
  void setIconButton(std::shared_ptr<ForceShareButton> button);
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }

 private:
  std::shared_ptr<ForceShareButton> iconButton_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
};

}  // namespace tidora
