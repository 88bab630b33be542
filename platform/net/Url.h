// A URL as a value: the parts that request building, redirects, tracking pings and web-view
// navigation look at, the text it prints as, and the resolution of a relative reference against
// the page or response it came from. Hierarchical URLs ("http://host:8080/a/b?q#f") and opaque
// ones ("about:blank", "mailto:a@b.c", "vmsg:x") both parse; a relative reference ("../c?d")
// parses too and becomes absolute only through resolvedAgainst.
//
// Text is kept as written: the query, the fragment and the encoded path keep their escapes, and
// absoluteString gives back exactly what was parsed (or what resolution built). Only path() and
// lastPathComponent() decode. Pure values, safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Url {
 public:
  // The URL `text` holds, or nullopt when it is empty, holds a byte a URL may not (controls,
  // blanks, '"', '<', '>', '\\', '^', '`', '{', '|', '}', non-ASCII), has a '%' not followed by
  // two hex digits, a scheme with a character other than letters, digits, '+', '-', '.', or a
  // port that is not a number up to 65535.
  static std::optional<Url> parse(std::string_view text);

  // `reference` read against this URL as its base, the way a browser resolves a link on a page
  // (dot segments removed; "" is this URL without its fragment); nullopt when `reference` does
  // not parse or this URL is itself relative. An absolute reference stands as it is but for its
  // dot segments; against an opaque base only a fragment ("#x") or an absolute reference
  // resolves.
  std::optional<Url> resolvedAgainst(const Url& base) const;
  std::optional<Url> resolve(std::string_view reference) const;

  // The whole text ("http://h/a?b#c").
  const std::string& absoluteString() const { return text_; }
  // Lower-cased scheme, "" for a relative reference.
  const std::string& scheme() const { return scheme_; }
  bool isRelative() const { return scheme_.empty(); }
  // True for a scheme followed by no "//" and no "/": "about:blank", "mailto:x".
  bool isOpaque() const { return opaque_; }
  // What follows "scheme:" ("blank" for "about:blank", "//h/p?q" for "http://h/p?q").
  std::string resourceSpecifier() const;

  // Whether the text has an authority ("//..."), which may still name an empty host ("file:///").
  bool hasAuthority() const { return hasAuthority_; }
  // Lower-cased host without brackets for IPv6; "" without an authority.
  const std::string& host() const { return host_; }
  // The port written in the text, nullopt when none is: no default per scheme is guessed.
  std::optional<int> port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

  // The path as written ("/a%20b/c"); "" for an opaque URL.
  const std::string& encodedPath() const { return path_; }
  // The path with its escapes decoded ("/a b/c"); the written form when it does not decode.
  std::string path() const;
  // The last non-empty segment of the decoded path ("c" for "/a/c/", "/" for "/", "" for none).
  std::string lastPathComponent() const;

  // After '?' up to '#', as written; nullopt when there is no '?', "" for a bare '?'.
  const std::optional<std::string>& query() const { return query_; }
  // After '#', as written; nullopt when there is no '#'.
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The same URL without its fragment ("http://h/a?b" for "http://h/a?b#c").
  Url withoutFragment() const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  Url() = default;
  static std::optional<Url> build(std::string scheme, std::optional<std::string> authority,
                                  std::string path, std::optional<std::string> query,
                                  std::optional<std::string> fragment);

  std::string text_;
  std::string scheme_;
  bool opaque_ = false;
  bool hasAuthority_ = false;
  std::string authority_;
  std::string user_;
  std::string password_;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
  std::string opaquePart_;  // "blank" of "about:blank", without query and fragment
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The short English text the platform shows for an HTTP status code ("not found" for 404),
// lower-case; for a code it does not know, the text of its class ("client error" for 499,
// "server error" for 599), and "" outside 100-599.
std::string httpStatusText(int statusCode);

}  // namespace platform
