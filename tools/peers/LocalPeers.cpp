#include "tools/peers/LocalPeers.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/SecretMask.h"

namespace platform {
namespace {

constexpr size_t kShortFormLength = 120;

// The most of a value or a body a short form reads: far more than it shows, so that what is masked
// reads as a whole, and far less than a body of megabytes, which would be copied several times
// over to show a line of it.
constexpr size_t kShortFormRead = 4096;

std::string_view lead(std::string_view text) {
  return text.substr(0, kShortFormRead);
}

std::string shortened(std::string text, size_t length) {
  if (text.size() <= length) return text;
  // Cut at a character's start so that a cut name or value stays valid UTF-8.
  size_t cut = length;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

bool isText(std::string_view body) {
  return std::ranges::none_of(body, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\n' && c != '\r' && c != '\t';
  });
}

std::string oneLine(std::string text) {
  std::ranges::replace_if(
      text, [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

std::string shortForm(const FakeRequest& request) {
  if (!request.form.empty()) {
    std::string text;
    for (const auto& [name, value] : request.form) {
      if (!text.empty()) text += ' ';
      // Any value may carry a credential (a redirect address its code): masked before it is cut.
      text += name + '=' +
              (isSecretName(name) ? maskSecret(value) : shortened(maskSecrets(lead(value)), 32));
    }
    return shortened(oneLine(std::move(text)), kShortFormLength);
  }
  // Masked before being cut short: a short secret the cut ended with "..." would look masked.
  if (!request.rawQuery.empty()) {
    return shortened(maskSecrets("?" + request.rawQuery), kShortFormLength);
  }
  if (request.body.empty()) return {};
  if (!isText(request.body)) return formatExactByteCount(request.body.size());
  return shortened(oneLine(maskSecrets(lead(request.body))), kShortFormLength);
}

}  // namespace

std::string describeRequest(const FakeRequest& request, const FakeResponse& answer,
                            std::string_view detail) {
  std::string line =
      fmt::format("{} {} {}", request.method, request.path,
                  answer.neverAnswer ? "held, never answered" : std::to_string(answer.status));
  if (answer.delaySeconds > 0 && !answer.neverAnswer) {
    line += fmt::format(" (held {:g} s)", answer.delaySeconds);
  }
  if (answer.hangUp) line += " (hung up)";
  const std::string form = detail.empty() ? shortForm(request) : std::string(detail);
  if (!form.empty()) line += " " + form;
  return line;
}

LocalPeers::LocalPeers() {
  maker_.setAnswerObserver([this](const FakeRequest& request, const FakeResponse& answer) {
    emit(request, answer, {});
  });
  statistics_.setAnswerObserver([this](const FakeRequest& request, const FakeResponse& answer) {
    if (request.method == "POST" && request.path == StatisticsPeer::kDataPath) {
      emit(request, answer, StatisticsPeer::describeUpload(statistics_.decodeUpload(request)));
    } else {
      emit(request, answer, {});
    }
  });
}

bool LocalPeers::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                                 HostsTableFound* found) const {
  return maker_.writeHostsPlist(
      path, error, {{std::string(HostRoles::kStatistics), statistics_.baseUrl()}}, found);
}

void LocalPeers::setLineSink(LineSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void LocalPeers::emit(const FakeRequest& request, const FakeResponse& answer,
                      std::string_view detail) {
  const std::string line = describeRequest(request, answer, detail);
  std::lock_guard lock(mutex_);
  if (sink_) sink_(line);
}

}  // namespace platform
