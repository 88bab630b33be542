// What the two request classes of the Lirra Microblog clients (LMRequest and
// LirraMicroblogRequest) do alike: keep one running transfer, build the multipart body, join a
// query onto a URL, and read a reply's "error_code" as the phone read it. Each class keeps its
// own API and what it does differently (the delegate it tells, the errors it makes, which
// parameters go where); this is internal to the folder.
//
// Main thread only, like the requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMParams.h"

namespace platform {
class HttpTask;
}

namespace tidora::lmrequest {

// `baseURL`, then "&" when it already has a query and "?" otherwise, then `query` (so an empty
// query still leaves the joint).
std::string joinQuery(std::string_view baseURL, std::string_view query);

// Appends `text`'s bytes (UTF-8) to `body`.
void appendUTF8(platform::Data& body, std::string_view text);

// A reply field read as the phone's intValue read it: a number's value, a text's leading
// integer. Anything else has no integer value.
std::optional<int64_t> integerValueOf(const platform::Value& value);

// The multipart body of `params`: "--" `boundary` CRLF opens each part; the text fields (and
// other values, as their text form) first, in order, then the pictures (image/png) and bytes
// (content/unknown); one closing line CRLF "--" `boundary` "--" CRLF ends the body, whatever
// the number of parts, so that a server reads every part. A picture's or bytes' part names the
// file `imageFileName` or `dataFileName`, or no file name when that is empty.
platform::Data multipartBody(const LMParams& params, std::string_view boundary,
                             std::string_view imageFileName, std::string_view dataFileName);

// The one running transfer of a request, numbered so that an outcome that comes after the
// request was dropped or restarted is known and ignored.
class Transfer {
 public:
  // Hears the end of the transfer numbered `connection`, on the main loop.
  using Completion = std::function<void(uint64_t connection, const platform::HttpResponse&)>;

  Transfer() = default;
  ~Transfer() { cancel(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Cancels the running transfer, silently, then sends `request`; `done` is called once when
  // it ends, unless it is cancelled first. What `done` holds lives until then, so a request that
  // passes itself keeps itself alive while it runs.
  void start(platform::HttpRequest request, Completion done);
  // Stops the running transfer; harmless when none runs.
  void cancel();
  // Forgets the running transfer once its outcome is about to be told.
  void end();
  // True from start() until cancel() or end().
  bool isRunning() const { return connection_ != 0; }
  // True while the transfer numbered `connection` is the running one.
  bool isCurrent(uint64_t connection) const { return connection_ == connection; }

 private:
  std::shared_ptr<platform::HttpTask> task_;
  // The number of the running transfer; 0 when none runs.
  uint64_t connection_ = 0;
};

}  // namespace tidora::lmrequest
