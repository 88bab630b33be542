/*
 * Splits URL text into its components, resolves references against a base URL and gives the
 * wording for HTTP status codes. Url::parse checks every byte first and then cuts the text apart,
 * keeping the original next to the pieces. resolve parses the reference and passes it to
 * resolvedAgainst, which combines components and hands them to build. build joins them into text
 * and parses that again, so a composed URL meets the same rules as one that was typed in.
 */
#include "platform/net/Url.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "platform/foundation/Strings.h"

namespace platform {
namespace {

// The cast matters: the ctype functions are undefined for a negative char, which a byte above 0x7F
// can be.
bool isHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Printable ASCII that RFC 3986 allows somewhere in a URL, '%' and '#' included.
bool isUrlByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return false;
    default:
      return true;
  }
}

bool isSchemeChar(unsigned char c) {
  return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

// Used for the scheme and the host, which compare without regard to case; text_ and authority_
// keep the spelling they came with.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// RFC 3986, 5.2.4: "." and ".." segments removed from an absolute path.
std::string removeDotSegments(std::string_view input) {
  // Each pass moves or drops one segment at the front of in. For "/a/b/../c" output grows to
  // "/a/b", the ".." cuts it back to "/a", and "/c" is then added to give "/a/c".
  std::string output;
  std::string in(input);
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      // Erases two characters, not three, so the second slash stays to start the next segment.
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string("/") : in.substr(3);
      // Drops the last segment together with its slash. With output already empty there is nothing
      // to drop, so "/../a" becomes "/a".
      const size_t cut = output.rfind('/');
      output.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search skips a leading slash, so a segment moves with the slash before it and in
      // shrinks on every pass.
      const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      output += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return output;
}

// The texts of the codes servers send, lower-case as the platform wrote them.
constexpr std::pair<int, std::string_view> kStatusTexts[] = {
    {100, "continue"},
    {101, "switching protocols"},
    {200, "no error"},
    {201, "created"},
    {202, "accepted"},
    {203, "non-authoritative information"},
    {204, "no content"},
    {205, "reset content"},
    {206, "partial content"},
    {300, "multiple choices"},
    {301, "moved permanently"},
    {302, "found"},
    {303, "see other"},
    {304, "not modified"},
    {305, "needs proxy"},
    {307, "temporary redirect"},
    {308, "permanent redirect"},
    {400, "bad request"},
    {401, "unauthorized"},
    {402, "payment required"},
    {403, "forbidden"},
    {404, "not found"},
    {405, "method not allowed"},
    {406, "unacceptable"},
    {407, "proxy authentication required"},
    {408, "request timed out"},
    {409, "conflict"},
    {410, "no longer exists"},
    {411, "length required"},
    {412, "precondition failed"},
    {413, "request too large"},
    {414, "requested URL too long"},
    {415, "unsupported media type"},
    {416, "requested range not satisfiable"},
    {417, "expectation failed"},
    {429, "too many requests"},
    {500, "internal server error"},
    {501, "unimplemented"},
    {502, "bad gateway"},
    {503, "service unavailable"},
    {504, "gateway timed out"},
    {505, "unsupported version"},
};

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!isUrlByte(c)) return std::nullopt;
    // Both digits must lie inside the text: in "a%4" the index i + 2 is 3, equal to the size, so
    // it is refused.
    if (c == '%' &&
        (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) {
      return std::nullopt;
    }
  }

  Url url;
  url.text_ = std::string(text);
  std::string_view rest = text;

  // A colon ends a scheme only if it comes before any slash, question mark or hash: "a/b:c" has no
  // scheme, while "1:2" is refused because a scheme starts with a letter.
  const size_t colon = rest.find_first_of(":/?#");
  if (colon != std::string_view::npos && rest[colon] == ':') {
    const std::string_view scheme = rest.substr(0, colon);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
      return std::nullopt;
    }
    for (unsigned char c : scheme) {
      if (!isSchemeChar(c)) return std::nullopt;
    }
    url.scheme_ = lowered(scheme);
    rest.remove_prefix(colon + 1);
  }

  // The fragment is cut before the query because it may itself contain a question mark: "a#b?c"
  // has the fragment "b?c" and no query. A bare "?" or "#" gives an empty value, which is distinct
  // from none.
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment_ = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query_ = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    url.hasAuthority_ = true;
    url.authority_ = std::string(authority);

    std::string_view hostPort = authority;
    // The last "@" ends the user info and the first colon in it ends the user name, so "u:p:q@h"
    // gives user "u", password "p:q" and host "h".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      hostPort = authority.substr(at + 1);
      const size_t split = userInfo.find(':');
      url.user_ = std::string(userInfo.substr(0, split));
      if (split != std::string_view::npos) url.password_ = std::string(userInfo.substr(split + 1));
    }
    std::string_view portText;
    // Brackets keep the colons of an IPv6 host away from the port search: "[::1]:80" gives host
    // "::1", without brackets, and port 80.
    if (hostPort.starts_with("[")) {
      const size_t close = hostPort.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      url.host_ = lowered(hostPort.substr(1, close - 1));
      const std::string_view after = hostPort.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        portText = after.substr(1);
      }
    } else {
      const size_t portColon = hostPort.rfind(':');
      url.host_ = lowered(hostPort.substr(0, portColon));
      if (portColon != std::string_view::npos) portText = hostPort.substr(portColon + 1);
    }
    // An empty port, as in "h:", is accepted and leaves port_ unset by this code. Five digits at
    // most bound the sum to 99999 before the range check.
    if (!portText.empty()) {
      if (portText.size() > 5) return std::nullopt;
      int port = 0;
      for (char c : portText) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return std::nullopt;
      url.port_ = port;
    }
    url.path_ = std::string(rest);
  } else if (!url.scheme_.empty() && !rest.starts_with("/")) {
    // A scheme followed by no slash, as in "mailto:a". Query and fragment are already cut off, so
    // opaquePart_ holds neither.
    url.opaque_ = true;
    url.opaquePart_ = std::string(rest);
  } else {
    url.path_ = std::string(rest);
  }
  return url;
}

