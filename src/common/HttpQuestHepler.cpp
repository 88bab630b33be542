/*
 * Runs GETs, form POSTs and downloads, either through a queue or synchronously. The queued calls
 * put their callbacks in a shared carrier, fill a QuestRequest and pass both to
 * addNetworkOperation(), whose completion stores the response, installs a download and reports
 * success or failure to the carrier. The synchronous calls bypass the queue and end in
 * SynHttpGetQuest3(), which returns the raw body. GETs and downloads are built by cachedGet() and
 * so share the response cache, while POSTs are not.
 */
#include "src/common/HttpQuestHepler.h"

#include <fmt/format.h>

#include <random>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ResponseCache.h"
#include "src/common/ResponseText.h"

namespace tidora {
namespace {

// The request library's defaults that the app relied on.
constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr double kPostTimeoutSeconds = 30.0;
// Seconds from 1970 to 2001, the start of the clock behind the temporary names.
constexpr double kSeconds1970To2001 = 978307200.0;

// The queue's GETs and downloads: answered from the home's response cache while the server
// allows, and stored there for next time.
platform::HttpRequest cachedGet(std::string url) {
  platform::HttpRequest request = platform::HttpRequest::get(std::move(url));
  request.timeoutSeconds = kDefaultTimeoutSeconds;
  request.responseCache = platform::ResponseCache::shared();
  return request;
}

// A value that asString() cannot give as text is sent as its description, so no form field is
// dropped.
std::string textOf(const platform::Value& value) {
  if (auto text = value.asString()) return *text;
  return platform::description(value);
}

// A download is kept only when the whole body of a 2xx answer reached its temporary file and
// was renamed into place; anything else removes the temporary file and counts as a failure.
bool installDownload(const QuestRequest& request) {
  const auto& temp = request.temporaryFileDownloadPath;
  // The conditions run left to right, so the destination is not touched until the temporary file
  // is complete; a failed request or write leaves an earlier file there as it was.
  if (request.response.succeeded() &&
      platform::writeFileAtomically(temp, std::span<const uint8_t>(request.response.body)) &&
      platform::replaceFileWith(request.downloadDestinationPath, temp)) {
    return true;
  }
  platform::removeItem(temp);
  return false;
}

}  // namespace

// The charset declared in the response headers wins; responseEncoding, which POSTs set to "UTF-8",
// serves only when the headers declare none.
std::optional<std::string> QuestRequest::responseString() const {
  const std::string declared = declaredCharset(response.headers);
  return decodeText(response.body, declared.empty() ? responseEncoding : declared);
}

HttpQuestHepler& HttpQuestHepler::Instance() {
  static HttpQuestHepler* instance = new HttpQuestHepler();  // lives until exit
  return *instance;
}

HttpQuestHepler::HttpQuestHepler() : queue_(1) {}

HttpQuestHepler::Operation HttpQuestHepler::Get_HttpRequest(std::string url, Success success,
                                                            Failed failed) {
  std::shared_ptr<TargetDelegateHelper> carrier;
  // The callbacks count only as a pair: if either is empty no carrier is made, and the request
  // still runs but reports to nobody.
  if (success && failed) {
    carrier = std::make_shared<TargetDelegateHelper>(std::move(success), std::move(failed));
  }
  return Get_HttpRequest(std::move(url), std::move(carrier));
}

HttpQuestHepler::Operation HttpQuestHepler::Get_HttpRequest(
    std::string url, std::shared_ptr<TargetDelegateHelper> carrier) {
  QuestRequest request;
  request.request = cachedGet(std::move(url));
  return addNetworkOperation(std::move(request), std::move(carrier));
}

HttpQuestHepler::Operation HttpQuestHepler::HttpDownloadFile(std::string url,
                                                             const std::filesystem::path& savePath,
                                                             Success success, Failed failed) {
  QuestRequest request;
  request.request = cachedGet(std::move(url));
  // The save path travels with the request, so a callback can read it back from userInfo under
  // "localpath".
  request.userInfo = platform::Value::Dictionary{{"localpath", savePath.string()}};
  request.downloadDestinationPath = savePath;
  // The temporary name is savePath with a suffix, which puts both files in the same folder, so the
  // later rename stays within one directory.
  request.temporaryFileDownloadPath = temporaryDownloadPath(savePath);
  platform::removeItem(request.temporaryFileDownloadPath);
  std::shared_ptr<TargetDelegateHelper> carrier;
  if (success && failed) {
    carrier = std::make_shared<TargetDelegateHelper>(std::move(success), std::move(failed));
  }
  return addNetworkOperation(std::move(request), std::move(carrier));
}

HttpQuestHepler::Operation HttpQuestHepler::Post_HttpRequest(std::string url,
                                                             const platform::Value& params,
                                                             Success success, Failed failed) {
  std::shared_ptr<TargetDelegateHelper> carrier;
  if (success && failed) {
    carrier = std::make_shared<TargetDelegateHelper>(std::move(success), std::move(failed));
  }
  return Post_HttpRequest(std::move(url), params, std::move(carrier));
}

HttpQuestHepler::Operation HttpQuestHepler::Post_HttpRequest(
    std::string url, const platform::Value& params, std::shared_ptr<TargetDelegateHelper> carrier) {
  const platform::Value::Dictionary* fields = params.dictionaryPtr();
  // An empty URL, or params that are not a dictionary, queue nothing: the caller gets a null
  // operation and neither callback runs. An empty dictionary is accepted and posts an empty form.
  if (url.empty() || fields == nullptr) return nullptr;
  QuestRequest request;
  platform::FormFields form;
  for (const auto& [key, value] : *fields) form.emplace_back(key, textOf(value));
  // url is passed without a move because userInfo still needs it below.
  request.request = platform::HttpRequest::postForm(url, std::move(form));
  request.request.timeoutSeconds = kPostTimeoutSeconds;
  request.responseEncoding = "UTF-8";
  request.userInfo = platform::Value::Dictionary{{"reqDate", params}, {"url", url}};
  return addNetworkOperation(std::move(request), std::move(carrier));
}

HttpQuestHepler::Operation HttpQuestHepler::addNetworkOperation(
    QuestRequest request, std::shared_ptr<TargetDelegateHelper> carrier) {
  // Copied before request is moved into the shared object, which keeps its own copy for the
  // callbacks. The completion holds shared pointers to that object and to the carrier, so both
  // live on after this function returns.
  platform::HttpRequest http = request.request;
  auto finished = std::make_shared<QuestRequest>(std::move(request));
  return queue_.add(std::move(http), nullptr, [finished, carrier](platform::HttpResponse response) {
    // A cancelled request calls nobody back; nothing of it was written.
    if (response.error == platform::HttpError::Cancelled) return;
    finished->response = std::move(response);
    // The destination path is what marks a download; GETs and POSTs leave it empty and are judged
    // by the response alone.
    const bool isDownload = !finished->downloadDestinationPath.empty();
    const bool ok = isDownload ? installDownload(*finished) : finished->response.ok();
    // Checked only after installDownload() has run, so a download without callbacks still leaves
    // its file in place.
    if (!carrier) return;
    if (ok) {
      carrier->TargetDelegateOperationSuccessWithData(*finished);
    } else {
      carrier->TargetDelegateOperationFailedWithError(*finished);
    }
  });
}

void HttpQuestHepler::cancelAllOperations() {
  queue_.cancelAllOperations();
}

std::optional<platform::Data> HttpQuestHepler::SynHttpGetQuest3(std::string_view url,
                                                                std::string* error,
                                                                const platform::HttpHeaders& header,
                                                                int* statusCode) {
  // On failure the result is empty, *error holds the message and *statusCode keeps what the caller
  // had in it; the status is written only on success.
  if (url.empty()) {
    if (error) *error = "no URL";
    return std::nullopt;
  }
  platform::HttpRequest request = cachedGet(std::string(url));
  for (const auto& [name, value] : header.fields()) request.headers.add(name, value);
  // Blocks the calling thread until the request has ended.
  platform::HttpResponse response = platform::HttpClient::sendSync(request);
  if (!response.ok()) {
    if (error) *error = response.errorMessage;
    return std::nullopt;
  }
  if (statusCode) *statusCode = response.statusCode;
  // A plain return would copy the whole body, since a member of a local object is not moved
  // implicitly.
  return std::move(response.body);
}

std::optional<std::string> HttpQuestHepler::SynHttpGetQuest2(std::string_view url,
                                                             std::string* error,
                                                             const platform::HttpHeaders& header,
                                                             int* statusCode) {
  const auto body = SynHttpGetQuest3(url, error, header, statusCode);
  if (!body) return std::nullopt;
  // The text is read as UTF-8 whatever charset the headers declare, because SynHttpGetQuest3()
  // hands back only the body.
  return decodeText(*body, "UTF-8");
}

std::optional<std::string> HttpQuestHepler::SynHttpGetQuest(std::string_view url,
                                                            std::string* error, int* statusCode) {
  return SynHttpGetQuest2(url, error, {}, statusCode);
}

std::filesystem::path HttpQuestHepler::temporaryDownloadPath(
    const std::filesystem::path& savePath) {
  // One generator per thread, since std::mt19937 must not be shared between threads without a
  // lock.
  static thread_local std::mt19937 random{std::random_device{}()};
  const int number = static_cast<int>(random() % 50000);
  // For example, a clock at 978307201.5 gives 1.5 seconds and 1500000 microseconds; with the
  // random number 42, "/a/b.zip" becomes "/a/b.zip_421500000_tmp". Time and random number together
  // keep downloads to the same path from sharing a temporary file.
  const double since2001 = platform::Clock::now().secondsSince1970 - kSeconds1970To2001;
  const auto micros = static_cast<uint64_t>(since2001 * 1000000.0);
  return fmt::format("{}_{}{}_tmp", savePath.string(), number, micros);
}

}  // namespace tidora
