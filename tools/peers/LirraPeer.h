// The Lirra Microblog service, played on 127.0.0.1 for the Microblog client's tests and
// `tidora lirra`. It answers every role the client uses: the API host ("lirra": the OAuth 2
// login page, the token grants and the "/3/" calls) and the redirect URI ("lirraredirect": a
// small page saying the login is over). The login page is a plain account form, legible in a
// phone-sized web view, whose "Allow" and "Refuse" buttons a user or a script taps; "Allow"
// sends the browser to the redirect URI with a single-use code, "Refuse" with the refusal's
// "error_code" 31730. Every field of both token grants is checked, posts and follows need a
// token it gave, and an upload's multipart body is read strictly (its boundary from the
// Content-Type, the closing delimiter once and last), so that a client's encoding faults come
// back as error replies instead of passing. Tokens and user ids are keyed digests of the
// account, so a later run's peer (with the same key) takes a token stored by an earlier run.
// Faults make it answer as a broken service would. It keeps a record of every grant, post and
// follow it received, and can print one line for each request it answers.
//
// It also plays the web-login host ("lirralogin") of the newer client: its own authorize page
// under "/3/oauth2/", which remembers an allowed user in a cookie and then sends the browser on
// with a code at once (until the client deletes the host's cookies), the code exchange there,
// and one API call, "/3/users/show.json", which answers a token error when the token is not one
// it gave, or on demand (expireTokens) as when a token has run out.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/KeptRecords.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/PlayedFault.h"

namespace platform {

class WholeBodyServer;

// How the service answers a JSON call (a token grant, a post, a follow) instead of as it should.
enum class LirraFault {
  None,
  Empty,        // 200 with an empty body
  NotUtf8,      // 200 with bytes that are not UTF-8
  NotJson,      // 200 with text that is not JSON
  Array,        // 200 with a JSON array
  ErrorCode,    // 400 with an "error_code" object
  NoUid,        // a token reply without "uid" (other replies as usual)
  ServerError,  // 500 with an HTML page
};

// The fault's name as `tidora lirra post --fault` takes it: "empty", "not-utf8", "not-json",
// "array", "error-code", "no-uid", "500"; "none" for None.
std::string_view lirraFaultName(LirraFault fault);
// The fault of that name (one of the names above but "none"); nullopt for any other text.
std::optional<LirraFault> lirraFaultNamed(std::string_view name);
// Every fault but None, in the order above.
const std::vector<LirraFault>& lirraFaults();

// How a JSON call was answered.
struct LirraAnswer {
  int status = 0;
  // The reply's "error" name ("invalid_client", "invalid_access_token", ...) when the service
  // refused the call; empty when it took it.
  std::string error;
  // The fault played instead of the answer, None when there was none.
  LirraFault fault = LirraFault::None;
  // True when the call was taken (whatever fault was then played).
  bool accepted() const { return error.empty(); }
};

// A token grant: "/oauth2/access_token", or "/3/oauth2/access_token" on the web-login host.
struct LirraGrant {
  std::string path;
  std::string grantType;  // as sent
  // The account the code was given for, or the user name of a password grant; empty for an
  // unknown code.
  std::string account;
  FakeRequest::Params fields;  // the form as sent, decoded, in order
  LirraAnswer answer;
};

// An API call on the web-login host: "/3/users/show.json".
struct LirraCall {
  std::string method;
  std::string path;
  std::string account;         // whose token it carried; empty for a missing or unknown token
  FakeRequest::Params fields;  // the query's, then the body's, decoded, in order
  LirraAnswer answer;
};

// A status: "/3/posts/update.json" (a form) or "/3/posts/upload.json" (multipart, with "pic").
struct LirraPost {
  std::string path;
  std::string account;  // whose token it carried; empty for a missing or unknown token
  std::string text;     // "status"
  std::string source;   // "source", as sent
  std::string uid;      // "uid", as sent
  // The bytes of the "pic" part, its file name and Content-Type; nullopt without one.
  std::optional<Data> picture;
  std::string pictureFilename;
  std::string pictureType;
  // Whether the picture's bytes decode as a PNG, and its size in pixels when they do.
  bool pictureIsPng = false;
  int pictureWidth = 0;
  int pictureHeight = 0;
  std::string id;  // the status id answered; empty when refused
  LirraAnswer answer;
};

// A follow ("/3/follows/create.json") or an unfollow ("/3/follows/destroy.json").
struct LirraFollow {
  bool create = true;
  std::string account;  // whose token it carried
  std::string uid;      // the account followed, as sent
  std::string screenName;
  std::string source;
  LirraAnswer answer;
};

class LirraPeer {
 public:
  // The roles of the host table the peer answers.
  static constexpr std::string_view kApiRole = "lirra";
  static constexpr std::string_view kRedirectRole = "lirraredirect";
  static constexpr std::string_view kAuthorizePath = "/oauth2/authorize";
  static constexpr std::string_view kTokenPath = "/oauth2/access_token";
  static constexpr std::string_view kUpdatePath = "/3/posts/update.json";
  static constexpr std::string_view kUploadPath = "/3/posts/upload.json";
  static constexpr std::string_view kFollowPath = "/3/follows/create.json";
  static constexpr std::string_view kUnfollowPath = "/3/follows/destroy.json";
  // Where the redirect role points unless Options::redirectURI names another address.
  static constexpr std::string_view kFinishedPath = "/oauth2/finished";
  // The "error_code" of a refused login, as the redirect carries it.
  static constexpr int kRefusedCode = 31730;
  // The ids of the login form's elements, for scripts that fill and tap it.
  static constexpr std::string_view kAccountFieldId = "account";
  static constexpr std::string_view kAllowButtonId = "allow";
  static constexpr std::string_view kRefuseButtonId = "refuse";
  // The web-login host's role, its pages and its API call.
  static constexpr std::string_view kWebLoginRole = "lirralogin";
  static constexpr std::string_view kWebAuthorizePath = "/3/oauth2/authorize";
  static constexpr std::string_view kWebTokenPath = "/3/oauth2/access_token";
  static constexpr std::string_view kUserShowPath = "/3/users/show.json";
  // Every role above, as a host table names them for a peer program.
  static constexpr std::array<std::string_view, 3> kRoles = {kApiRole, kRedirectRole,
                                                             kWebLoginRole};
  // The cookie that keeps an allowed user signed in on the web-login host's authorize page,
  // and the one every showing of the page sets.
  static constexpr std::string_view kLoginCookie = "lirra_login";
  static constexpr std::string_view kVisitCookie = "lirra_visit";
  // The "error_code"s of an API call whose token ran out (expireTokens) and of one whose token
  // the service did not give: both tell the client to sign the user in again.
  static constexpr int kExpiredTokenCode = 31727;
  static constexpr int kInvalidTokenCode = 31732;

