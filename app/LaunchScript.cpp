/*
 * Turns script text and launch arguments into checked values, or into the words that say why they
 * are refused. parseScript cuts the text into lines and hands each to parseScriptLine, which takes
 * the verb off the front and leaves the other words to the branch or helper for that verb. The
 * helpers share one convention: nextWord shortens the caller's view as it reads, so whatever is
 * left at the end of a line without free text makes it refused. Rules between lines, and line
 * numbers, belong to parseScript alone. Push text goes through parsePushPayload both from a script
 * and from launchOptionsFor, so the two refuse the same payloads.
 */
#include "app/LaunchScript.h"

#include <fmt/core.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/ui/Application.h"

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;
using LineResult = std::variant<std::optional<ScriptEvent>, ScriptError>;

// Longest real wait of one line: a script that means days advances the clock instead.
constexpr double kLongestWait = 600;

// "\r" counts as a blank, so a script saved with CRLF line ends still parses: "fetch\r" is trimmed
// to "fetch".
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's text and lives no longer than that text does. A text of
// blanks alone comes back empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the first word; `rest` keeps what follows, trimmed.
std::string_view nextWord(std::string_view& rest) {
  rest = trim(rest);
  // With no word left, both the result and `rest` are empty, so callers test the word they got
  // instead of asking first.
  size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  // Trimming here lets a caller take `rest` as free text or test it with empty(): "text  Sign in"
  // leaves "Sign in", with the blank inside it kept.
  rest = trim(rest.substr(end));
  return word;
}

// Longest jump of the clock in one line: ten years, past every interval the app keeps.
constexpr double kLongestAdvance = 3650.0 * 86400;

// The line stays 0 because one line does not know its place in the script; parseScript fills it
// in.
LineResult fail(std::string reason) {
  return ScriptError{0, std::move(reason)};
}

// "90", "90s", "15m", "2h", "6d" in seconds, more than 0 and at most kLongestAdvance.
std::optional<double> amount(std::string_view text) {
  double unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 's': unit = 1; break;
      case 'm': unit = 60; break;
      case 'h': unit = 3600; break;
      case 'd': unit = 86400; break;
      // 0 marks a last character that is no unit letter: it stays in the text as part of the
      // number, and the unit goes back to 1 below. "90" is thus read whole, while "15m" becomes 15
      // times 60, or 900.
      default: unit = 0; break;
    }
    if (unit != 0) text.remove_suffix(1);
    else unit = 1;
  }
  // The range bounds the number before its unit is applied, so the product is checked again: 4000
  // is within the range, but "4000d" makes 345600000 seconds, over the limit of 315360000, and is
  // refused.
  const auto value = platform::numberIn(text, {.whole = false, .low = 0, .high = kLongestAdvance});
  if (!value || *value * unit <= 0 || *value * unit > kLongestAdvance) return std::nullopt;
  return *value * unit;
}

// The name becomes a file in the screenshot folder. "/" is not among the allowed characters, so it
// stays a single path component, and refusing a leading "." rules out "..". Bytes outside ASCII
// are refused too.
bool isFileName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.size() > 100) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// `event` arrives with its source already set and is returned filled in. "wait for" also parses
// its view with this method and then changes the kind.
LineResult parseTap(std::string_view rest, ScriptEvent event) {
  const std::string_view how = nextWord(rest);
  if (how == "tag") {
    // The bounds are those of int, so the cast below cannot go out of range.
    constexpr platform::NumberRange kTags{.whole = true,
                                          .low = std::numeric_limits<int>::min(),
                                          .high = std::numeric_limits<int>::max()};
    const auto tag = platform::numberIn(rest, kTags);
    if (!tag) return fail("tap tag takes a whole number");
    if (*tag == 0) return fail("tap tag 0 names every view without a tag: give another number");
    event.kind = Kind::TapTag;
    event.tag = static_cast<int>(*tag);
    return event;
  }
  if (how == "text") {
    // The whole remainder is the text, blanks inside it included, so no quotes are needed and any
    // typed are part of the text.
    if (rest.empty()) return fail("tap text takes the text shown on the view");
    event.kind = Kind::TapText;
    event.text = std::string(rest);
    return event;
  }
  if (how == "at") {
    // A point off the window is the run's to find nothing at, as a finger beside the screen.
    constexpr platform::NumberRange kPoints{
        .whole = false, .low = 0, .high = std::numeric_limits<double>::max()};
    // X and Y are read in separate statements because each nextWord takes a word off `rest`, and
    // the order must hold. "10 20 30" leaves "30" behind and is refused.
    const auto x = platform::numberIn(nextWord(rest), kPoints);
    const auto y = platform::numberIn(nextWord(rest), kPoints);
    if (!x || !y || !rest.empty()) return fail("tap at takes two numbers, X and Y, of 0 or more");
    event.kind = Kind::TapPoint;
    event.x = *x;
    event.y = *y;
    return event;
  }
  return fail("tap takes \"tag N\", \"text TEXT\" or \"at X Y\"");
}

