/*
 * Wraps ICU's regular expressions for UTF-8 callers. A pattern is compiled once into a handle, and
 * each matching call then clones that handle, converts the text to UTF-16, binds the two in a
 * Matcher and converts the results back. ICU keeps the current match inside the expression object,
 * so the clone is what keeps concurrent calls apart, and the Matcher must stay in place while ICU
 * points at its text. Setup failures turn into a fallback chosen by each method, and the free
 * functions at the end compile and match in one go.
 */
#include "platform/foundation/Regex.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include <string>
#include <utility>

#include "platform/foundation/Strings.h"

namespace platform {
namespace {

// A clone of the compiled pattern bound to one text. The text is owned here because ICU keeps
// only a pointer to it.
struct Matcher {
  std::u16string text;
  // Borrowed: the Handle in the calling method owns the clone and closes it after the matcher is
  // gone.
  URegularExpression* regex = nullptr;

  // Pass true once to search from the start of the text, then false to continue after the previous
  // match. An ICU error while matching counts as no further match, which also ends the callers'
  // loops.
  bool find(bool first) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = first ? uregex_find(regex, 0, &status) : uregex_findNext(regex, &status);
    return found && U_SUCCESS(status);
  }
  // Offsets are in UTF-16 units into text. A group that took no part, or any ICU error, gives {-1,
  // -1}, while an empty capture gives equal, non-negative ends.
  std::pair<int32_t, int32_t> range(int32_t group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = uregex_start(regex, group, &status);
    const int32_t end = uregex_end(regex, group, &status);
    if (U_FAILURE(status) || start < 0 || end < start) return {-1, -1};
    return {start, end};
  }
  // Valid only after find has returned true, since it reads the match state held by ICU. The
  // strings are copies and outlive the matcher.
  RegexMatch current() const {
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(regex, &status);
    // ICU's group count leaves out group 0, the whole match, hence the <=: a pattern with 3
    // captures fills 4 entries.
    for (int32_t group = 0; group <= groups && U_SUCCESS(status); ++group) {
      const auto [start, end] = range(group);
      if (start < 0) {
        // The placeholder keeps later groups at their own numbers.
        match.groups.emplace_back(std::nullopt);
        continue;
      }
      match.groups.emplace_back(toUtf8(std::u16string_view(text).substr(
          static_cast<size_t>(start), static_cast<size_t>(end - start))));
      if (group == 0) {
        match.location = static_cast<size_t>(start);
        match.length = static_cast<size_t>(end - start);
      }
    }
    return match;
  }
};

void describe(UErrorCode status, const UParseError& where, std::string* error) {
  if (!error) return;
  *error = std::string("invalid regular expression: ") + u_errorName(status);
  // A negative offset means that ICU reported no position, so none is printed.
  if (where.offset >= 0) *error += " at offset " + std::to_string(where.offset);
}

}  // namespace

// The ICU type is opaque, so the handle has to go back through ICU's own close function and not
// through delete.
void Regex::Closer::operator()(URegularExpression* regex) const {
  uregex_close(regex);
}

Regex::Regex(Handle compiled) : compiled_(std::move(compiled)) {}
// A moved-from Regex holds a null handle. Cloning that fails, so its matching methods answer with
// their fallbacks.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::create(std::string_view pattern, RegexOptions options,
                                   std::string* error) {
  const std::u16string source = toUtf16(pattern);
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotMatchesLineBreaks) flags |= UREGEX_DOTALL;
  UParseError where{};
  where.offset = -1;
  // ICU functions return at once if the status passed in already holds a failure, so it must start
  // at zero; the same goes for each status variable in these methods.
  UErrorCode status = U_ZERO_ERROR;
  Handle compiled(
      uregex_open(source.data(), static_cast<int32_t>(source.size()), flags, &where, &status));
  if (U_FAILURE(status) || !compiled) {
    describe(status, where, error);
    return std::nullopt;
  }
  return Regex(std::move(compiled));
}

// An ICU expression carries its text and match position along with the pattern, so matching
// directly on compiled_ would let calls from several threads overwrite each other. Returns an
// empty handle on failure, which withMatcher turns into the fallback.
Regex::Handle Regex::clone() const {
  UErrorCode status = U_ZERO_ERROR;
  Handle copy(uregex_clone(compiled_.get(), &status));
  if (U_FAILURE(status)) return nullptr;
  return copy;
}

namespace {

// Runs `body` with a matcher over `text`; answers `fallback` if ICU cannot set one up (out of
// memory, or a text beyond ICU's 2^31 unit limit).
template <typename Result, typename Body>
Result withMatcher(URegularExpression* clone, std::string_view text, Result fallback, Body body) {
  if (!clone) return fallback;
  Matcher matcher{toUtf16(text), clone};
  // Must precede the cast to int32_t below, which would otherwise change the length.
  if (matcher.text.size() > INT32_MAX) return fallback;
  UErrorCode status = U_ZERO_ERROR;
  // ICU stores this pointer without copying. The matcher is therefore complete before the call and
  // is passed on by reference: a short string keeps its characters inside the object, so moving it
  // would leave ICU with a stale address.
  uregex_setText(clone, matcher.text.data(), static_cast<int32_t>(matcher.text.size()), &status);
  if (U_FAILURE(status)) return fallback;
  return body(matcher);
}

}  // namespace

