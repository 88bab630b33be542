// Registers the device with the maker's push service: the registration and deregistration forms
// are posted to the push host's endpoint (CommomURL::get_APN_URL1) one at a time, and each
// request's outcome goes to the caller's success or failure callback. Also imports the client
// identity that a push service could ask of the device, from a PKCS#12 blob.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/crypto/Pkcs12.h"
#include "platform/foundation/Value.h"
#include "src/common/HttpQuestHepler.h"
#include "src/common/NetworkQueue.h"

namespace tidora {

class APNSHelper {
 public:
  // A callback gets the finished request: its form, user info and the response.
  using Action = std::function<void(const QuestRequest& request)>;
  using Operation = std::shared_ptr<NetworkQueue::Operation>;

  // The time-out of every post, in seconds.
  static constexpr double kTimeoutSeconds = 50;
  // The pass phrase of the client identity's blob.
  static constexpr char kPkcs12Passphrase[] = "brenmoltaqi";

  // The process's instance, made on first use; it lives until exit. Any thread.
  static APNSHelper& Instance();

  APNSHelper(const APNSHelper&) = delete;
  APNSHelper& operator=(const APNSHelper&) = delete;

  // Fills `request` with the registration and queues it: the push endpoint's URL, every entry of
  // the dictionary `reqData` as a form field (its text), a 50 s time-out, UTF-8 answers, and the
  // user info {"reqDate": reqData, "url": the URL} added to a dictionary the request already
  // carries. On a 2xx answer `success` runs with the finished request, on any other answer or
  // none `failed`; a cancelled request calls neither. Answers the queued request's handle, or
  // null (nothing queued) when a callback is missing or `reqData` is not a dictionary. Callbacks
  // run on the main loop, and the next request starts only once the previous one has ended. Any
  // thread.
  Operation requestActiveAPNS(QuestRequest request, Action success, Action failed,
                              const platform::Value& reqData);
  // The deregistration: the same, with a request of its own (`request` is not used) carrying
  // only the fields "appflag", "version", "devicetoken", "badge", "alert", "sound",
  // "timerangestart", "timerangeend" and "enable" of `reqData`; a field it lacks is not sent.
  Operation requestDeactiveAPNS(QuestRequest request, Action success, Action failed,
                                const platform::Value& reqData);

  // Records the callbacks under `request` and queues it as it is. Null, and nothing queued, when
  // a callback is missing. Any thread.
  Operation addNetworkOperation(QuestRequest request, Action success, Action failed);

  // Cancels every queued and running request; none of them calls back. Any thread.
  void cancelAllOperations();

  // Requests queued or running whose callbacks are still held. Any thread.
  size_t pendingCount() const;

  // Imports `pkcs12Data` with kPkcs12Passphrase. On success stores the first identity and its
  // trust through the out-parameters (either may be null) and answers true. A blob that does not
  // open, or holds no identity, logs "Failed with error code %d" with the import's status to the
  // system log and answers false, leaving both untouched. Any thread.
  static bool extractIdentity(std::optional<platform::Pkcs12Identity>* outIdentity,
                              std::optional<platform::Pkcs12Trust>* outTrust,
                              std::span<const uint8_t> pkcs12Data);

 private:
  struct Callbacks {
    Action success;
    Action failed;
  };

  APNSHelper();
  Operation post(QuestRequest request, platform::FormFields fields, const platform::Value& reqData,
                 Action success, Action failed);
  // The end of request `id`, on the main loop: its callbacks leave the table under the lock and
  // run after it, so a callback may queue the next request.
  void finished(uint64_t id, QuestRequest& request, platform::HttpResponse response);

  mutable std::mutex mutex_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Callbacks> running_;
  NetworkQueue queue_;
};

}  // namespace tidora