LineResult parsePush(std::string_view rest, ScriptEvent event) {
  const std::string_view how = nextWord(rest);
  if (how != "receive" && how != "open") return fail("push takes \"receive JSON\" or \"open JSON\"");
  // All that follows the second word is the payload, so the JSON may contain blanks. "push open"
  // alone gives "push open: a JSON object is needed".
  auto payload = parsePushPayload(rest);
  if (const auto* why = std::get_if<std::string>(&payload)) {
    return fail("push " + std::string(how) + ": " + *why);
  }
  event.kind = how == "receive" ? Kind::ReceivePush : Kind::OpenPush;
  event.payload = std::move(std::get<platform::Value>(payload));
  return event;
}

}  // namespace

LineResult parseScriptLine(std::string_view line) {
  std::string_view rest = trim(line);
  // "#" starts a comment only as the first character of a line; in "tap text #1" it belongs to the
  // text.
  if (rest.empty() || rest.front() == '#') return std::optional<ScriptEvent>{};
  ScriptEvent event;
  // Copied before the verb is read, since nextWord shortens `rest`.
  event.source = std::string(rest);
  const std::string verb(nextWord(rest));

  // Events that take nothing after their words.
  struct Plain {
    const char* verb;
    const char* object;  // a second word the event needs, or nullptr
    Kind kind;
  };
  static constexpr Plain kPlain[] = {
      {"resign", nullptr, Kind::ResignActive},
      {"activate", nullptr, Kind::BecomeActive},
      {"background", nullptr, Kind::Background},
      {"foreground", nullptr, Kind::Foreground},
      {"fetch", nullptr, Kind::Fetch},
      {"memory-warning", nullptr, Kind::MemoryWarning},
      {"terminate", nullptr, Kind::Terminate},
      {"notification", "open", Kind::OpenNotification},
  };
  // A matching verb always returns from inside the loop, with an event or a refusal, so the
  // branches below see only the other verbs.
  for (const Plain& plain : kPlain) {
    if (verb != plain.verb) continue;
    // The second word is read only where the table asks for one. "fetch now" therefore still has
    // "now" in `rest` and is refused below, while "notification open" leaves nothing.
    if (plain.object && nextWord(rest) != plain.object) {
      return fail(fmt::format("{} takes \"{}\"", plain.verb, plain.object));
    }
    if (!rest.empty()) {
      return fail(fmt::format("{}{}{} takes nothing more", plain.verb, plain.object ? " " : "",
                              plain.object ? plain.object : ""));
    }
    event.kind = plain.kind;
    return event;
  }

  if (verb == "tap") return parseTap(rest, std::move(event));
  if (verb == "push") return parsePush(rest, std::move(event));
  if (verb == "answer") {
    // The title is the whole remainder, so "answer Save Draft" needs no quotes.
    if (rest.empty()) return fail("answer takes the title of a button");
    event.kind = Kind::Answer;
    event.text = std::string(rest);
    return event;
  }
  if (verb == "open") {
    const std::string_view url = nextWord(rest);
    // The search for ":" comes first because it also turns away an empty word, on which front()
    // must not be called. A leading ":" means there is no scheme before it.
    if (url.find(':') == std::string_view::npos || url.front() == ':' || !rest.empty()) {
      return fail("open takes one URL with its scheme");
    }
    event.kind = Kind::OpenURL;
    event.text = std::string(url);
    return event;
  }
  if (verb == "wait") {
    // A copy, so that for "wait 5" the word read here is still in `rest` for the number below.
    std::string_view what = rest;
    if (nextWord(what) == "for") {
      // The tap's words name the view: a view by its tag or its text, not a place.
      LineResult named = parseTap(what, std::move(event));
      // `event` has been moved from, so only `named` is used from here on. A refusal by parseTap
      // and a point both end in the message for "wait for"; otherwise "wait for tag 7" turns from
      // TapTag into WaitForTag with the limit as its seconds.
      auto* found = std::get_if<std::optional<ScriptEvent>>(&named);
      if (!found || !*found || (*found)->kind == Kind::TapPoint) {
        return fail("wait for takes \"tag N\" or \"text TEXT\"");
      }
      (*found)->kind = (*found)->kind == Kind::TapTag ? Kind::WaitForTag : Kind::WaitForText;
      (*found)->seconds = kWaitForLimitSeconds;
      return named;
    }
    const auto seconds =
        platform::numberIn(nextWord(rest), {.whole = false, .low = 0, .high = kLongestWait});
    // The range above includes its lower bound, so 0 has to be refused here.
    if (!seconds || !rest.empty() || *seconds == 0) {
      return fail(fmt::format("wait takes seconds, more than 0 and at most {:g}", kLongestWait));
    }
    event.kind = Kind::Wait;
    event.seconds = *seconds;
    return event;
  }
  if (verb == "advance") {
    const auto seconds = amount(nextWord(rest));
    if (!seconds || !rest.empty() || *seconds <= 0) {
      return fail(
          "advance takes an amount more than 0 and at most 3650d: seconds, or with s, m, "
          "h or d");
    }
    event.kind = Kind::Advance;
    event.seconds = *seconds;
    return event;
  }
  if (verb == "language") {
    const std::string_view name = nextWord(rest);
    const auto& languages = platform::Bundle::supportedLanguages();
    // The name must match exactly, letter case included; the refusal lists the names that would
    // do.
    if (std::find(languages.begin(), languages.end(), name) == languages.end() || !rest.empty()) {
      return fail(fmt::format("language takes one of {}", fmt::join(languages, ", ")));
    }
    event.kind = Kind::Language;
    event.text = std::string(name);
    return event;
  }
  if (verb == "screenshot") {
    const std::string_view name = nextWord(rest);
    if (!isFileName(name) || !rest.empty()) {
      return fail("screenshot takes a name of letters, digits, \"-\", \"_\" and \".\"");
    }
    event.kind = Kind::Screenshot;
    event.text = std::string(name);
    return event;
  }
  // The unknown word may be long or hold control bytes, so it is cut and escaped before it goes
  // into the message.
  return fail(fmt::format("\"{}\" is no event", textForLine(verb)));
}

