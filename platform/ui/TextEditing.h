// The text arithmetic that text fields and text views share: ranges counted in UTF-16 units (the
// unit every editing delegate is told about), replacing such a range in UTF-8 text, and cutting
// text into user-perceived characters (grapheme clusters), which is what one key press types
// and what one backspace removes. An emoji with a skin tone or a flag is one character here,
// four UTF-16 units long.
//
// Every function works only on what it is given and may be called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// A run of UTF-16 units: [location, location + length).
struct TextRange {
  size_t location = 0;
  size_t length = 0;

  size_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The text with the UTF-16 units of `range` replaced by `replacement`. nullopt when the range
// runs past the end of the text or either edge falls between the two halves of a surrogate pair.
std::optional<std::string> replaceUtf16Range(std::string_view text, TextRange range,
                                             std::string_view replacement);

// The text cut into grapheme clusters, in order; their concatenation is the text. Ill-formed
// UTF-8 is repaired first (each bad sequence becomes one U+FFFD character).
std::vector<std::string> graphemeClusters(std::string_view text);

// The range of the grapheme cluster that ends at UTF-16 index `end`: what a backspace with the
// cursor there deletes. nullopt when `end` is 0, past the end, or not at a cluster boundary.
std::optional<TextRange> graphemeRangeBefore(std::string_view text, size_t end);

// The editing step that follows a delegate's consent: replaces `range` of `text` with
// `replacement` and puts the cursor (`selection`, empty) just after it. False, and neither
// changes, when the range no longer fits the text (the delegate may have changed it meanwhile).
bool replaceAndPlaceCursor(std::string& text, TextRange& selection, TextRange range,
                           std::string_view replacement);

// What one backspace deletes: the selection when it is not empty, else the character before the
// cursor. nullopt when there is nothing to delete.
std::optional<TextRange> rangeToDeleteBackward(std::string_view text, TextRange selection);

// Types `text` one character (grapheme cluster) at a time through `type`, stopping as soon as
// `stillEditing` answers false (a delegate may end the editing part-way). Answers how many
// characters `type` accepted.
size_t typeCharacters(std::string_view text, const std::function<bool()>& stillEditing,
                      const std::function<bool(const std::string&)>& type);

}  // namespace platform::ui
