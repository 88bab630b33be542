// Fields read by name. The phone's code read a few private fields of system views by their names
// (the status bar's clock text "_timeString"); C++ has no such introspection, so a view that
// stands in for one of those also derives from NamedFields and says here which names it carries
// and what they hold. Views without it carry no named field.
// Main thread only, like the views.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class View;

class NamedFields {
 public:
  virtual ~NamedFields() = default;
  // Whether the view's kind has a field of this name (whatever it holds now).
  virtual bool hasField(std::string_view name) const = 0;
  // The text the field holds now; nullopt when the kind has no such field or it holds no text.
  virtual std::optional<std::string> fieldText(std::string_view name) const = 0;
};

// Whether `view` carries the field `name`.
bool viewHasField(const View& view, std::string_view name);
// The text of `view`'s field `name`, or nullopt (no such field, or no text in it).
std::optional<std::string> viewFieldText(const View& view, std::string_view name);

}  // namespace platform::ui