// Present but empty parts still write their "//", "?" or "#", so they survive the second parse. An
// empty scheme yields text that starts with a colon, which parse refuses.
std::optional<Url> Url::build(std::string scheme, std::optional<std::string> authority,
                              std::string path, std::optional<std::string> query,
                              std::optional<std::string> fragment) {
  std::string text = std::move(scheme);
  text += ':';
  if (authority) text += "//" + *authority;
  text += path;
  if (query) text += '?' + *query;
  if (fragment) text += '#' + *fragment;
  return parse(text);
}

std::optional<Url> Url::resolve(std::string_view reference) const {
  // An empty reference is the document itself, which no URL text can stand for.
  if (reference.empty()) return isRelative() ? std::nullopt : std::optional<Url>(withoutFragment());
  std::optional<Url> parsed = parse(reference);
  if (!parsed) return std::nullopt;
  return parsed->resolvedAgainst(*this);
}

std::optional<Url> Url::resolvedAgainst(const Url& base) const {
  if (base.isRelative()) return std::nullopt;
  if (!isRelative()) {
    // An absolute reference keeps its text, but not its dot segments: "http://h/a/../b" leads
    // where "http://h/b" does, and a browser goes there.
    if (opaque_) return *this;
    std::string path = removeDotSegments(path_);
    // An unchanged path returns the URL with its text as written; a rebuilt one gets the
    // lower-case scheme.
    if (path == path_) return *this;
    return build(scheme_, hasAuthority_ ? std::optional<std::string>(authority_) : std::nullopt,
                 std::move(path), query_, fragment_);
  }

  const std::optional<std::string> baseAuthority =
      base.hasAuthority_ ? std::optional<std::string>(base.authority_) : std::nullopt;
  if (base.opaque_) {
    // An opaque base has no path to merge with, so only a fragment can be applied. The base's own
    // fragment goes first, or the text would hold two.
    if (hasAuthority_ || !path_.empty() || query_) return std::nullopt;
    Url result = base.withoutFragment();
    return fragment_ ? parse(result.text_ + '#' + *fragment_) : result;
  }
  if (hasAuthority_) {
    return build(base.scheme_, authority_, removeDotSegments(path_), query_, fragment_);
  }
  if (path_.empty()) {
    // The base's query is inherited only when the reference has none, even an empty one; the
    // base's fragment is never carried over.
    return build(base.scheme_, baseAuthority, base.path_, query_ ? query_ : base.query_, fragment_);
  }
  std::string merged;
  if (path_.starts_with("/")) {
    merged = path_;
  } else if (base.hasAuthority_ && base.path_.empty()) {
    merged = "/" + path_;
  } else {
    // Everything after the base's last slash is replaced: "/a/b" with "../c" merges to "/a/../c",
    // which the dot-segment pass turns into "/c".
    const size_t slash = base.path_.rfind('/');
    merged = (slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1)) + path_;
  }
  return build(base.scheme_, baseAuthority, removeDotSegments(merged), query_, fragment_);
}

std::string Url::resourceSpecifier() const {
  if (scheme_.empty()) return text_;
  // With a scheme present, the first colon is the one that ends it. The result runs to the end of
  // the text, fragment included.
  return text_.substr(text_.find(':') + 1);
}

std::string Url::path() const {
  std::optional<std::string> decoded = percentDecode(path_);
  return decoded ? *decoded : path_;
}

std::string Url::lastPathComponent() const {
  const std::string decoded = path();
  if (decoded.empty()) return {};
  size_t end = decoded.size();
  while (end > 0 && decoded[end - 1] == '/') --end;
  // Only slashes were left, so the root stands for itself. Otherwise "/a/b/" is trimmed to "/a/b"
  // and gives "b".
  if (end == 0) return "/";
  const size_t start = decoded.rfind('/', end - 1);
  return decoded.substr(start == std::string::npos ? 0 : start + 1,
                        end - (start == std::string::npos ? 0 : start + 1));
}

Url Url::withoutFragment() const {
  if (!fragment_) return *this;
  Url copy = *this;
  // The fragment is the tail of text_, so its length plus one for the "#" is cut off. The other
  // components never contain it and stay valid.
  copy.text_ = text_.substr(0, text_.size() - fragment_->size() - 1);
  copy.fragment_.reset();
  return copy;
}

// Exact codes win over the class wording: 404 gives "not found", 418 falls through to "client
// error", and 600 gives an empty string.
std::string httpStatusText(int statusCode) {
  for (const auto& [code, text] : kStatusTexts) {
    if (code == statusCode) return std::string(text);
  }
  if (statusCode >= 100 && statusCode < 200) return "informational";
  if (statusCode >= 200 && statusCode < 300) return "success";
  if (statusCode >= 300 && statusCode < 400) return "redirected";
  if (statusCode >= 400 && statusCode < 500) return "client error";
  if (statusCode >= 500 && statusCode < 600) return "server error";
  return {};
}

}  // namespace platform
