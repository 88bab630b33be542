// The Pennon Microblog open platform and the app maker's web site, played on 127.0.0.1 for the
// Pennon client's tests and `tidora pennon`. One server answers both roles: the platform
// ("pennon": the login page "/api-gw/oauth2/authorize" and the API under "/api/") and the maker's
// site ("makersite": "/" and "/pennon", tiny pages; its bare address is the login's redirect URI,
// where the browser lands after a refusal). The login page is an account form legible in a
// phone-sized web view, whose "Allow" and "Refuse" buttons a user or a script taps: "Allow" sends
// the browser to the redirect URI with the grant in the fragment ("access_token", "expire_in",
// "openid", "openkey", "state"), "Refuse" with "code=101&checkType=error" in the query. Every API
// call carries six authentication parameters in its URL (the app key, a token the platform gave,
// the account's open id, "CLIENTIP", "2.p" and "all") and answers the envelope {"ret", "errcode",
// "msg", "data"}; a picture post's multipart body is read strictly. Tokens, open ids and open
// keys are keyed digests of the account, so a later run's peer (with the same key) takes a token
// an earlier run stored. Faults make it answer in each shape a failing platform answers in. It
// keeps a record of every login and API call, and can print one line for each request it
// answers, with tokens and open ids cut short.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/KeptRecords.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/PlayedFault.h"

namespace platform {

class WholeBodyServer;

// How the platform answers an API call instead of as it should.
enum class PennonFault {
  None,
  ServerError,  // 500 with an HTML page
  Ret,          // an envelope with "ret" 4 and an "errcode" that says nothing of the token
  Token36,      // "ret" 3, "errcode" 36: the token is not one the platform knows
  Token37,      // "errcode" 37: the token has run out
  Token38,      // "errcode" 38: the user took the permission back
  Token40,      // "errcode" 40: the token does not match the open id
  NotJson,      // an HTML page with status 200
};

// The fault's name as `tidora pennon post --fault` takes it: "500", "ret", "token" (36),
// "token-37", "token-38", "token-40", "not-json"; "none" for None.
std::string_view pennonFaultName(PennonFault fault);
// The fault of that name (one of the names above but "none"); nullopt for any other text.
std::optional<PennonFault> pennonFaultNamed(std::string_view name);
// Every fault but None, in the order above.
const std::vector<PennonFault>& pennonFaults();

// A login page shown or answered ("/api-gw/oauth2/authorize").
struct PennonLogin {
  FakeRequest::Params fields;  // the page's query as sent (the form's hidden copy on an answer)
  // "" for the page itself, else the button tapped: "allow" or "refuse".
  std::string action;
  std::string account;  // as typed, trimmed, on an answer
  // Why the login cannot go on (an error page was served); empty when it could.
  std::string problem;
  // The redirect's Location on an answer; empty for a page.
  std::string location;
};

// An API call (any path under "/api/").
struct PennonCall {
  std::string method;
  std::string path;
  std::string account;         // whose token it carried; empty for a missing or unknown token
  FakeRequest::Params auth;    // the URL's query, in order (the authentication travels there)
  FakeRequest::Params fields;  // the form's, the text parts' or (GET) the query's, in order
  std::vector<FakeRequest::Part> files;  // a picture post's file parts
  // The envelope's "ret" and "errcode" as the call deserved them (0 and 0 when taken).
  int ret = 0;
  int errcode = 0;
  std::string msg;
  PennonFault fault = PennonFault::None;  // played instead of the answer
  int status = 0;
  std::string id;  // the post's id in the answer's "data"; empty when refused or not a post
};

class PennonPeer {
 public:
  // The roles of the host table the peer answers.
  static constexpr std::string_view kPlatformRole = "pennon";
  static constexpr std::string_view kMakerSiteRole = "makersite";
  // Every role above, as a host table names them for a peer program.
  static constexpr std::array<std::string_view, 2> kRoles = {kPlatformRole, kMakerSiteRole};
  static constexpr std::string_view kLoginPath = "/api-gw/oauth2/authorize";
  static constexpr std::string_view kAddPicPath = "/api/p/add_pic";
  static constexpr std::string_view kAddPath = "/api/p/add";
  static constexpr std::string_view kProfilePath = "/api/user/profile";
  static constexpr std::string_view kFollowListPath = "/api/friends/followlist";
  static constexpr std::string_view kFollowerListPath = "/api/friends/followerlist";
  // The maker's site's pages.
  static constexpr std::string_view kSitePath = "/";
  static constexpr std::string_view kSitePennonPath = "/pennon";
  // The envelope's "ret" for a refused authentication, and the "errcode"s of a lost token: the
  // token fault's and an unknown token's (36), then the other three the faults play.
  static constexpr int kAuthRet = 3;
  static constexpr int kUnknownTokenCode = 36;
  // The lifetime the login's redirect gives, in seconds.
  static constexpr long long kExpireIn = 8035200;
  // The ids of the login form's elements, for scripts that fill and tap it.
  static constexpr std::string_view kAccountFieldId = "account";
  static constexpr std::string_view kPasswordFieldId = "password";
  static constexpr std::string_view kAllowButtonId = "allow";
  static constexpr std::string_view kRefuseButtonId = "refuse";
  static constexpr std::string_view kPageTitle = "Pennon login";
  static constexpr std::string_view kSiteTitle = "Tidora";
  // How many people each account follows and how many follow it, for the paged lists.
  static constexpr int kIdolCount = 7;
  static constexpr int kFanCount = 3;

