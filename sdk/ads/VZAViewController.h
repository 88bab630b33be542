// The ads library's full-screen controllers. For now only the reading of the orientation an ad
// response asks for; the controller itself joins with the full-screen ads.
#pragma once

#include <string_view>

namespace tidora {

class VZAViewController {
 public:
  // The orientation the ad server names: "any" 1, "portrait" 2, "landscape" 3, written exactly
  // so; 0 (no wish) for any other text, the empty one included. Pure; any thread.
  static int orientationFromString(std::string_view text);
};

}  // namespace tidora
