// The icon button of one channel on the milestone share card. It carries the registry name of the
// share operation it stands for, so that the card can say which channel was pressed without
// keeping a table of its own buttons.
//
// Identities held by std::shared_ptr (std::make_shared). Main thread only.
#pragma once

#include <string>

#include "platform/ui/Button.h"

namespace tidora {

class ForceShareButton : public platform::ui::Button {
 public:
  // A custom-type button covering `frame`, carrying no operation name.
  explicit ForceShareButton(const platform::ui::Rect& frame = platform::ui::Rect{})
      : platform::ui::Button(frame, platform::ui::ButtonType::Custom) {}

  // The operation's registry name ("LirraMicroblog", "Natter", ...); empty until set.
  const std::string& operationName() const { return operationName_; }
  void setOperationName(std::string name) { operationName_ = std::move(name); }

 private:
  std::string operationName_;
};

}  // namespace tidora
