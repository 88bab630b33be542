// The ads library's full-screen controllers: the in-app browser and the web app build on this
// one. An ad page that asks to be closed makes its controller give the screen back
// (relinquishScreen); the base class has nothing to give back yet. It also reads the
// orientation an ad response asks for.
//
// Identities held by std::shared_ptr: make them with std::make_shared. Main thread only.
#pragma once

#include <string_view>

#include "platform/ui/ViewController.h"

namespace tidora {

class VZAViewController : public platform::ui::ViewController {
 public:
  VZAViewController() = default;
  ~VZAViewController() override = default;

  // The orientation the ad server names: "any" 1, "portrait" 2, "landscape" 3, written exactly
  // so; 0 (no wish) for any other text, the empty one included. Pure; any thread.
  static int orientationFromString(std::string_view text);

  // Gives the screen back to whatever the controller covers; a page's "close" command ends
  // here. Nothing in the base class.
  virtual void relinquishScreen() {}
};

}  // namespace tidora