// Reading goes on after a bad line, so that one run names all of them. A single error is enough
// for the events to be dropped and the errors returned instead.
std::variant<std::vector<ScriptEvent>, std::vector<ScriptError>> parseScript(
    std::string_view text) {
  // Editors on some systems save a byte-order mark first; it is no part of the first line.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<ScriptEvent> events;
  std::vector<ScriptError> errors;
  bool followsTerminate = false;
  int number = 0;
  // The second condition lets an empty script through once, as one blank line, which gives an
  // empty list of events and no error. A final "\n" does not start another line.
  while (!text.empty() || number == 0) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a further "\n", `line` has taken all the text, and emptying it ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    auto parsed = parseScriptLine(line);
    if (auto* error = std::get_if<ScriptError>(&parsed)) {
      error->line = number;
      errors.push_back(std::move(*error));
      continue;
    }
    auto& event = std::get<std::optional<ScriptEvent>>(parsed);
    if (!event) continue;
    // Events after terminate are not added, so the last one stays Terminate to the end of the
    // script and this check keeps holding. Lines that do not parse were already reported above,
    // even here.
    if (!events.empty() && events.back().kind == Kind::Terminate) {
      // Named once: the events after the first that follows are the same fault.
      if (!followsTerminate) errors.push_back({number, "nothing may follow terminate"});
      followsTerminate = true;
      continue;
    }
    // Only accepted events count: after a bad first line, a language on the second is not reported
    // as well. A second language is refused by the same test, since the first is in the list.
    if (event->kind == Kind::Language && !events.empty()) {
      // The texts are chosen once, before the app shows any.
      errors.push_back({number, "language comes before every other event, once"});
      continue;
    }
    event->line = number;
    events.push_back(std::move(*event));
  }
  if (!errors.empty()) return errors;
  return events;
}

