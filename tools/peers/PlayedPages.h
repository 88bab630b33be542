// What the platforms played on loopback share in answering: their HTML and JSON answers, the
// fields they look up, the lines they print with secrets cut short, and the tokens they give,
// which are keyed digests of the account so that a later run's peer (with the same key) takes a
// token an earlier run stored.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/FakeServer.h"

namespace platform {

// Whether `contentType` starts with `type` (lower case), whatever the case it was sent in.
bool playedTypeIs(std::string_view contentType, std::string_view type);

// `text` safe inside an HTML element or a double-quoted attribute; `apostrophes` escapes "'" too,
// for pages that put text in single quotes.
std::string playedHtmlEscaped(std::string_view text, bool apostrophes = false);

// A page of a played platform, legible in a phone-sized web view: `header` in the bar at its
// top, `title` the document's, `style` its sheet and `content` the HTML under the bar; the
// header and the title are escaped as playedHtmlEscaped escapes them.
std::string playedPage(std::string_view header, std::string_view title, std::string_view style,
                       std::string_view content, bool apostrophes = false);

// `body` answered as a UTF-8 HTML page, or as UTF-8 JSON.
FakeResponse playedHtml(std::string body, int status = 200);
FakeResponse playedJson(std::string body, int status = 200);

// The first value of `name` in `params`; nullopt when it is not there.
std::optional<std::string> playedField(const FakeRequest::Params& params, std::string_view name);

// `fields` for a printed line: "name=value" pairs, the value of every credential (a token, a
// code, a secret, an open id or key, a signature) cut by maskSecret to at most six characters.
std::string playedShownFields(const FakeRequest::Params& fields);

// A login form's answer for a printed line: "action=allow account=NAME", the account whole (it is
// no secret, and the line is how a reader tells whose login it was); a password is not shown.
std::string playedLoginShown(const FakeRequest::Params& form);

// The token a platform keyed with `key` gives `account`: `prefix`, the account in hexadecimal,
// ".", and a keyed digest of the account.
std::string playedToken(std::string_view prefix, std::string_view key, std::string_view account);
// The account whose token playedToken made `token`; nullopt for any other text.
std::optional<std::string> playedTokenAccount(std::string_view prefix, std::string_view key,
                                              std::string_view token);
// An id a platform keyed with `key` gives `account` for `purpose` ("openid", ...): 32 upper-case
// hexadecimal digits, the same from run to run.
std::string playedDigestId(std::string_view key, std::string_view purpose,
                           std::string_view account);

}  // namespace platform
