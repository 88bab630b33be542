// Errors as a person reads them in a command's output. The SDKs hand their callers errors in
// the phone's form, a domain, a code and a dictionary of details, and some write their texts in
// Chinese whatever the user's language. A command's line says in words what went wrong, with
// the domain and code after it in parentheses for whoever looks further.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "publish/ZNShare/SDK/TunoZone/APIResponse.h"

namespace platform::ui {
class WebView;
}  // namespace platform::ui

namespace tidora::app {

// `error` in words, then "(DOMAIN CODE)": "the service's answer could not be read
// (MicroblogSDKErrorDomain 101)". The words come from what the domain's codes mean, else from the
// error's description or the reason the service gave in its details, else "no reason given".
// Secrets are cut as the logs cut them, control characters show as "\xHH", and the SDKs' Chinese
// texts follow the run's language (runLanguageText). An app's error that carries the platform's
// own (a refused token, SDKUtility::platformErrorOf) is followed by ": " and that one, said the
// same way, so that the platform's code stands beside the app's. One line, never empty.
std::string readableError(const platform::Error& error);

// A Tuno call's failure, its domain, code and text, as readableError says an error.
std::string readableError(const APIResponse& failure);

// `text`, one of the texts the SDKs write in Chinese for people, in the run's language: as it is
// in a Chinese run (zh-Hans, zh-Hant), in English in any other. Any other text comes back as it
// is.
std::string runLanguageText(std::string_view text);

// Where a web view stands, for a line that says a page did not show: "the web view is at URL"
// (secrets cut), or "the web view has loaded no page" when it has no address yet.
std::string webViewWhereabouts(std::string_view url);

// Why the last load of `web` failed, in words as readableError says an error (a service that does
// not answer named by its address, the engine's refusal of a port); nullopt when it did not fail.
std::optional<std::string> lastLoadFailure(const platform::ui::WebView& web);

// The same after ": ", to follow a line that says what did not come of a page; "" when the last
// load did not fail.
std::string lastLoadFailureReason(const platform::ui::WebView& web);

// Why the page `web` was waiting for did not show, to follow a line that says so: ": " and why
// its last load failed (lastLoadFailure); when no load failed, ": the login ended first" when
// `endedFirst` (the login ended before its page showed), else " (" webViewWhereabouts ")".
std::string pageNotShownReason(const platform::ui::WebView& web, bool endedFirst = false);

}  // namespace tidora::app