namespace {

// The text of "aps"."badge" as the payload has it: a number the parser read is shown as typed
// ("99999999999999999999", not "1e+20"). nullopt when that is no number or the text no JSON.
class TypedBadge : public nlohmann::json::json_sax_t {
 public:
  const std::optional<std::string>& typed() const { return typed_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t n) override { return number(std::to_string(n)); }
  bool number_unsigned(number_unsigned_t n) override { return number(std::to_string(n)); }
  // An integer too large for 64 bits also arrives here, and `text` still has its digits as typed.
  bool number_float(number_float_t, const string_t& text) override { return number(text); }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& key) override {
    // open() has added a slot for each of the first two levels, so back() is there to be set.
    // Array elements have no key and leave their slot empty, so a number in an array never matches
    // "badge".
    if (depth_ <= 2) path_.back() = key;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Only the keys of the first two levels matter; deeper levels are counted, not kept.
  bool open() {
    if (++depth_ <= 2) path_.emplace_back();
    return true;
  }
  bool close() {
    // The depth before the decrement is compared, to mirror open(): closing level 3 pops nothing,
    // closing level 2 pops the slot that level added.
    if (depth_-- <= 2) path_.pop_back();
    return true;
  }
  bool number(std::string text) {
    if (depth_ == 2 && path_.size() == 2 && path_[0] == "aps" && path_[1] == "badge") {
      typed_ = std::move(text);
    }
    return true;
  }

  std::vector<std::string> path_;  // the key at each of the first two levels
  size_t depth_ = 0;
  std::optional<std::string> typed_;
};

// A second pass over the text, made only once the badge is refused, because the parsed value may
// no longer hold the digits as typed. After an exception the caller keeps the message it already
// has.
std::optional<std::string> typedBadge(std::string_view json) {
  TypedBadge badge;
  try {
    nlohmann::json::sax_parse(json.begin(), json.end(), &badge);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return badge.typed();
}

}  // namespace

std::string textForLine(std::string_view text) {
  constexpr size_t kShown = 40;
  return platform::printedText(text, kShown);
}

std::variant<platform::Value, std::string> parsePushPayload(std::string_view json) {
  if (json.find_first_not_of(" \t") == std::string_view::npos) {
    return std::string("a JSON object is needed");
  }
  std::string error;
  std::optional<platform::Value> payload = platform::parseJson(json, &error);
  if (!payload) {
    return fmt::format("{} cannot be read as a JSON object: {}", textForLine(json), error);
  }
  // Valid JSON may also be a list or a bare number, which cannot serve as a payload.
  if (!payload->isDictionary()) return textForLine(json) + " is not a JSON object";
  std::string badgeFault;
  // An empty answer alone is no refusal; only one that also fills badgeFault is.
  if (!platform::ui::Application::payloadBadge(*payload, &badgeFault) && !badgeFault.empty()) {
    if (const std::optional<std::string> typed = typedBadge(json)) {
      badgeFault = platform::ui::Application::payloadBadgeRefusal(textForLine(*typed));
    }
    return badgeFault;
  }
  return std::move(*payload);
}

std::string badLinesReport(std::string_view scriptPath, const std::vector<ScriptError>& errors) {
  std::string report;
  // The path is outside text like the reasons, so its control bytes are escaped too.
  const std::string path = platform::printedText(scriptPath);
  for (size_t i = 0; i < errors.size() && i < kBadLinesReported; ++i) {
    report += fmt::format("tidora: {}:{}: {}\n", path, errors[i].line,
                          platform::printedText(errors[i].reason));
  }
  // With 11 errors the last line says "1 more line does not parse", with 12 "2 more lines do not
  // parse".
  if (errors.size() > kBadLinesReported) {
    const size_t more = errors.size() - kBadLinesReported;
    report += fmt::format("tidora: {}: {} more line{} do{} not parse\n", path, more,
                          more == 1 ? "" : "s", more == 1 ? "es" : "");
  }
  return report;
}

std::variant<platform::ui::LaunchOptions, std::string> launchOptionsFor(
    const std::string& url, const std::string& pushJson, const std::string& localType) {
  // Each "!" gives 0 or 1 and the sum is compared: a URL with a push makes 2 and is refused, while
  // three empty strings make 0 and leave all the options unset.
  if (!url.empty() + !pushJson.empty() + !localType.empty() > 1) {
    return std::string("the app is opened by one of a URL, a push and a local notification");
  }
  platform::ui::LaunchOptions options;
  if (!url.empty()) options.url = url;
  if (!pushJson.empty()) {
    auto payload = parsePushPayload(pushJson);
    if (auto* why = std::get_if<std::string>(&payload)) return std::move(*why);
    options.remoteNotification = std::move(std::get<platform::Value>(payload));
  }
  if (!localType.empty()) {
    platform::ui::LocalNotification notification;
    notification.userInfo = platform::Value::Dictionary{{"type", localType}};
    options.localNotification = std::move(notification);
  }
  return options;
}

// launchOptionsFor sets at most one of the three, so the order of the tests matters only for
// options made elsewhere: there the URL wins, then the push.
std::string describeLaunch(const platform::ui::LaunchOptions& options) {
  if (options.url) return "launched by " + *options.url;
  if (options.remoteNotification) {
    return "launched by the push " + platform::toJson(*options.remoteNotification);
  }
  if (options.localNotification) {
    return "launched by the local notification " +
           options.localNotification->userInfo["type"].asString().value_or("");
  }
  return "launched from the home screen";
}

}  // namespace tidora::app
