/*
 * Answers questions about a boxed ad size by first taking the plain size out through decodeNSValue
 * and then asking the free function for it; a box without one gets false or an empty result.
 */
#include "sdk/ads/VZAMAdSizeUtilities.h"

namespace tidora {

bool VZAMAdSizeUtilities::decodeNSValue(const VZAAdSizeBox& box, VZAAdSize& out) {
  const auto* size = std::get_if<VZAAdSize>(&box);
  if (!size) return false;
  out = *size;
  return true;
}

bool VZAMAdSizeUtilities::VZAAdSizeEqualToSize(const VZAAdSizeBox& a, const VZAAdSizeBox& b) {
  VZAAdSize first;
  VZAAdSize second;
  // The namespace is needed: unqualified, the name finds this member, whose box parameters accept
  // plain sizes, so the call would recurse.
  return decodeNSValue(a, first) && decodeNSValue(b, second) &&
         tidora::VZAAdSizeEqualToSize(first, second);
}

platform::ui::Size VZAMAdSizeUtilities::CGSizeFromVZAAdSize(const VZAAdSizeBox& box) {
  VZAAdSize size;
  if (!decodeNSValue(box, size)) return {};
  return tidora::CGSizeFromVZAAdSize(size);
}

bool VZAMAdSizeUtilities::isVZAAdSizeValid(const VZAAdSizeBox& box) {
  VZAAdSize size;
  return decodeNSValue(box, size) && IsVZAAdSizeValid(size);
}

std::string VZAMAdSizeUtilities::stringFromVZAAdSize(const VZAAdSizeBox& box) {
  VZAAdSize size;
  if (!decodeNSValue(box, size)) return {};
  return NSStringFromVZAAdSize(size);
}

}  // namespace tidora
