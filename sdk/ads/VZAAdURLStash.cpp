#include "sdk/ads/VZAAdURLStash.h"

#include <cctype>
#include <mutex>
#include <utility>

#include "platform/ui/View.h"

namespace tidora {

namespace {

struct Stash {
  std::mutex mutex;
  std::map<std::string, VZAAdURLStash::Entry> entries;
};

Stash& theStash() {
  static Stash* stash = new Stash;  // never destroyed: the hook thread may read it at exit
  return *stash;
}

std::optional<std::string> keyFor(std::string_view url) {
  auto canonical = VZAAdURLStash::canonicalURLForURL(url);
  if (!canonical) return std::nullopt;
  return canonical->absoluteString();
}

}  // namespace

std::optional<platform::Url> VZAAdURLStash::canonicalURLForURL(std::string_view url) {
  auto parsed = platform::Url::parse(url);
  if (!parsed) return std::nullopt;
  if (parsed->port()) return parsed;
  std::string text = parsed->absoluteString();
  // The host is replaced wherever it is written, not only in the authority: the key need only be
  // the same for every spelling of one page, and the phone's form did so.
  const std::string& host = parsed->host();
  if (!host.empty()) {
    // The URL keeps its host in lower case, the text as written: "Ads.Example" is the host
    // "ads.example", and gets its port as the lower-case spelling does. URL text is ASCII.
    std::string lowered = text;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string replaced;
    size_t from = 0;
    for (size_t at = lowered.find(host); at != std::string::npos; at = lowered.find(host, from)) {
      replaced.append(text, from, at + host.size() - from);
      replaced += ":80";
      from = at + host.size();
    }
    replaced.append(text, from, std::string::npos);
    text = std::move(replaced);
  }
  if (auto hash = text.rfind('#'); hash != std::string::npos) text.resize(hash);
  if (!text.empty() && text.rfind('/') == text.size() - 1) text.pop_back();
  return platform::Url::parse(text);
}

void VZAAdURLStash::add(std::string_view url, const std::shared_ptr<platform::ui::View>& view,
                        VZAMRAIDScriptChooser chooser) {
  auto key = keyFor(url);
  if (!key) return;
  Stash& stash = theStash();
  std::lock_guard lock(stash.mutex);
  stash.entries[*key] = Entry{view, std::move(chooser)};
}

void VZAAdURLStash::remove(std::string_view url) {
  auto key = keyFor(url);
  if (!key) return;
  Stash& stash = theStash();
  std::lock_guard lock(stash.mutex);
  stash.entries.erase(*key);
}

std::shared_ptr<platform::ui::View> VZAAdURLStash::viewForURL(std::string_view url) {
  auto entry = entryForURL(url);
  return entry ? entry->view.lock() : nullptr;
}

std::optional<VZAAdURLStash::Entry> VZAAdURLStash::entryForURL(std::string_view url) {
  auto key = keyFor(url);
  if (!key) return std::nullopt;
  Stash& stash = theStash();
  std::lock_guard lock(stash.mutex);
  auto found = stash.entries.find(*key);
  if (found == stash.entries.end() || found->second.view.expired()) return std::nullopt;
  return found->second;
}

std::map<std::string, VZAAdURLStash::Entry> VZAAdURLStash::stash() {
  Stash& stash = theStash();
  std::lock_guard lock(stash.mutex);
  return stash.entries;
}

}  // namespace tidora
