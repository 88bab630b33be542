/*
 * Builds the answers, printed request fields and tokens of the played platforms, from the
 * arguments alone: nothing is kept between calls. Text for a page passes through playedHtmlEscaped
 * into playedPage, and playedHtml makes the result a response. playedTokenAccount checks a token
 * by making it again with playedToken, so the two hold to one format.
 */
#include "tools/peers/PlayedPages.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/crypto/Digest.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "tools/peers/ShownField.h"

namespace platform {

// Only `contentType` is lowered, so a `type` with capitals never matches. What follows the prefix,
// such as "; boundary=x", is ignored.
bool playedTypeIs(std::string_view contentType, std::string_view type) {
  return contentType.size() >= type.size() && toLower(contentType.substr(0, type.size())) == type;
}

std::string playedHtmlEscaped(std::string_view text, bool apostrophes) {
  std::string out;
  // One pass over the source, so the "&" of an entity just written is not escaped again: "<" gives
  // "&lt;", never "&amp;lt;".
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += apostrophes ? "&#39;" : "'";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string playedPage(std::string_view header, std::string_view title, std::string_view style,
                       std::string_view content, bool apostrophes) {
  // `style` and `content` go in as they are, so a caller escapes any outside text in them first.
  return fmt::format(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, maximum-scale=1, "
      "user-scalable=no\"><title>{}</title><style>{}</style></head>\n<body><header>{}"
      "</header><main>\n{}\n</main></body></html>\n",
      playedHtmlEscaped(title, apostrophes), style, playedHtmlEscaped(header, apostrophes),
      content);
}

FakeResponse playedHtml(std::string body, int status) {
  FakeResponse response = FakeResponse::text(std::move(body), status);
  response.contentType = "text/html; charset=utf-8";
  return response;
}

FakeResponse playedJson(std::string body, int status) {
  FakeResponse response = FakeResponse::text(std::move(body), status);
  response.contentType = "application/json; charset=utf-8";
  return response;
}

std::optional<std::string> playedField(const FakeRequest::Params& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string playedShownFields(const FakeRequest::Params& fields) {
  std::string shown;
  for (const auto& [name, value] : fields) {
    // Whether a value is cut depends on its name alone, so a new credential field needs a name
    // isSecretName knows.
    shown += fmt::format("{}{}={}", shown.empty() ? "" : " ", shownField(name),
                         isSecretName(name) ? maskSecret(value) : shownField(value));
  }
  return shown;
}

std::string playedLoginShown(const FakeRequest::Params& form) {
  return fmt::format("action={} account={}", shownField(playedField(form, "action").value_or("")),
                     shownField(playedField(form, "account").value_or("")));
}

std::string playedToken(std::string_view prefix, std::string_view key, std::string_view account) {
  // Hexadecimal holds no ".", so the first one ends the account, as long as `prefix` has none.
  return std::string(prefix) + hexEncode(account) + "." +
         hexEncode(hmacSha1(key, "access_token\n" + std::string(account)));
}

std::optional<std::string> playedTokenAccount(std::string_view prefix, std::string_view key,
                                              std::string_view token) {
  if (!token.starts_with(prefix)) return std::nullopt;
  const size_t dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto account = hexDecode(token.substr(prefix.size(), dot - prefix.size()));
  if (!account) return std::nullopt;
  std::string text(account->begin(), account->end());
  // Comparing the whole token checks the digest and refuses anything appended to it.
  if (text.empty() || playedToken(prefix, key, text) != token) return std::nullopt;
  return text;
}

std::string playedDigestId(std::string_view key, std::string_view purpose,
                           std::string_view account) {
  // SHA-1 gives 40 hexadecimal digits, of which 32 stay. The line break keeps purpose "ab" with
  // account "c" apart from "a" with "bc".
  return toUpper(
      hexEncode(hmacSha1(key, std::string(purpose) + "\n" + std::string(account))).substr(0, 32));
}

}  // namespace platform
