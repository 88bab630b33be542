// The Tuno open platform, played on 127.0.0.1 for the Tuno client's tests and `tidora tuno`. It
// answers the three roles the client uses: the mobile OAuth host ("tunooauth": the login page
// "/oauth20/m_grant"), the API host ("tunoapi": "/oauth20/me" and the API calls) and the web
// portal ("tunoportal", whose bare host name is the login's redirect URI: a tiny page, since
// the client refuses the navigation there). The login page is an account form legible in a
// phone-sized web view, whose "Authorize" and "Cancel" buttons a user or a script taps;
// "Authorize" sends the browser to the portal with the token in the fragment ("access_token",
// "expires_in", "state"), "Cancel" with an empty token. "me" answers JSONP with the app's id and
// the account's open id; every API call needs a token it gave, the matching open id and the
// app's id as consumer key, and an upload's multipart body is read strictly. Tokens and open ids
// are keyed digests of the account, so a later run's peer (with the same key) takes a token an
// earlier run stored. Faults make it answer in each shape a failing platform answers in. It
// keeps a record of every login, "me" request and API call, and can print one line for each
// request it answers.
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

// How the platform answers an API call instead of as it should: the error shapes and odd bodies
// the client has to read.
enum class TunoFault {
  None,
  Err,          // an object whose "err" holds a non-zero "code"
  Token,        // "error_code" -9035: the token is refused
  ErrorCode,    // another "error_code"
  ErrorMsg,     // an object with "error_msg" and no code
  ErrorReason,  // an object with "error_reason" and no code
  True,         // the text "true"
  False,        // the text "false"
  Array,        // a JSON array holding the answer
  EmptyObject,  // "{}"
  Gb18030,      // the answer with Chinese text, in GB 18030 (not valid UTF-8)
  BadBytes,     // bytes valid neither in UTF-8 nor in GB 18030
  Empty,        // an empty body
  ServerError,  // 500 with an HTML page
};

// The fault's name as `tidora tuno post --fault` takes it: "err", "token", "error-code",
// "error-msg", "error-reason", "true", "false", "array", "empty-object", "gb18030",
// "bad-bytes", "empty", "500"; "none" for None.
std::string_view tunoFaultName(TunoFault fault);
// The fault of that name (one of the names above but "none"); nullopt for any other text.
std::optional<TunoFault> tunoFaultNamed(std::string_view name);
// Every fault but None, in the order above.
const std::vector<TunoFault>& tunoFaults();

// How the "me" request is answered instead of as it should.
enum class TunoMeFault {
  None,
  Fail,           // 500 with an "error_code" object: the request fails
  EmptyObject,    // "callback( {} );"
  NoParentheses,  // "callback" and the object without the parentheses around it
};

// "fail", "empty-object", "no-parentheses"; "none" for None.
std::string_view tunoMeFaultName(TunoMeFault fault);
std::optional<TunoMeFault> tunoMeFaultNamed(std::string_view name);

// A login page shown or answered ("/oauth20/m_grant").
struct TunoLogin {
  FakeRequest::Params fields;  // the page's query as sent (the form's hidden copy on an answer)
  // "" for the page itself, else the button tapped: "authorize" or "cancel".
  std::string action;
  std::string account;  // as typed, on an answer
  // Why the login cannot go on (an error page was served); empty when it could.
  std::string problem;
  // The redirect's Location on an answer; empty for a page.
  std::string location;
};

// A "me" request ("/oauth20/me").
struct TunoMeCall {
  FakeRequest::Params fields;  // the query, decoded, in order
  std::string account;         // whose token it carried; empty for a missing or unknown token
  TunoMeFault fault = TunoMeFault::None;
  std::string body;  // the answer's body
};

// An API call (any path under the API host but "oauth20/").
struct TunoCall {
  std::string method;
  std::string path;
  std::string account;         // whose token it carried; empty for a missing or unknown token
  FakeRequest::Params fields;  // the query's, then the form's or the text parts', in order
  std::vector<FakeRequest::Part> files;  // an upload's file parts
  // 0 when the call was taken; else the "error_code" of the refusal.
  int errorCode = 0;
  std::string errorMsg;
  TunoFault fault = TunoFault::None;  // played instead of the answer
  int status = 0;
  std::string id;  // the id the answer gave ("share_id", "albumid", ...); empty when refused
};

