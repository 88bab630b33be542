// Query reading and URL checking for the Pennon Microblog client. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora::PenAdditions {

// The pairs of a query text: the text split at "&", each piece split at "="; a piece giving
// exactly two parts adds name -> value, the value percent-unescaped in UTF-8 ('+' stays '+').
// Pieces without "=", with more than one "=", or whose value does not unescape are left out.
// The dictionary is ordered by name; a later piece with the same name replaces an earlier one.
platform::Value::Dictionary getQueryDict(std::string_view query);

// The URL `str` names, after trimming white space at both ends: "http://" + the text when it
// has no "://"; the trimmed text when its scheme is "http" or "https" in any case; nullopt for
// any other scheme (logged "error:this is not a url scheme") and for a text of white space only.
// A missing text is the caller's error: in a debug build it fails the assertion "str != nil" of
// PenSdkBase (a thrown platform::Exception named "NSInternalInconsistencyException"); otherwise
// it gives nullopt.
std::optional<std::string> generateUrlWithType(const std::optional<std::string>& str);

}  // namespace tidora::PenAdditions