bool Regex::matches(std::string_view text) const {
  const Handle regex = clone();
  return withMatcher(regex.get(), text, false, [](Matcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    // Asks for a match that reaches the end of the text, which differs from finding one and
    // comparing its length: "a|ab" matches all of "ab", although a search would stop at "a".
    const bool matched = uregex_matches(m.regex, 0, &status);
    return matched && U_SUCCESS(status);
  });
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
  const Handle regex = clone();
  return withMatcher(regex.get(), text, std::optional<RegexMatch>(),
                     [](Matcher& m) -> std::optional<RegexMatch> {
                       if (!m.find(true)) return std::nullopt;
                       return m.current();
                     });
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
  const Handle regex = clone();
  return withMatcher(regex.get(), text, std::vector<RegexMatch>(), [](Matcher& m) {
    std::vector<RegexMatch> all;
    // Empty matches do not stall the loop, because ICU moves on by one character after them: "a*"
    // on "b" gives two empty matches, at 0 and at 1.
    for (bool found = m.find(true); found; found = m.find(false)) all.push_back(m.current());
    return all;
  });
}

std::vector<std::string> Regex::split(std::string_view text) const {
  const Handle regex = clone();
  return withMatcher(regex.get(), text, std::vector<std::string>{std::string(text)},
                     [](Matcher& m) {
                       std::vector<std::string> pieces;
                       const std::u16string_view all(m.text);
                       size_t pieceStart = 0;
                       for (bool found = m.find(true); found; found = m.find(false)) {
                         const auto [start, end] = m.range(0);
                         // Leaves pieceStart alone, so the text around an empty match stays in one
                         // piece.
                         if (start < 0 || start == end) continue;
                         // For "a,,b," split by ",", the matches are 1-2, 2-3 and 4-5. The pieces
                         // are "a", "" and "b", with pieceStart going to 2, 3 and 5.
                         pieces.push_back(toUtf8(all.substr(pieceStart, start - pieceStart)));
                         pieceStart = static_cast<size_t>(end);
                       }
                       // The rest after the last match, added even when empty. pieceStart may
                       // equal the text length, which substr accepts.
                       pieces.push_back(toUtf8(all.substr(pieceStart)));
                       return pieces;
                     });
}

std::optional<std::string> Regex::replace(std::string_view text,
                                          std::string_view replacement) const {
  const Handle regex = clone();
  const std::u16string templ = toUtf16(replacement);
  return withMatcher(regex.get(), text, std::optional<std::string>(),
                     [&templ](Matcher& m) -> std::optional<std::string> {
                       // A first guess with some spare room; group references can make the result
                       // larger than this.
                       std::u16string out(m.text.size() + templ.size() + 16, u'\0');
                       for (int attempt = 0; attempt < 2; ++attempt) {
                         UErrorCode status = U_ZERO_ERROR;
                         uregex_reset(m.regex, 0, &status);
                         const int32_t length = uregex_replaceAll(
                             m.regex, templ.data(), static_cast<int32_t>(templ.size()), out.data(),
                             static_cast<int32_t>(out.size()), &status);
                         // Overflow is also a failure code, so it has to be tested before
                         // U_FAILURE. ICU still reports the full length needed, and the second
                         // attempt gets exactly that. Having no room for a terminator is only a
                         // warning, so an exact fit succeeds.
                         if (status == U_BUFFER_OVERFLOW_ERROR) {
                           out.assign(static_cast<size_t>(length), u'\0');
                           continue;
                         }
                         if (U_FAILURE(status)) return std::nullopt;
                         out.resize(static_cast<size_t>(length));
                         return toUtf8(out);
                       }
                       return std::nullopt;
                     });
}

// False covers both an invalid pattern and a text that does not match; only the error text tells
// them apart.
bool regexMatches(std::string_view text, std::string_view pattern, std::string* error) {
  const auto regex = Regex::create(pattern, {}, error);
  return regex && regex->matches(text);
}

std::optional<RegexMatch> regexFirstMatch(std::string_view text, std::string_view pattern,
                                          std::string* error) {
  const auto regex = Regex::create(pattern, {}, error);
  if (!regex) return std::nullopt;
  return regex->firstMatch(text);
}

std::optional<std::vector<std::string>> regexSplit(std::string_view text, std::string_view pattern,
                                                   std::string* error) {
  const auto regex = Regex::create(pattern, {}, error);
  if (!regex) return std::nullopt;
  return regex->split(text);
}

std::optional<std::string> regexReplace(std::string_view text, std::string_view pattern,
                                        std::string_view replacement, std::string* error) {
  const auto regex = Regex::create(pattern, {}, error);
  if (!regex) return std::nullopt;
  auto replaced = regex->replace(text, replacement);
  // replace gives no reason for its failure, so this fixed text is reported. A pattern error has
  // already returned above with its own message.
  if (!replaced && error) *error = "invalid replacement template";
  return replaced;
}

}  // namespace platform
