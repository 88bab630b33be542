/*
 * Turns an error's domain, code and details into one line a person can read. readableError gets
 * that line from oneError, which takes the sentence from words, passes it through printedText and
 * adds the domain and code. words tries its sources in a fixed order: the meaning of a known code,
 * a service that did not answer, the form of an unusable answer, the error's description, the
 * service's reason. lastLoadFailure packs a load that got no answer into the same error form, so
 * it takes the same path. The result also depends on the run's language, which runLanguageText
 * reads at each call.
 */
#include "app/ReadableError.h"

#include <fmt/format.h>

#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "platform/net/UrlError.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequest.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogRequest.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenApi.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkRequest.h"
#include "publish/ZNShare/SDK/TunoZone/APIResponse.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace tidora::app {
namespace {

using platform::Value;

// The Chinese side is the key and is compared whole. One key is an error domain rather than a
// message, which is why oneError sends the domain through the table as well.
struct Translation {
  std::string_view chinese;
  std::string_view english;
};

// The SDKs' texts for people that can end up in an error a command prints.
constexpr Translation kTranslations[] = {
    {APIResponse::kBadContentMessage, "the server's answer is not usable content"},
    {SDKUtility::kAccessTokenRefusedDomain, "AccessToken invalid"},
    {PenApi::kLostTokenMessage, "the token is no longer valid"},
    {PenApi::kNoAnswerMessage, "not authorized, or the authorization failed"},
    {PenSdkRequest::kNotAuthorizedMessage,
     "the authorization failed or is missing; authorize again"},
    {PenSdkRequest::kNotAuthorizedLog, "the authorization failed or is missing"},
    {PenSdkOauth::kNoTicketMessage,
     "no ticket came and the authorization failed; check the keyWord"},
    {PenSdkOauth::kNoNetworkMessage, "no network connection; set up the network"},
    {PenSdkOauth::kBadAppKeyMessage, "the authorization failed; check the appKey"},
    {PenSdkOauth::kRefusedMessage, "the user refused the authorization in the web view"},
};

// The phone's description of an error that carries none of its own.
constexpr std::string_view kDefaultDescriptionStart = "The operation couldn\u2019t be completed.";

// A detail can be text or a number: "200" and 200 both come back as "200", so callers compare one
// form. An empty text counts as missing, which lets a caller go on to its next key.
std::optional<std::string> textAt(const Value& details, std::string_view key) {
  const Value& value = details[key];
  if (const std::string* text = value.stringPtr(); text && !text->empty()) return *text;
  if (value.isInteger()) return std::to_string(*value.asInteger());
  return std::nullopt;
}

// The reason a service gave in the details of its error answer, in the run's language.
std::optional<std::string> serviceReason(const Value& details) {
  if (!details.isDictionary()) return std::nullopt;
  // The order decides when an answer has several of these. With "error" as "system_error" and
  // "error_description" as "the service failed", the description wins, because "error" is read
  // last.
  for (std::string_view key : {"error_description", "error_msg", "error_reason", "msg"}) {
    if (auto text = textAt(details, key)) return runLanguageText(*text);
  }
  // "err" can be an object with its text under "msg". One that holds only a code, as {"code": 1},
  // gives nothing here and the search goes on.
  if (auto text = textAt(details["err"], "msg")) return runLanguageText(*text);
  if (auto text = textAt(details, "error")) return runLanguageText(*text);
  return std::nullopt;
}

// The scheme, host and port of the address `error` failed at ("http://127.0.0.1:5"), which
// names the service without the path or query a request carried; nullopt when it names none.
std::optional<std::string> failingService(const platform::Error& error) {
  const std::string* text = error.userInfo["NSErrorFailingURLStringKey"].stringPtr();
  if (text == nullptr) return std::nullopt;
  const std::optional<platform::Url> url = platform::Url::parse(*text);
  if (!url || url->isRelative() || url->host().empty()) return std::nullopt;
  const bool ipv6 = url->host().find(':') != std::string::npos;
  return fmt::format("{}://{}{}", url->scheme(), ipv6 ? "[" + url->host() + "]" : url->host(),
                     url->port() ? ":" + std::to_string(*url->port()) : "");
}

// What a Tuno answer that is no object with content was instead, in words.
std::optional<std::string_view> answerFormWords(const Value& details) {
  // A form not listed below gives nullopt, the same as no form at all, and words then goes on to
  // the description. The views returned are of literals, so they outlive the details.
  const std::string* form = details[APIResponse::kAnswerFormKey].stringPtr();
  if (form == nullptr) return std::nullopt;
  if (*form == APIResponse::kAnswerEmpty) return "an empty body";
  if (*form == APIResponse::kAnswerUnreadable) {
    return "bytes that are text in neither UTF-8 nor GB 18030";
  }
  if (*form == APIResponse::kAnswerArray) return "a JSON array";
  if (*form == APIResponse::kAnswerEmptyObject) return "an empty JSON object";
  if (*form == APIResponse::kAnswerNotJson) return "text that is no JSON object";
  return std::nullopt;
}

// The transport's failures to reach a service at all: a refused connection, a time-out, a host
// not found.
bool isNoAnswer(const platform::Error& error) {
  // A connection lost after it was made (-1005) is none of these three: the service was reached,
  // so words keeps the error's own description instead of saying that it does not answer.
  const platform::HttpError failure = platform::httpErrorOfUrlError(error);
  return failure == platform::HttpError::Timeout || failure == platform::HttpError::Dns ||
         failure == platform::HttpError::CannotConnect;
}

// What a code of a domain the SDKs make means, when the code alone says it. `carried`: the
// error is the platform's own, told after the app's error that carries it, which says what to do.
std::optional<std::string> knownWords(const platform::Error& error, bool carried) {
  // words asks here first, so a sentence returned here replaces the error's description. nullopt
  // means that the code alone does not say enough, and the description or the service's reason
  // gets its turn.
  const Value& details = error.userInfo;
  if (error.domain == PenSdkRequest::kErrorDomain) {
    if (error.code == PenSdkRequest::kErrorCodeUnreadableAnswer) {
      return "the platform's answer could not be read";
    }
    if (error.code == PenSdkRequest::kErrorCodeRefused) {
      const std::optional<std::string> msg = textAt(details, "msg");
      // ret and errcode show as "?" when missing, so the sentence keeps its shape; msg is simply
      // left off. With 4, 13 and "posted already" it reads "ret 4, errcode 13: posted already".
      return fmt::format(
          "the platform refused it with ret {}, errcode {}{}", textAt(details, "ret").value_or("?"),
          textAt(details, "errcode").value_or("?"), msg ? ": " + runLanguageText(*msg) : "");
    }
  } else if (error.domain == LMRequest::kErrorDomain) {
    if (error.code == LMRequest::kErrorCodeInterface) {
      const std::optional<std::string> code = textAt(details, "error_code");
      const std::optional<std::string> reason = serviceReason(details);
      return fmt::format("the service refused it{}{}", code ? " with error_code " + *code : "",
                         reason ? ": " + *reason : "");
    }
    if (error.code == LMRequest::kErrorCodeSDK) {
      // The general SDK code is told apart by a second code in the details. With any other value,
      // or none, control leaves the chain and reaches the final nullopt, so a description such as
      // "the service answered HTTP 500" is still shown.
      const std::optional<std::string> detail = textAt(details, LMRequest::kErrorCodeKey);
      if (detail == LMRequest::kSDKErrorParseError) return "the service's answer could not be read";
      if (detail == LMRequest::kSDKErrorMissingToken) {
        return "the service's answer held no token or user id";
      }
    }
  } else if (error.domain == LirraMicroblogRequest::kErrorDomain) {
    // The codes come from two classes that share this domain, so they must stay distinct or the
    // switch will not compile. Codes not listed, such as 21330, keep the service's own
    // description.
    switch (error.code) {
      case LirraMicroblogRequest::kErrorCodeParseError:
        return "the service's answer could not be read";
      case LirraMicroblog::kErrorCodeInvalidSSOParams:
        return "the client app's answer was no valid sign-on";
      case LirraMicroblog::kErrorCodeNoLifetime:
        return "the token came without a lifetime";
      case LirraMicroblog::kErrorCodeTokenExpired:
        return "the client holds no valid token";
      default:
        break;
    }
  } else if (error.domain == PennonRequest::kErrorDomain) {
    for (const int64_t refused : kDailyAppSharePageViewController::kTunoRefusedTokenCodes) {
      if (error.code == refused) {
        // When carried, this follows an app error that has already said to log in again, so the
        // advice is not given twice on one line.
        return carried ? "the platform refused the login's token"
                       : "the platform refused the login's token; log in again";
      }
    }
  } else if (error.domain == SDKUtility::kAccessTokenRefusedDomain &&
             error.code == SDKUtility::kAccessTokenRefusedCode) {
    return "the platform no longer takes the login's token; log in again";
  }
  return std::nullopt;
}

std::string words(const platform::Error& error, bool carried) {
  if (auto known = knownWords(error, carried)) return *known;
  const std::string* described = error.userInfo["NSLocalizedDescription"].stringPtr();
  // The default description only repeats the domain and code, which oneError adds anyway. Counting
  // it as no description lets the service's reason, or the general words at the end, take its
  // place.
  const bool hasDescription =
      described && !described->empty() && !described->starts_with(kDefaultDescriptionStart);
  if (isNoAnswer(error)) {
    // Without a usable address there is no service to name, and the error falls through to its
    // description.
    if (auto service = failingService(error)) {
      return fmt::format("the service at {} does not answer{}", *service,
                         hasDescription ? ": " + runLanguageText(*described) : "");
    }
  }
  // This has to come before the plain description, which would otherwise return first and drop
  // what the answer actually was.
  if (const auto form = answerFormWords(error.userInfo)) {
    const std::optional<std::string> service = failingService(error);
    return fmt::format("{}: {} answered {}",
                       hasDescription ? runLanguageText(*described) : "the answer is not usable",
                       service ? "the service at " + *service : "the service", *form);
  }
  if (hasDescription) return runLanguageText(*described);
  if (auto reason = serviceReason(error.userInfo)) {
    // Tuno's own code says more than the domain's general one.
    const bool coded = error.domain == PennonRequest::kErrorDomain &&
                       error.code != PennonRequest::kErrorCodeGeneral;
    // A general code adds nothing to the sentence, so only Tuno's specific ones are named: -9021
    // gives "with error_code -9021". In other domains the code stands only in the parentheses.
    return fmt::format("the service refused it{}: {}",
                       coded ? fmt::format(" with error_code {}", error.code) : "", *reason);
  }
  if (error.domain == PennonRequest::kErrorDomain) {
    return error.code == PennonRequest::kErrorCodeGeneral
               ? "the platform refused it"
               : fmt::format("the platform refused it with error_code {}", error.code);
  }
  return "no reason given";
}

// `error` in words, then its domain and code; `carried` as knownWords takes it.
std::string oneError(const platform::Error& error, bool carried) {
  // The length limit is passed for the words alone; the domain and code are added afterwards, so a
  // long text from a service does not push them out.
  std::string line = platform::printedText(words(error, carried), platform::kPrintedLineCharacters);
  if (!error.domain.empty()) {
    line +=
        fmt::format(" ({} {})", platform::printedText(runLanguageText(error.domain)), error.code);
  } else if (error.code != 0) {
    // Without a domain a code of 0 says nothing and is left out. A failure with only a text is
    // therefore printed as that text, with no parentheses.
    line += fmt::format(" (code {})", error.code);
  }
  return line;
}

}  // namespace

