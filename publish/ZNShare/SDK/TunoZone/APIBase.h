// One Tuno API call: adds the four parameters every call carries, sends them with a
// PennonRequest and turns what comes back into an APIResponse for whoever asked. Each call has
// a sequence number, unique in the process, by which the client tells the answers of calls in
// flight apart.
//
// The call owns its request; whoever made the call owns the call until its answer is delivered.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "publish/ZNShare/SDK/TunoZone/APIResponse.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora {

class APIBase : public PennonRequestDelegate, public std::enable_shared_from_this<APIBase> {
 public:
  // Where the answer goes: the target and its answer method in one. It is held as given, so a
  // target that must not be kept alive is captured weakly by whoever makes the callback.
  using Selector = std::function<void(const APIResponse& response)>;

  // The first sequence number of the process.
  static constexpr int32_t kFirstSeq = 1000;

  // A call with the next sequence number; `selector` may be empty (the answer then goes
  // nowhere). `httpMethod` is "GET" or "POST".
  static std::shared_ptr<APIBase> initWithTarget(Selector selector, std::string httpMethod);
  // Makes the next call's sequence number kFirstSeq again. For tests.
  static void resetSequenceForTesting();

  // Sets "format" = "json", "oauth_consumer_key" = `appid`, "access_token" = `token` and
  // "openid" = `openid` in `params`, replaces any earlier request with a new one to `url` with
  // this call's method and itself as delegate, and connects it. Answers that request.
  std::shared_ptr<PennonRequest> openUrl(std::string url, std::string token, std::string openid,
                                         std::string appid, PennonParams params);

  int32_t seq() const { return seq_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const std::shared_ptr<PennonRequest>& request() const { return request_; }

  // PennonRequestDelegate: a failure is retCode 1 with the error's localized description and
  // code; an answer is retCode 0 with the object when it is a dictionary with at least one key,
  // and retCode 1 with APIResponse::kBadContentMessage otherwise (empty object, array, text).
  void requestDidFailWithError(PennonRequest& request, const platform::Error& error) override;
  void requestDidLoad(PennonRequest& request, const platform::Value& result,
                      const platform::Data& data) override;

 private:
  APIBase() = default;
  void deliver(const APIResponse& response);

  std::shared_ptr<PennonRequest> request_;
  std::string httpMethod_;
  Selector selector_;
  int32_t seq_ = 0;
};

}  // namespace tidora
