// The app's second request queue: one request at a time, for file downloads (the blacklist
// package, the device-model table) and plain GET and form POST requests (the ad configuration)
// whose result goes to a caller's success or failure callback on the main run loop. A download
// is written to a temporary name beside its destination and renamed into place only once it is
// complete, so a half-received file never sits at the destination. GETs and downloads go through
// the home's response cache (platform::ResponseCache::shared()): an answer the server lets be
// reused comes from there, or from a 304 to a conditional request, and reaches the callbacks (or
// the destination file) exactly as a fresh download would.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "src/common/NetworkQueue.h"

namespace tidora {

// One request of the queue: what is sent, the caller's context, and, once it has ended, what
// came back. The success callback receives it finished.
struct QuestRequest {
  platform::HttpRequest request;
  platform::Value userInfo;
  // For a download: where the file goes, and the temporary name it is received under.
  std::filesystem::path downloadDestinationPath;
  std::filesystem::path temporaryFileDownloadPath;
  // What a body without a declared character set is read as.
  std::string responseEncoding = "ISO-8859-1";
  platform::HttpResponse response;

  int responseStatusCode() const { return response.statusCode; }
  // The body decoded from the declared character set, else responseEncoding; nullopt when it
  // is not valid text there.
  std::optional<std::string> responseString() const;
};

// Carries a caller's two callbacks from the request to its end. Either callback may be empty.
class TargetDelegateHelper {
 public:
  using Success = std::function<void(const QuestRequest& request)>;
  // Hears the request as it ended: its response says why (no answer and its error, or for a
  // download the status that was no 2xx).
  using Failed = std::function<void(const QuestRequest& request)>;

  TargetDelegateHelper(Success success, Failed failed)
      : success_(std::move(success)), failed_(std::move(failed)) {}
  TargetDelegateHelper(const TargetDelegateHelper&) = delete;
  TargetDelegateHelper& operator=(const TargetDelegateHelper&) = delete;

  // Calls the success callback with the finished request when there is one.
  void TargetDelegateOperationSuccessWithData(const QuestRequest& request) const {
    if (success_) success_(request);
  }
  // Calls the failure callback with the ended request when there is one.
  void TargetDelegateOperationFailedWithError(const QuestRequest& request) const {
    if (failed_) failed_(request);
  }

 private:
  Success success_;
  Failed failed_;
};

class HttpQuestHepler {
 public:
  using Success = TargetDelegateHelper::Success;
  using Failed = TargetDelegateHelper::Failed;
  using Operation = std::shared_ptr<NetworkQueue::Operation>;

  // The process's queue, created on first use; it lives until exit. Any thread.
  static HttpQuestHepler& Instance();

  HttpQuestHepler(const HttpQuestHepler&) = delete;
  HttpQuestHepler& operator=(const HttpQuestHepler&) = delete;

  // The asynchronous calls below queue one request and answer its handle, whose cancel() drops
  // it with no callback (a cancelled download leaves no file). When either callback is missing
  // the request still runs and its result is dropped. Callbacks run on the main loop, and the
  // next request starts only after the previous one has called back. Any thread.

  // A GET of `url`. Any answer from the server, whatever its status, goes to `success`; no
  // answer (refused, timed out) goes to `failed`, whose request's response says which.
  Operation Get_HttpRequest(std::string url, Success success, Failed failed);
  Operation Get_HttpRequest(std::string url, std::shared_ptr<TargetDelegateHelper> carrier);

  // Downloads `url` into `savePath`, through temporaryDownloadPath(savePath) (a file already
  // there is deleted first). The file is moved into place only on a 2xx answer, which goes to
  // `success` with user info {"localpath": savePath}; any other status, no answer or a failed
  // write leaves the destination as it was and goes to `failed`.
  Operation HttpDownloadFile(std::string url, const std::filesystem::path& savePath,
                             Success success, Failed failed);

  // A form POST of `params` (a dictionary; each value sent as its text) with a 30 s time-out,
  // read as UTF-8, user info {"reqDate": params, "url": url}. Sends nothing and answers null
  // when `url` is empty or `params` is not a dictionary.
  Operation Post_HttpRequest(std::string url, const platform::Value& params, Success success,
                             Failed failed);
  Operation Post_HttpRequest(std::string url, const platform::Value& params,
                             std::shared_ptr<TargetDelegateHelper> carrier);

  // Queues `request` with its carrier (may be null: the result is dropped).
  Operation addNetworkOperation(QuestRequest request,
                                std::shared_ptr<TargetDelegateHelper> carrier);

  // Cancels every queued and running request; none of them calls back. Any thread.
  void cancelAllOperations();

  // A GET on the calling thread (never the main thread: it blocks) with `header` added. The
  // body of any answer, whatever its status, with the status in *statusCode; nullopt with the
  // reason in *error when the URL is empty or no answer came. Out-parameters may be null.
  static std::optional<platform::Data> SynHttpGetQuest3(std::string_view url, std::string* error,
                                                        const platform::HttpHeaders& header,
                                                        int* statusCode = nullptr);
  // The same, the body read as UTF-8 (nullopt when it is not valid UTF-8).
  static std::optional<std::string> SynHttpGetQuest2(std::string_view url, std::string* error,
                                                     const platform::HttpHeaders& header,
                                                     int* statusCode = nullptr);
  static std::optional<std::string> SynHttpGetQuest(std::string_view url, std::string* error,
                                                    int* statusCode = nullptr);

  // "<savePath>_<r><t>_tmp": r a random number below 50000, t the microseconds since 2001
  // (the clock the app's temporary names always used). Any thread.
  static std::filesystem::path temporaryDownloadPath(const std::filesystem::path& savePath);

 private:
  HttpQuestHepler();

  NetworkQueue queue_;
};

}  // namespace tidora
