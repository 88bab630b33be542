#include "platform/net/UrlError.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UrlErrorTest, EachFailureTakesThePhonesCodeAndSaysWhereAndWhy) {
  const struct {
    HttpError error;
    int64_t code;
  } cases[] = {
      {HttpError::Timeout, -1001},          {HttpError::Dns, -1003},
      {HttpError::CannotConnect, -1004},    {HttpError::ConnectionLost, -1005},
      {HttpError::TooManyRedirects, -1007}, {HttpError::NotConnected, -1009},
      {HttpError::TooLarge, -1103},         {HttpError::Cancelled, -999},
      {HttpError::Other, -1},
  };
  for (const auto& c : cases) {
    HttpResponse response;
    response.error = c.error;
    response.errorMessage = "curl says no";
    const Error error = urlError(response, "https://h.invalid/p");
    EXPECT_EQ(error.domain, "NSURLErrorDomain");
    EXPECT_EQ(error.code, c.code) << httpErrorName(c.error);
    EXPECT_EQ(error.userInfo["NSErrorFailingURLStringKey"], Value("https://h.invalid/p"));
    EXPECT_EQ(error.userInfo["detail"], Value("curl says no"));
    EXPECT_TRUE(error.userInfo["NSLocalizedDescription"].isString());
    // Read back, the code gives the failure, so a line can say what the host did.
    EXPECT_EQ(httpErrorOfUrlError(error), c.error) << httpErrorName(c.error);
  }
  EXPECT_FALSE(urlError(HttpResponse{}, "u").userInfo.contains("detail"));
  EXPECT_EQ(httpErrorOfUrlError(Error("NSCocoaErrorDomain", -1001, Value())), HttpError::Other);
}

TEST(UrlErrorTest, AnUnreadableAnswerNamesItsStatus) {
  const Value details(httpStatusDetails(413, "http://h.invalid/3/posts/update.json"));
  EXPECT_EQ(details["NSLocalizedDescription"], Value("the service answered HTTP 413"));
  EXPECT_EQ(details[kHttpStatusCodeKey], Value(int64_t{413}));
  EXPECT_EQ(details["NSErrorFailingURLStringKey"], Value("http://h.invalid/3/posts/update.json"));
}

}  // namespace
}  // namespace platform
