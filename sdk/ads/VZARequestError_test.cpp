/*
 * Checks the text and the userInfo contents of request errors, code by code. The codes with fixed
 * text run through one table; the code that names the system version gets its own test, because
 * its text depends on the device profile in force. The last test covers custom messages and the
 * HTTP status entry.
 */
#include "sdk/ads/VZARequestError.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

using platform::Value;

TEST(VZARequestErrorTest, EachCodeHasItsMessage) {
  struct Case {
    int code;
    const char* text;
  };
  // Code 4 is absent because its text varies with the device. The values 11, 42 and -1 lie outside
  // the known codes and must read like code 0.
  const Case cases[] = {
      {0, "Invalid ad request parameter(s).  Check the Xcode console for details."},
      {1, "No ad to show."},
      {2, "A network error occurred."},
      {3, "Server error processing the request."},
      {5, "The Marquo Ad request was unable to be fulfilled before a timeout occurred."},
      {6, "Will not send request because interstitial object has been used."},
      {7, "The VuDoz Mediation reponse was invalid."},
      {8, "Cannot find an ad network adapter for mediation."},
      {9, "No ad to show from all configured ad networks."},
      {10, "Incompatible ad type requested."},
      {11, "Invalid ad request parameter(s).  Check the Xcode console for details."},
      {42, "Invalid ad request parameter(s).  Check the Xcode console for details."},
      {-1, "Invalid ad request parameter(s).  Check the Xcode console for details."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(VZARequestError::localizedStringForErrorCode(c.code),
              std::string("Request Error: ") + c.text);
    const VZARequestError error = VZARequestError::errorWithCode(c.code);
    EXPECT_EQ(error.domain, "diz.irozur.izo");
    EXPECT_EQ(error.code, c.code);
    // Comparing the whole dictionary also proves that no status or request entry slips in.
    EXPECT_EQ(error.userInfo,
              Value(Value::Dictionary{
                  {"NSLocalizedDescription", std::string("Request Error: ") + c.text},
                  {"NSLocalizedFailureReason", std::string("Request Error: ") + c.text},
              }));
  }
}

TEST(VZARequestErrorTest, TooOldSystemNamesItsVersionAndTheMinimum) {
  struct Case {
    const char* version;
    const char* text;
  };
  const Case cases[] = {
      {"4.2.1", "Request Error: This device's OS is 4.2.1.  It is below the minimum of 4.3."},
      {"4.2", "Request Error: This device's OS is 4.2.0.  It is below the minimum of 4.3."},
      {"3", "Request Error: This device's OS is 3.0.0.  It is below the minimum of 4.3."},
  };
  for (const Case& c : cases) {
    platform::DeviceProfile profile;
    profile.systemVersion = c.version;
    // The scoped profile must be in place before the error is made, since the version goes into
    // the text during construction.
    testing::ScopedAdsDeviceProfile scoped(profile);
    EXPECT_EQ(VZARequestError::errorWithCode(4).localizedDescription(), c.text);
  }
}

TEST(VZARequestErrorTest, CustomMessagesAndStatusLines) {
  const VZARequestError custom = VZARequestError::errorWithCode(1, "Cannot present now.");
  EXPECT_EQ(custom.localizedDescription(), "Cannot present now.");
  // The custom text fills both keys as given, without the usual prefix.
  EXPECT_EQ(custom.userInfo["NSLocalizedFailureReason"], Value("Cannot present now."));

  const auto request = VZARequest::request();
  const VZARequestError server = VZARequestError::errorWithCode(3, request, 404);
  EXPECT_EQ(server.userInfo["HttpStatus"], Value("HTTP status 404:  not found"));
  // Three entries are the two message keys and the status; the request's parameters stay out
  // because the code is 3, not 0.
  EXPECT_EQ(server.userInfo.dictionaryPtr()->size(), 3u);
  EXPECT_TRUE(VZARequestError::errorWithCode(3, request, 0).userInfo["HttpStatus"].isNull());
  EXPECT_TRUE(VZARequestError::errorWithCode(3, request, -2).userInfo["HttpStatus"].isNull());
  // What an invalid request's error carries is tested with the request's parameters.
}

}  // namespace
}  // namespace tidora
