// "TunoSpace": shares through the compose page on the Tuno Zone channel, and owns the app's Tuno
// session: made once, restored from the stored login on every account question, logged in with
// the client's own dialog. Signing out also deletes the Tuno portal's cookies, so the next login
// dialog does not sign the old account straight back in.
//
// Main thread only. Made with create().
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"
#include "publish/ZNShare/ZNShareComposePageOperation.h"

namespace tidora {

class ZNShareTunoSpaceOperation : public ZNShareComposePageOperation, public PennonSessionDelegate {
 public:
  static constexpr const char* kName = "TunoSpace";
  static constexpr const char* kPageTitle = "Tuno空间分享";
  static constexpr std::string_view kTokenKey = "token_pennon_zone";
  static constexpr std::string_view kOpenIdKey = "open_id_pennon_zone";
  static constexpr std::string_view kExpireDateKey = "expire_date_pennon_zone";

  static std::shared_ptr<ZNShareTunoSpaceOperation> create();
  ~ZNShareTunoSpaceOperation() override;

  std::optional<std::string> getOperationName() const override { return kName; }
  // Opens the compose page (channel 3) on the key window; `controller` is not used.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;
  bool isAccountBinded() override;
  // true: the login dialog, asking for "read_basic_user_info" and "post_share". false: the three
  // stored keys go, the session's open id, expiry and token are cleared, and every cookie whose
  // domain is the cookie domain (compared without case) is deleted.
  void bindAccount(bool bind) override;

  // The session, made once with the registration's app id and this operation as its delegate,
  // redirecting to the portal's bare host. Every call takes in the stored login (token, expiry,
  // open id) when the token is not empty and an open id is stored; otherwise the session stays
  // as it was.
  std::shared_ptr<PennonOAuth> _getAuth();
  // The host of the "tunoportal" role, without port: where the portal's login cookies live.
  static std::string cookieDomain();
  // The permissions a login asks for.
  static std::vector<std::string> loginPermissions();

  // ---- PennonSessionDelegate ----
  // Stores the session's token, expiry and open id, then tells the app a login succeeded.
  void pennonDidLogin() override;

 protected:
  ZNShareTunoSpaceOperation() = default;

 private:
  std::shared_ptr<PennonOAuth> auth_;
};

}  // namespace tidora
