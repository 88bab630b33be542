/*
 * Turns push registration and deregistration dictionaries into form posts and sends them through a
 * queue. Both request methods choose their fields and hand them to post, which completes the
 * request and passes it to addNetworkOperation; there the callbacks go into a table under a fresh
 * id. When the queue reports the end, finished takes them out by that id and runs one, or none
 * after a cancel. The mutex guards the table and the id counter. The PKCS#12 import stands apart
 * and uses none of this state.
 */
#include "src/common/APN/APNSHelper.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/ValueDescription.h"
#include "src/common/CommomURL.h"

namespace tidora {
namespace {

// What the deregistration sends of its dictionary, in this order.
constexpr std::array<std::string_view, 9> kDeregistrationFields = {
    "appflag", "version",        "devicetoken",  "badge", "alert",
    "sound",   "timerangestart", "timerangeend", "enable"};

// A string goes out as it is, without a description's formatting; the number 7 becomes "7".
std::string textOf(const platform::Value& value) {
  if (const std::string* text = value.stringPtr()) return *text;
  return platform::description(value);
}

// The push endpoint's URL with the characters a URL cannot carry escaped, as the request library
// wanted its URLs.
std::string pushEndpoint() {
  // Only the character set is kept between calls; the URL is read anew, so a changed push host
  // reaches the next post.
  static const platform::AsciiSet kUrlCharacters =
      platform::AsciiSet::urlQueryAllowed().with("#[]");
  return platform::percentEncode(CommomURL::sharedMyURL().get_APN_URL1(), kUrlCharacters);
}

}  // namespace

APNSHelper& APNSHelper::Instance() {
  // Never deleted, so the `this` held by queued completions stays valid until exit.
  static APNSHelper* instance = new APNSHelper();  // lives until exit
  return *instance;
}

// A width of 1 is what makes requests run one after the other.
APNSHelper::APNSHelper() : queue_(1) {}

APNSHelper::Operation APNSHelper::requestActiveAPNS(QuestRequest request, Action success,
                                                    Action failed, const platform::Value& reqData) {
  const platform::Value::Dictionary* entries = reqData.dictionaryPtr();
  if (entries == nullptr) return nullptr;
  platform::FormFields fields;
  for (const auto& [key, value] : *entries) fields.emplace_back(key, textOf(value));
  return post(std::move(request), std::move(fields), reqData, std::move(success),
              std::move(failed));
}

APNSHelper::Operation APNSHelper::requestDeactiveAPNS(QuestRequest /*request*/, Action success,
                                                      Action failed,
                                                      const platform::Value& reqData) {
  const platform::Value::Dictionary* entries = reqData.dictionaryPtr();
  if (entries == nullptr) return nullptr;
  platform::FormFields fields;
  // Walking the fixed list, not the dictionary, sets the order and drops other entries.
  for (std::string_view name : kDeregistrationFields) {
    if (auto it = entries->find(std::string(name)); it != entries->end()) {
      fields.emplace_back(name, textOf(it->second));
    }
  }
  return post(QuestRequest{}, std::move(fields), reqData, std::move(success), std::move(failed));
}

APNSHelper::Operation APNSHelper::post(QuestRequest request, platform::FormFields fields,
                                       const platform::Value& reqData, Action success,
                                       Action failed) {
  const std::string url = pushEndpoint();
  request.request.method = "POST";
  request.request.url = url;
  request.request.formFields = std::move(fields);
  request.request.timeoutSeconds = kTimeoutSeconds;
  request.responseEncoding = "UTF-8";
  // The carried entries are copied first, so "reqDate" and "url" replace entries of the same name.
  // User info that is not a dictionary is lost.
  platform::Value::Dictionary userInfo;
  if (const platform::Value::Dictionary* carried = request.userInfo.dictionaryPtr()) {
    userInfo = *carried;
  }
  userInfo["reqDate"] = reqData;
  userInfo["url"] = url;
  request.userInfo = std::move(userInfo);
  return addNetworkOperation(std::move(request), std::move(success), std::move(failed));
}

APNSHelper::Operation APNSHelper::addNetworkOperation(QuestRequest request, Action success,
                                                      Action failed) {
  // Checked before an id is taken, so a refused request leaves nothing in the table.
  if (!success || !failed) return nullptr;
  uint64_t id = 0;
  {
    // The entry must be in the table before the request is queued, or a quick end would find no
    // callbacks and be dropped.
    std::lock_guard lock(mutex_);
    id = nextId_++;
    running_.emplace(id, Callbacks{std::move(success), std::move(failed)});
  }
  // Copied before `request` is moved away below. The handler keeps the whole request behind a
  // pointer because finished writes the response into it.
  platform::HttpRequest http = request.request;
  auto carried = std::make_shared<QuestRequest>(std::move(request));
  return queue_.add(std::move(http), nullptr, [this, id, carried](platform::HttpResponse response) {
    finished(id, *carried, std::move(response));
  });
}

void APNSHelper::finished(uint64_t id, QuestRequest& request, platform::HttpResponse response) {
  Callbacks callbacks;
  {
    std::lock_guard lock(mutex_);
    auto it = running_.find(id);
    if (it == running_.end()) return;
    callbacks = std::move(it->second);
    running_.erase(it);
  }
  // Tested after the removal, so a cancelled request also leaves pendingCount.
  if (response.error == platform::HttpError::Cancelled) return;
  request.response = std::move(response);
  if (request.response.succeeded()) {
    callbacks.success(request);
  } else {
    callbacks.failed(request);
  }
}

void APNSHelper::cancelAllOperations() {
  // The table is not cleared here; each entry goes when finished runs for it, so pendingCount can
  // stay above 0 for a while.
  queue_.cancelAllOperations();
}

size_t APNSHelper::pendingCount() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

bool APNSHelper::extractIdentity(std::optional<platform::Pkcs12Identity>* outIdentity,
                                 std::optional<platform::Pkcs12Trust>* outTrust,
                                 std::span<const uint8_t> pkcs12Data) {
  platform::Pkcs12ImportResult imported = platform::importPkcs12(pkcs12Data, kPkcs12Passphrase);
  // A blob of certificates alone imports without an identity, which is of no use here.
  constexpr int32_t kItemNotFound = -25300;
  // An import error keeps its own code, and a good import without items gets kItemNotFound. A
  // status of 0 therefore means that items.front() exists.
  const int32_t status = !imported.ok()           ? static_cast<int32_t>(imported.status)
                         : imported.items.empty() ? kItemNotFound
                                                  : 0;
  if (status != 0) {
    platform::SystemLog::write(fmt::format("Failed with error code {}", status));
    return false;
  }
  platform::Pkcs12Item& first = imported.items.front();
  if (outIdentity) *outIdentity = std::move(first.identity);
  if (outTrust) *outTrust = std::move(first.trust);
  return true;
}

}  // namespace tidora
