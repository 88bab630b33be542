/*
 * Finds a view's named fields by a dynamic_cast from View across to NamedFields; a view of another
 * kind gives false or nullopt.
 */
#include "platform/ui/NamedFields.h"

#include "platform/ui/View.h"

namespace platform::ui {

bool viewHasField(const View& view, std::string_view name) {
  const auto* fields = dynamic_cast<const NamedFields*>(&view);
  return fields && fields->hasField(name);
}

std::optional<std::string> viewFieldText(const View& view, std::string_view name) {
  const auto* fields = dynamic_cast<const NamedFields*>(&view);
  if (!fields) return std::nullopt;
  return fields->fieldText(name);
}

}  // namespace platform::ui
