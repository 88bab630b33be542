// One rule for every line that may carry a credential (a token, a refresh token, an
// authorization code, a client or app secret, an open id or open key, a signature, a device
// token): the value shows at most its first six characters, followed by "...". The clients'
// logs, the commands' output and the local services' lines all cut secrets here, so a reader can
// tell two values apart without being able to reuse one.
//
// Everything here reads the line from start to end in one pass, each byte a bounded number of
// times (no regular expressions, no recursion), so a hostile answer of any length costs time in
// proportion to its size. Pure; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// What follows the kept characters of a cut secret.
inline constexpr std::string_view kSecretCutMark = "...";
// The most characters of a secret a line shows.
inline constexpr size_t kSecretShownLength = 6;

// `value` cut for a line: its first characters, at most six and never more than half of it,
// then "...". The kept part stops early at any byte other than a letter, digit or one of
// "-_.~+/" (a blank, a quote, "&", "#", "%", a backslash, a control or non-ASCII byte), so what
// is shown is one plain word that maskSecrets, reading the line again, keeps as it is. An empty
// value stays empty: there is nothing to hide.
std::string maskSecret(std::string_view value);

// True when `name` names a credential: access_token, refresh_token, token, code,
// client_secret, app_secret, secret, openid, openkey, signature, oauth_token,
// oauth_token_secret, oauth_signature, oauth_consumer_secret, access_token_secret, password,
// device_token or authorization, in any letter case and with or without the underscores
// (accessToken, openId, appsecret, OPEN_ID, devicetoken).
bool isSecretName(std::string_view name);

// `line` with the value of every credential it names cut by maskSecret. Found forms: query and
// form pairs (name=value, up to "&", "#", a blank, a quote, "<", ">", ",", ";" or a
// backslash; name="value" and name=\"value\" up to the closing quote), the same
// percent-encoded inside another URL (name%3Dvalue, up to "%26" or "%23"), JSON members
// ("name": "value", also inside JSONP and with the quotes escaped as \" or %22; a bare value such
// as a number, up to what ends a pair or "}" or "]"; each element of an array), "name: value"
// lines and headers ("Authorization: Bearer value" cuts the word after the scheme, or all its
// quotes hold; OAuth's parameters, quoted or not, are pairs of their own, so its public
// oauth_consumer_key stays whole), and the entries of a described dictionary (name = value;
// "name" = "value"; "name"="value"; each element of an array, name = ( first, second );). The
// password of a URL's user information (scheme://user:password@host, also written
// ":\/\/" in JSON and percent-encoded) is cut wherever the URL stands. A name counts only as a
// whole word ("error_code" is not "code"), read with its escapes decoded (access%5Ftoken,
// access\u005ftoken). A bare value that stands for none (null, true, false, nil, none, "(null)")
// or is a number of at most five digits (a status: "code": 0, "Status code: 404") is no
// credential, and neither is the code of an error's description ("Error Domain=D Code=-1001")
// nor what follows the phrase "error code:" (ECONNREFUSED, 111). A value already in
// maskSecret's form is kept as it is, so masking twice changes nothing.
//
// The scan reads on inside each value it cut, so a name a value swallowed (code="open_id":"...")
// still has its own value cut; a value that starts inside one already cut is not read again.
std::string maskSecrets(std::string_view line);

// What a line shows of the value of a field (a form's, a query's) named `name`: cut by maskSecret
// when the name names a credential, else with the credentials it holds cut by maskSecrets.
std::string maskField(std::string_view name, std::string_view value);

// The same, after every occurrence of each non-empty text of `literals` was replaced by its
// maskSecret form: for secrets a caller knows but no name in the line marks.
std::string maskSecrets(std::string_view line, std::span<const std::string> literals);

}  // namespace platform
