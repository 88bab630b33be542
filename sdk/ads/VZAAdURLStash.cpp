#include "sdk/ads/VZAAdURLStash.h"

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
  std::string text = parsed->absoluteString();
  // Only the authority gets the default port: the host's name may well stand in the path or
  // the query too ("http://h/h/page"), and writing a port there would store the page under an
  // address that no spelling of it is looked up by.
  if (parsed->hasAuthority() && !parsed->host().empty() && !parsed->port()) {
    const std::string& scheme = parsed->scheme();
    const char* port = scheme == "http" ? "80" : scheme == "https" ? "443" : nullptr;
    const size_t authority = text.find("//");
    if (port && authority != std::string::npos) {
      size_t end = text.find_first_of("/?#", authority + 2);
      if (end == std::string::npos) end = text.size();
      // "http://h:/p" writes an empty port: the number goes after its colon.
      const bool emptyPort = text[end - 1] == ':';
      text.insert(end, emptyPort ? std::string(port) : ":" + std::string(port));
    }
  }
  if (auto hash = text.rfind('#'); hash != std::string::npos) text.resize(hash);
  if (!text.empty() && text.back() == '/') text.pop_back();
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