  struct Options {
    // The app key every login and call must name ("client_id", "oauth_consumer_key").
    std::string appKey = "801362945";
    // Keys the digests that tokens, open ids and open keys are made of: a peer with the same key
    // takes the tokens of another.
    std::string tokenKey = "pennon-peer";
    // The account the platform will not let in: "Allow" answers it with an empty token.
    std::string lockedAccount = "locked";
    // The port of 127.0.0.1 to serve on; 0 for a free one.
    int port = 0;
  };

  using LineSink = std::function<void(const std::string& line)>;

  // Starts serving on a free port of 127.0.0.1. When no port could be bound, isRunning() is
  // false.
  PennonPeer();
  explicit PennonPeer(Options options);
  // Stops serving and waits for the server's threads.
  ~PennonPeer();
  PennonPeer(const PennonPeer&) = delete;
  PennonPeer& operator=(const PennonPeer&) = delete;

  bool isRunning() const;
  const Options& options() const { return options_; }
  // "http://127.0.0.1:<port>", without a trailing slash: also the maker's site's bare address,
  // which a login's "redirect_uri" must start with.
  std::string baseUrl() const;
  // baseUrl() + path; `path` starts with "/".
  std::string url(std::string_view path) const;

  // Points both roles at the peer in `roles` until their overrides are cleared.
  void pointRoles(HostRoles& roles) const;
  // Clears the overrides pointRoles set in `roles`.
  static void clearRoles(HostRoles& roles);
  // Adds both roles to the host table at `path`, keeping the roles of other peers there
  // (HostsTable.h). False with a reason in *error when it cannot be written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       HostsTableFound* found = nullptr) const;

  // The token, the open id and the open key (both 32 upper-case hexadecimal digits) the platform
  // gives `account`: the same for every peer of the same Options::tokenKey.
  std::string tokenFor(std::string_view account) const;
  std::string openIdFor(std::string_view account) const;
  std::string openKeyFor(std::string_view account) const;
  // The account whose token `token` is; nullopt for a token this platform did not give.
  std::optional<std::string> accountOfToken(std::string_view token) const;

  // Plays `fault` on the next `count` API calls (negative: on every later one), then answers as
  // it should again. Any thread.
  void setFault(PennonFault fault, int count = -1);
  // True makes "Allow" answer with an empty token for every account, as it does for
  // Options::lockedAccount. Any thread.
  void setEmptyTokens(bool empty);

  // Gets one line for every request answered ("METHOD path status" and what was sent, tokens
  // and open ids cut short), on the server's threads, one call at a time; empty stops it. Any
  // thread.
  void setLineSink(LineSink sink);

  // What it received, in order of arrival. Any thread.
  std::vector<PennonLogin> logins() const;
  std::vector<PennonCall> calls() const;
  void clearRecords();

 private:
  FakeResponse answer(const FakeRequest& request, std::string* detail);
  FakeResponse loginPage(const FakeRequest& request);
  FakeResponse loginAnswer(const FakeRequest& request);
  FakeResponse apiCall(const FakeRequest& request, std::string* detail);
  // Why the login's parameters cannot go on; empty when they can.
  std::string loginProblem(const FakeRequest::Params& fields) const;
  void emit(const FakeRequest& request, const FakeResponse& answer, std::string_view detail);

  const Options options_;
  mutable std::mutex mutex_;
  PlayedFault<PennonFault> fault_;
  bool emptyTokens_ = false;
  unsigned long long issued_ = 0;
  PlayedLineSink sink_;
  KeptRecords<PennonLogin> logins_;
  KeptRecords<PennonCall> calls_;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  std::unique_ptr<WholeBodyServer> server_;
};

}  // namespace platform