std::string runLanguageText(std::string_view text) {
  if (platform::Bundle::language().starts_with("zh")) return std::string(text);
  for (const Translation& translation : kTranslations) {
    // Only a whole match is translated, so callers must pass a text before it is joined to others
    // or altered by printedText.
    if (text == translation.chinese) return std::string(translation.english);
  }
  return std::string(text);
}

std::string readableError(const APIResponse& failure) {
  // The whole error is preferred because its details can hold the service's reason, which the
  // copied text, code and domain do not.
  if (failure.error) return readableError(*failure.error);
  Value::Dictionary details;
  if (!failure.errorMsg.empty()) details["NSLocalizedDescription"] = failure.errorMsg;
  return readableError(platform::Error(failure.errorDomain, failure.errorCode,
                                       details.empty() ? Value() : Value(std::move(details))));
}

std::string readableError(const platform::Error& error) {
  std::string line = oneError(error, false);
  // A refused token is reported with the app's own error, which carries the platform's: its code
  // and words follow the app's. One level: the platform's error carries none.
  if (const std::optional<platform::Error> platformError = SDKUtility::platformErrorOf(error)) {
    // oneError is called here instead of readableError, so the chain stops after the carried
    // error.
    line += ": " + oneError(*platformError, true);
  }
  return line;
}

