/*
 * Holds the request mechanics that need no delegate: joining a query to a URL, laying out a
 * multipart body, reading an integer from a reply field, and tracking one running transfer.
 * Transfer gives each start a new number and hands it to the completion, so the owner can compare
 * it with the current one and ignore an outcome that has gone stale.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequestCore.h"

#include <utility>

#include "platform/foundation/NumberParsing.h"
#include "platform/net/HttpClient.h"

namespace tidora::lmrequest {
namespace {

std::string contentDisposition(std::string_view name) {
  return "Content-Disposition: form-data; name=\"" + std::string(name) + "\"";
}

}  // namespace

std::string joinQuery(std::string_view baseURL, std::string_view query) {
  const char joint = baseURL.find('?') == std::string_view::npos ? '?' : '&';
  std::string url(baseURL);
  url += joint;
  url += query;
  return url;
}

void appendUTF8(platform::Data& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
}

std::optional<int64_t> integerValueOf(const platform::Value& value) {
  if (value.isNumber()) return value.asInteger();
  if (const std::string* text = value.stringPtr()) return platform::longLongValue(*text);
  return std::nullopt;
}

platform::Data multipartBody(const LMParams& params, std::string_view boundary,
                             std::string_view imageFileName, std::string_view dataFileName) {
  platform::Data body;
  const std::string delimiter = "--" + std::string(boundary) + "\r\n";
  // Two passes over the same entries put the fields ahead of the files, whatever order they were
  // set in.
  for (const auto& [name, value] : params.entries()) {
    if (value.isFile()) continue;
    appendUTF8(body, delimiter + contentDisposition(name) + "\r\n\r\n" + value.textForm() + "\r\n");
  }
  for (const auto& [name, value] : params.entries()) {
    if (!value.isFile()) continue;
    const bool image = value.kind() == LMParamValue::Kind::Image;
    const std::string_view fileName = image ? imageFileName : dataFileName;
    std::string header = delimiter + contentDisposition(name);
    if (!fileName.empty()) header += "; filename=\"" + std::string(fileName) + "\"";
    header += image ? "\r\nContent-Type: image/png\r\n" : "\r\nContent-Type: content/unknown\r\n";
    appendUTF8(body, header);
    appendUTF8(body, "Content-Transfer-Encoding: binary\r\n\r\n");
    const platform::Data bytes = value.fileBytes();
    body.insert(body.end(), bytes.begin(), bytes.end());
    appendUTF8(body, "\r\n");
  }
  // The CRLF that ended the last part also separates it from this closing line, so none is added
  // in front.
  appendUTF8(body, "--" + std::string(boundary) + "--\r\n");
  return body;
}

void Transfer::start(platform::HttpRequest request, Completion done) {
  cancel();
  // One counter serves all transfers and is not synchronised, which relies on the main thread. Its
  // first number is 1, leaving 0 to mean that nothing runs.
  static uint64_t lastConnection = 0;
  const uint64_t connection = ++lastConnection;
  // Recorded before the client is started, so the completion finds its number current.
  connection_ = connection;
  task_ = platform::HttpClient::shared().start(
      std::move(request), [done = std::move(done), connection](platform::HttpResponse response) {
        done(connection, response);
      });
}

void Transfer::cancel() {
  // Cleared even when there is no task, so that a completion still arriving no longer matches.
  connection_ = 0;
  if (!task_) return;
  task_->cancel();
  task_.reset();
}

// Unlike cancel(), this lets go of the task without stopping it, as the transfer has already
// completed.
void Transfer::end() {
  connection_ = 0;
  task_.reset();
}

}  // namespace tidora::lmrequest
