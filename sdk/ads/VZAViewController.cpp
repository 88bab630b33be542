#include "sdk/ads/VZAViewController.h"

namespace tidora {

int VZAViewController::orientationFromString(std::string_view text) {
  if (text == "any") return 1;
  if (text == "portrait") return 2;
  if (text == "landscape") return 3;
  return 0;
}

}  // namespace tidora