  struct Options {
    // The app's registration that every login and grant must name: "client_id" and
    // "client_secret".
    std::string appKey = "2417520936";
    std::string appSecret = "5d1f0c9a7be34e2f8a6c4b1d9e0f7a3c";
    // The redirect URI the login and the code grant must name; empty for redirectUrl()'s
    // own page.
    std::string redirectURI;
    // When not empty, posts and follows must carry it as "source".
    std::string sourceKey;
    // Keys the digests that tokens and user ids are made of: a peer with the same key takes the
    // tokens of another.
    std::string tokenKey = "lirra-peer";
    // "expires_in" of a token reply, in seconds.
    long long expiresIn = 157679999;
    // The password of every account in the password grant.
    std::string password = "lirra";
    // True makes codes carry "/", "+" and "=", which the redirect sends escaped, so that a client
    // that does not unescape the code sends another one.
    bool escapedCodes = false;
    // The port of 127.0.0.1 to serve on; 0 for a free one.
    int port = 0;
  };

  using LineSink = std::function<void(const std::string& line)>;

  // Starts serving on a free port of 127.0.0.1. When no port could be bound, isRunning() is
  // false.
  LirraPeer();
  explicit LirraPeer(Options options);
  // Stops serving and waits for the server's threads.
  ~LirraPeer();
  LirraPeer(const LirraPeer&) = delete;
  LirraPeer& operator=(const LirraPeer&) = delete;

  bool isRunning() const;
  const Options& options() const { return options_; }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const;
  // baseUrl() + path; `path` starts with "/".
  std::string url(std::string_view path) const;
  // The redirect URI: Options::redirectURI, or the peer's own "login finished" page.
  std::string redirectUrl() const;
  // The login page's address as the client builds it, with "state" when not empty.
  std::string authorizeUrl(std::string_view state = {}) const;

