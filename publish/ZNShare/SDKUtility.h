// The one channel through which the social-network clients and the share framework tell the rest
// of the app that a login or a post of a web channel has ended: each report posts
// "kDailyAppSharePageNotificationForMicroblog" on the default notification centre, to which the
// share compose page and the share-account settings listen. The notification names neither the
// network nor the account; each listener decides by its own state. A login names its reporter
// (reporterOf), so that two connect screens up at once each end on their own login only.
//
// Every report is posted on the caller's thread and delivered synchronously before it returns;
// in this app every reporter runs on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace tidora {

class kAppConnectViewController;

class SDKUtility {
 public:
  SDKUtility() = delete;

  static constexpr std::string_view kNotification = "kDailyAppSharePageNotificationForMicroblog";
  // userInfo: an integer, kClassLogin or kClassPost.
  static constexpr std::string_view kClassKey = "kDailyAppSharePageUserInfoKeyForMicroblogClass";
  // userInfo: a bool, true for success.
  static constexpr std::string_view kStatusKey = "kDailyAppSharePageUserInfoKeyForStatusBool";
  static constexpr int kClassLogin = 1;
  static constexpr int kClassPost = 2;

  // A failed post whose error has this code and domain means the access token was refused; the
  // compose page then clears its session.
  static constexpr int kAccessTokenRefusedCode = 10101;
  static constexpr std::string_view kAccessTokenRefusedDomain = "AccessToken 失效";
  // The detail of that error which carries the platform's own error, the one that refused the
  // token, as {"domain": text, "code": integer, "userInfo": its details}.
  static constexpr std::string_view kPlatformErrorKey = "NSUnderlyingError";

  // The token error (kAccessTokenRefusedDomain, kAccessTokenRefusedCode) with the platform's own
  // error, when there is one, under kPlatformErrorKey: the listeners go by the domain and code,
  // whoever tells a person of it gives the platform's code beside the app's. Pure.
  static platform::Error accessTokenRefusedError(
      const std::optional<platform::Error>& platformError);
  // The platform's own error that `error` carries under kPlatformErrorKey; nullopt when it
  // carries none, or no dictionary with a text domain and an integer code there. Pure.
  static std::optional<platform::Error> platformErrorOf(const platform::Error& error);

  // A post ended well: class 2, status true, no object. Both arguments are ignored (callers
  // pass nothing).
  static void sendMicroblogSuccessWithData(const void* sender = nullptr,
                                           const platform::Value& data = {});
  // A post failed: class 2, status false, the notification's object is `error` (a
  // const platform::Error*, valid only while the notification is delivered; errorOf reads it),
  // or none when there is no error. Then the system log gets "check error log error:" and the
  // error's description ("(null)" for none), its credentials cut (platform::maskSecrets).
  // `sender` is ignored.
  static void sendMicroblogFailedWithError(const void* sender,
                                           const std::optional<platform::Error>& error);
  // A login ended well: class 1, status true; the notification's object is `sender`, the
  // reporter (see reporterOf). `data` is ignored.
  static void authMicroblogSuccessWithData(const void* sender = nullptr,
                                           const platform::Value& data = {});
  // A login failed: class 1, status false, the object `sender`. The notification carries no
  // error, as the app's listeners need none; `error` is only what loginErrorOf gives while the
  // notification is delivered, so that whoever tells a person of the failure can say why.
  static void authMicroblogFailedWithError(const void* sender = nullptr,
                                           const std::optional<platform::Error>& error = {});

  // Who a login report says it comes from: the address of the reporter's whole object (what
  // dynamic_cast<const void*> gives), so that a listener can tell the login its own screen
  // started from one started elsewhere. Null for a report that names nobody, which concerns
  // every listener, and for every post report.
  static const void* reporterOf(const platform::Notification& notification);
  // The identity a reporter passes as `sender`.
  template <typename T>
  static const void* identity(const T* reporter) {
    return reporter ? dynamic_cast<const void*>(reporter) : nullptr;
  }

  // The error a failed post's notification carries, or null for any other notification and
  // for a failed post reported without an error. Valid while the notification is delivered.
  static const platform::Error* errorOf(const platform::Notification& notification);
  // The error a failed login was reported with, while its notification is delivered; null for
  // any other notification and for a failed login reported without one. Main thread.
  static const platform::Error* loginErrorOf(const platform::Notification& notification);

  // ---- The account-connect slot ----
  // One process-wide account-connect screen, empty at start, through which the share-account
  // settings and the web share operations log a user in. These two live with the screen, in the
  // share framework's library (kAppConnectViewController.cpp), so the report methods above stay
  // beneath the social-network clients; callers of these link ZNShare.

  // Shows a new account-connect screen for network `type` (1 Lirra Microblog, 2 Pennon
  // Microblog): the screen in the slot, if any, first leaves its superview and is let go; the
  // new one (setNType and setAuthType with `type`) takes the slot and its view goes on the key
  // window, or on the first window when none is key (nowhere when there is no window). Main
  // thread. The compose page keeps a screen of its own, never the slot's.
  static void connect2OpenPlatform(int type);
  // Whether `result` may end the slot's screen: every result except a login reported by someone
  // other than the slot's screen and its client (another screen's login leaves it up). True
  // with an empty slot.
  static bool concernsOpenPlatform(const platform::Notification& result);
  // Takes the slot's screen away: its view leaves its superview, the screen is let go and the
  // slot emptied. Nothing when the slot is empty. Main thread.
  static void closeOpenPlatform();
  // The screen in the slot; null when it is empty.
  static std::shared_ptr<kAppConnectViewController> openPlatformScreen();
};

}  // namespace tidora
