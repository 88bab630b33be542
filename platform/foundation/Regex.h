// Regular expressions over UTF-8 text, with ICU's syntax (the one the original platform used):
// `\d`, `\p{Han}`, `(?i)`, named groups, `$1` in replacement templates. A bad pattern is an
// error value, never an exception. Positions are reported in UTF-16 units, like every other
// index into text that the code above handles.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct URegularExpression;

namespace platform {

struct RegexOptions {
  bool caseInsensitive = false;
  // '^' and '$' match at line breaks, not only at the ends of the text.
  bool multiline = false;
  // '.' matches line breaks too.
  bool dotMatchesLineBreaks = false;
};

struct RegexMatch {
  // groups[0] is the whole match, groups[n] the n-th capture group; a group that took no part
  // in the match is nullopt (an empty capture is "").
  std::vector<std::optional<std::string>> groups;
  // Where the whole match lies in the text, in UTF-16 units.
  size_t location = 0;
  size_t length = 0;
};

// A compiled pattern. Movable, not copyable; all methods are const and may be called from
// several threads at once (each call matches on its own clone of the compiled pattern).
class Regex {
 public:
  // The compiled pattern, or nullopt with a description in *error when the pattern is invalid.
  static std::optional<Regex> create(std::string_view pattern, RegexOptions options = {},
                                     std::string* error = nullptr);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // True when the pattern matches the whole text (not just a part of it).
  bool matches(std::string_view text) const;
  // The leftmost match anywhere in the text, or nullopt when there is none.
  std::optional<RegexMatch> firstMatch(std::string_view text) const;
  // Every non-overlapping match, left to right.
  std::vector<RegexMatch> allMatches(std::string_view text) const;
  // The pieces of text between matches, empty pieces included ("a,,b" split by "," is
  // {"a", "", "b"}). Empty matches do not split. Text without a match gives {text}.
  std::vector<std::string> split(std::string_view text) const;
  // The text with every match replaced by `replacement`, in which "$n" stands for group n and
  // '\' escapes the next character. nullopt when the template names a group the pattern lacks.
  std::optional<std::string> replace(std::string_view text, std::string_view replacement) const;

 private:
  struct Closer {
    void operator()(URegularExpression* regex) const;
  };
  using Handle = std::unique_ptr<URegularExpression, Closer>;

  explicit Regex(Handle compiled);
  Handle clone() const;

  Handle compiled_;
};

// One-shot forms of the methods above, compiling `pattern` on every call. When the pattern is
// invalid they answer false / nullopt and describe the problem in *error; on success *error is
// left untouched.
bool regexMatches(std::string_view text, std::string_view pattern, std::string* error = nullptr);
std::optional<RegexMatch> regexFirstMatch(std::string_view text, std::string_view pattern,
                                          std::string* error = nullptr);
std::optional<std::vector<std::string>> regexSplit(std::string_view text, std::string_view pattern,
                                                   std::string* error = nullptr);
std::optional<std::string> regexReplace(std::string_view text, std::string_view pattern,
                                        std::string_view replacement, std::string* error = nullptr);

}  // namespace platform