  // Points the API role, the redirect role and the web-login role at the peer in `roles` until
  // their overrides are cleared (clearRoles).
  void pointRoles(HostRoles& roles) const;
  // Clears the overrides pointRoles set in `roles`.
  static void clearRoles(HostRoles& roles);
  // Adds the three roles to the host table at `path`, the property list TIDORA_HOSTS names, keeping
  // the roles of other peers there (HostsTable.h, which *found follows). False with a reason in
  // *error when it cannot be written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       HostsTableFound* found = nullptr) const;

  // The token and the user id the service gives `account`: the same for every peer of the same
  // Options::tokenKey.
  std::string tokenFor(std::string_view account) const;
  std::string uidFor(std::string_view account) const;
  // The same for a peer of `options` that runs elsewhere (another process's).
  static std::string tokenFor(const Options& options, std::string_view account);
  static std::string uidFor(const Options& options, std::string_view account);
  // The account whose token `token` is; nullopt for a token this service did not give.
  std::optional<std::string> accountOfToken(std::string_view token) const;
  // The value of kLoginCookie that signs `account` in on the web-login host's authorize page.
  std::string loginCookieFor(std::string_view account) const;

  // Answers the next `count` API calls on the web-login host (negative: every later one) with
  // the token error kExpiredTokenCode, whatever token they carry; 0 stops. Any thread.
  void expireTokens(int count = -1);

  // Plays `fault` on the next `count` JSON replies (negative: on every later one), then answers
  // as it should again. Every JSON reply counts, a token reply or not. Any thread.
  void setFault(LirraFault fault, int count = -1);

  // Gets one line for every request answered ("METHOD path status" and what was sent, as the
  // local peers print them), on the server's threads, one call at a time; empty stops it. Any
  // thread.
  void setLineSink(LineSink sink);

  // What it received, in order of arrival. Any thread.
  std::vector<LirraGrant> grants() const;
  std::vector<LirraPost> posts() const;
  std::vector<LirraFollow> follows() const;
  std::vector<LirraCall> calls() const;
  // How many login forms (of either host) were answered with "Allow" and with "Refuse".
  int allowed() const;
  int refused() const;
  void clearRecords();

 private:
  struct Code {
    std::string account;
    std::string redirectURI;
  };

  FakeResponse answer(const FakeRequest& request, std::string* detail);
  FakeResponse authorizePage(const FakeRequest& request);
  FakeResponse authorizeAnswer(const FakeRequest& request);
  FakeResponse finishedPage(const FakeRequest& request);
  // A grant with the fields as read from the request: the form's on the API host, the query's
  // and the body's on the web-login host (`formRequired`: only a form body is taken).
  FakeResponse tokenGrant(const FakeRequest& request, const FakeRequest::Params& fields,
                          bool formRequired);
  FakeResponse webAuthorizePage(const FakeRequest& request);
  FakeResponse webAuthorizeAnswer(const FakeRequest& request);
  FakeResponse userShow(const FakeRequest& request);
  // The newer client's fields: the query's, then the body's (a form, or multipart parts when
  // the body is typed multipart). Nullopt with the reason for a multipart body that does not
  // read.
  static std::optional<FakeRequest::Params> webFields(const FakeRequest& request, std::string* why);
  // A single-use code for `account`, sent with a redirect to redirectUrl().
  std::string codeForAccount(const std::string& account);
  FakeResponse post(const FakeRequest& request, std::string* detail);
  FakeResponse follow(const FakeRequest& request, bool create);
  // `reply` as `fault` turns it (the status's JSON object in, the bytes on the wire out).
  FakeResponse jsonReply(std::string_view path, int status, const Value::Dictionary& reply,
                         LirraFault fault, bool tokenReply) const;
  std::string newCode();
  // The path of the redirect URI on this peer (kFinishedPath when it points elsewhere).
  std::string redirectPath() const;
  void emit(const FakeRequest& request, const FakeResponse& answer, std::string_view detail);

  const Options options_;
  mutable std::mutex mutex_;
  PlayedFault<LirraFault> fault_;
  PlayedLineSink sink_;
  KeptMap<std::string, Code> codes_;  // codes handed out and not yet exchanged
  unsigned long long issued_ = 0;
  unsigned long long statuses_ = 0;
  int allowed_ = 0;
  int refused_ = 0;
  KeptRecords<LirraGrant> grants_;
  KeptRecords<LirraPost> posts_;
  KeptRecords<LirraFollow> follows_;
  KeptRecords<LirraCall> calls_;
  int expiredCalls_ = 0;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  std::unique_ptr<WholeBodyServer> server_;
};

}  // namespace platform
