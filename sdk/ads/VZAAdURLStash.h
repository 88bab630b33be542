// The addresses of the pages the ads SDK shows, each with the view that shows it, so that a
// resource request naming one of them as its referer is known to come from an ad. The ad web
// view keeps its entry up to date; the rich-media interceptor reads the entries on the web
// views' hook thread while the main thread changes them, so every operation takes one mutex.
//
// Addresses are kept in a canonical form, so a page registered with or without a trailing
// slash, a fragment or the default port written is found by any of those spellings.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/Url.h"

namespace platform::ui {
class View;
}  // namespace platform::ui

namespace tidora {

// The rich-media implementation script a page is served.
enum class VZAMRAIDScript { Banner, Interstitial, ExpandedBanner };

// Chooses the script for a page of a slot's own ad (the slot knows whether it serves an
// interstitial) and may mark the slot as showing a rich-media ad. Called on the hook thread, not
// the main thread: it may read only what is safe there (atomics, values fixed when it was made).
using VZAMRAIDScriptChooser = std::function<VZAMRAIDScript()>;

class VZAAdURLStash {
 public:
  VZAAdURLStash() = delete;

  // What the stash holds for one page. The view is not retained: the owner removes its entry
  // before the view goes away. Without a chooser the page is an expanded ad's or a web app's own,
  // and is served the expanded-banner script.
  struct Entry {
    std::weak_ptr<platform::ui::View> view;
    VZAMRAIDScriptChooser chooser;
  };

  // The key `url` is stored under: its text with the scheme's default port written in the
  // authority when it writes none (":80" for http, ":443" for https; other schemes as they
  // are), cut at its last "#", and without a final "/". nullopt when `url` or the result does
  // not parse.
  static std::optional<platform::Url> canonicalURLForURL(std::string_view url);

  // Stores `view` (and the slot's `chooser`, if any) under `url`'s canonical form, replacing
  // what was there; an address without a canonical form does nothing. Main thread.
  static void add(std::string_view url, const std::shared_ptr<platform::ui::View>& view,
                  VZAMRAIDScriptChooser chooser = {});
  // Removes the entry of `url`'s canonical form, if any. Main thread.
  static void remove(std::string_view url);

  // The view stored for `url`, null when there is none, it went away, or `url` has no canonical
  // form. Main thread: the caller may end up holding the view's last reference.
  static std::shared_ptr<platform::ui::View> viewForURL(std::string_view url);
  // The entry stored for `url`, the way viewForURL finds it, without touching the view's
  // ownership; any thread.
  static std::optional<Entry> entryForURL(std::string_view url);

  // A copy of the whole map, by canonical address.
  static std::map<std::string, Entry> stash();
};

}  // namespace tidora