class TunoPeer {
 public:
  // The roles of the host table the peer answers.
  static constexpr std::string_view kOAuthRole = "tunooauth";
  static constexpr std::string_view kApiRole = "tunoapi";
  static constexpr std::string_view kPortalRole = "tunoportal";
  // Every role above, as a host table names them for a peer program.
  static constexpr std::array<std::string_view, 3> kRoles = {kOAuthRole, kApiRole, kPortalRole};
  static constexpr std::string_view kLoginPath = "/oauth20/m_grant";
  static constexpr std::string_view kMePath = "/oauth20/me";
  static constexpr std::string_view kSharePath = "/share/post_share";
  static constexpr std::string_view kUserInfoPath = "/user/read_user_info";
  static constexpr std::string_view kListAlbumPath = "/pics/list_album";
  static constexpr std::string_view kListPhotoPath = "/pics/list_photo";
  static constexpr std::string_view kUploadPicPath = "/pics/upload_pic";
  static constexpr std::string_view kAddAlbumPath = "/pics/add_album";
  static constexpr std::string_view kAddNotePath = "/note/add_one_note";
  static constexpr std::string_view kPageFollowsPath = "/user/check_page_follows";
  // The "error_code" of a refused token, as the token fault and an unknown token answer it.
  static constexpr int kRefusedTokenCode = -9035;
  // The lifetime the login's redirect gives, in seconds.
  static constexpr long long kExpiresIn = 7776000;
  // The ids of the login form's elements, for scripts that fill and tap it.
  static constexpr std::string_view kAccountFieldId = "account";
  static constexpr std::string_view kPasswordFieldId = "password";
  static constexpr std::string_view kAuthorizeButtonId = "authorize";
  static constexpr std::string_view kCancelButtonId = "cancel";
  static constexpr std::string_view kPageTitle = "Tuno login";

  struct Options {
    // The app id every login, "me" request and call must name ("client_id",
    // "oauth_consumer_key").
    std::string appId = "100372915";
    // Keys the digests that tokens and open ids are made of: a peer with the same key takes the
    // tokens of another.
    std::string tokenKey = "tuno-peer";
    // The port of 127.0.0.1 to serve on; 0 for a free one.
    int port = 0;
  };

  using LineSink = std::function<void(const std::string& line)>;

  // Starts serving on a free port of 127.0.0.1. When no port could be bound, isRunning() is
  // false.
  TunoPeer();
  explicit TunoPeer(Options options);
  // Stops serving and waits for the server's threads.
  ~TunoPeer();
  TunoPeer(const TunoPeer&) = delete;
  TunoPeer& operator=(const TunoPeer&) = delete;

  bool isRunning() const;
  const Options& options() const { return options_; }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const;
  // baseUrl() + path; `path` starts with "/".
  std::string url(std::string_view path) const;
  // The redirect URI the login must name: the portal's bare host name, "127.0.0.1:<port>".
  std::string redirectURI() const;

  // Points the three roles at the peer in `roles` until their overrides are cleared.
  void pointRoles(HostRoles& roles) const;
  // Clears the overrides pointRoles set in `roles`.
  static void clearRoles(HostRoles& roles);
  // Adds the three roles to the host table at `path`, keeping the roles of other peers there
  // (HostsTable.h). False with a reason in *error when it cannot be written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       HostsTableFound* found = nullptr) const;

  // The token and the open id (32 upper-case hexadecimal digits) the platform gives `account`:
  // the same for every peer of the same Options::tokenKey.
  std::string tokenFor(std::string_view account) const;
  std::string openIdFor(std::string_view account) const;
  // The account whose token `token` is; nullopt for a token this platform did not give.
  std::optional<std::string> accountOfToken(std::string_view token) const;

  // Plays `fault` on the next `count` API calls (negative: on every later one), then answers
  // as it should again. Any thread.
  void setFault(TunoFault fault, int count = -1);
  // The same for "me" requests.
  void setMeFault(TunoMeFault fault, int count = -1);
  // True makes "Authorize" answer with an empty token, as for an account the platform will not
  // let in. Any thread.
  void setEmptyTokens(bool empty);

  // Gets one line for every request answered ("METHOD path status" and what was sent, tokens
  // and open ids cut short), on the server's threads, one call at a time; empty stops it. Any
  // thread.
  void setLineSink(LineSink sink);

  // What it received, in order of arrival. Any thread.
  std::vector<TunoLogin> logins() const;
  std::vector<TunoMeCall> meCalls() const;
  std::vector<TunoCall> calls() const;
  void clearRecords();

 private:
  FakeResponse answer(const FakeRequest& request, std::string* detail);
  FakeResponse loginPage(const FakeRequest& request);
  FakeResponse loginAnswer(const FakeRequest& request);
  FakeResponse me(const FakeRequest& request);
  FakeResponse apiCall(const FakeRequest& request, std::string* detail);
  // Why the login's parameters cannot go on; empty when they can.
  std::string loginProblem(const FakeRequest::Params& fields) const;
  void emit(const FakeRequest& request, const FakeResponse& answer, std::string_view detail);

  const Options options_;
  mutable std::mutex mutex_;
  PlayedFault<TunoFault> fault_;
  PlayedFault<TunoMeFault> meFault_;
  bool emptyTokens_ = false;
  unsigned long long issued_ = 0;
  PlayedLineSink sink_;
  KeptRecords<TunoLogin> logins_;
  KeptRecords<TunoMeCall> meCalls_;
  KeptRecords<TunoCall> calls_;
  // Last, so it is destroyed first: its threads answer from the members above until it stops.
  std::unique_ptr<WholeBodyServer> server_;
};

}  // namespace platform
