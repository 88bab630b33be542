// How the played services' tests meet them: a request sent as a browser's first hop (a redirect
// is an answer to read, not to follow), a JSON answer read as the object and one member as
// text, so that a table of cases can name what it expects in a word, and the lines printed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpResponse.h"
#include "tools/peers/PlayedFault.h"

namespace platform {

// `request` sent and its answer waited for, a redirect not followed. A played service answers at
// once; the limit only ends a test that went wrong.
inline HttpResponse sendWithoutFollowing(HttpRequest request) {
  request.timeoutSeconds = 5;
  request.redirectPolicy = RedirectPolicy::DontFollow;
  return HttpClient::sendSync(request);
}

// The answer's JSON object; empty when the body is no object.
inline Value::Dictionary answerObject(const HttpResponse& response) {
  auto value = parseJson(response.bodyString());
  if (!value || !value->isDictionary()) return {};
  return *value->dictionaryPtr();
}

// The member `key` of `object`: a string as it is, anything else as JSON, "(none)" when absent.
inline std::string memberText(const Value::Dictionary& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end()) return "(none)";
  if (const auto* string = found->second.stringPtr()) return *string;
  return toJson(found->second);
}

// The lines a played service printed: sink() goes to its setLineSink, which calls it on the
// server's threads; lines() reads what came so far.
class CollectedLines {
 public:
  PlayedLineSink::Sink sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace platform