std::string webViewWhereabouts(std::string_view url) {
  if (url.empty()) return "the web view has loaded no page";
  return "the web view is at " + platform::maskSecrets(url);
}

std::optional<std::string> lastLoadFailure(const platform::ui::WebView& web) {
  const std::optional<platform::ui::WebError>& failed = web.lastLoadError();
  if (!failed) return std::nullopt;
  // The server answered, with nothing to show: that answer is what went wrong, not the engine's
  // interruption of a load that had no page to come.
  if (failed->answerStatus == 204) {
    return platform::maskSecrets(failed->failingURL) + " answered 204 No Content";
  }
  if (failed->answerStatus != 0) {
    return platform::maskSecrets(failed->failingURL) + " answered " +
           std::to_string(failed->answerStatus) + ", with no page";
  }
  Value::Dictionary details{{"NSErrorFailingURLStringKey", failed->failingURL}};
  if (!failed->description.empty()) details["NSLocalizedDescription"] = failed->description;
  return readableError(platform::Error(failed->domain, failed->code, Value(details)));
}

std::string lastLoadFailureReason(const platform::ui::WebView& web) {
  const std::optional<std::string> failure = lastLoadFailure(web);
  return failure ? ": " + *failure : "";
}

std::string pageNotShownReason(const platform::ui::WebView& web, bool endedFirst) {
  if (const std::optional<std::string> failure = lastLoadFailure(web)) return ": " + *failure;
  if (endedFirst) return ": the login ended first";
  // A page that came with an error status can count as loaded, so lastLoadFailure has nothing to
  // tell about it. The status is then the best reason left, ahead of the bare address.
  if (const int status = web.statusCode(); status >= 400) {
    return ": " + platform::maskSecrets(web.url()) + " answered " + std::to_string(status);
  }
  return " (" + webViewWhereabouts(web.url()) + ")";
}

}  // namespace tidora::app
