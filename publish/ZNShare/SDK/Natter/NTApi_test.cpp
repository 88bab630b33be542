// The chat app's client as the app and its share operations use it: registration, the probes,
// a send through the pasteboard and the chat app's URL, and the answers the chat app opens the
// app with, handed to the delegate by their command.
#include "publish/ZNShare/SDK/Natter/NTApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"

namespace tidora {
namespace {

using platform::Value;

constexpr const char* kSendingAppId = "nt5d0e3b7a91f2c648";

// Remembers what the chat app's answers brought.
class RecordingDelegate : public NTApiDelegate {
 public:
  void onReq(const std::shared_ptr<NTBaseReq>& request) override { requests.push_back(request); }
  void onResp(const std::shared_ptr<NTBaseResp>& response) override {
    responses.push_back(response);
  }
  std::vector<std::shared_ptr<NTBaseReq>> requests;
  std::vector<std::shared_ptr<NTBaseResp>> responses;
};

class NTApiTest : public ::testing::Test {
 protected:
  NTApiTest() { reset(); }
  ~NTApiTest() override { reset(); }
  static void reset() {
    NTApi::resetForTesting();
    NTCommunicate::resetForTesting();
    platform::Pasteboard::resetForTesting();
    platform::ui::Application::shared().reset();
  }

  static platform::ui::Application& app() { return platform::ui::Application::shared(); }
  static void installChatApp() { app().addInstalledURLScheme("natter"); }

  // An image message as the share operations send it, with `title`.
  static std::shared_ptr<SendMessageToNTReq> imageRequest(const std::string& title = "Boosted") {
    auto image = NTImageObject::object();
    image->setImageData(testing::smallJpeg());
    auto message = NTMediaMessage::message();
    message->setTitle(title);
    message->setMediaObject(image);
    auto request = std::make_shared<SendMessageToNTReq>();
    request->setMessage(message);
    request->setScene(1);
    return request;
  }

  // The chat app's answer as it leaves it for this app (from system version 7): `entries` under
  // the app id, on the general pasteboard.
  static void answer(const Value::Dictionary& entries) {
    const Value list(Value::Dictionary{{kSendingAppId, Value(entries)}});
    ASSERT_TRUE(platform::Pasteboard::general()->setData(
        *platform::serializePropertyList(list, platform::PlistFormat::Binary), "content"));
  }

  const platform::testing::ScopedSandbox sandbox_;
};

TEST_F(NTApiTest, RegisteringKeepsTheLastIdWritesTheRecordAndANilKeepsNothing) {
  EXPECT_FALSE(NTApi::registerApp(std::nullopt));
  EXPECT_EQ(NTApi::registeredAppId(), std::nullopt);
  EXPECT_FALSE(platform::Pasteboard::withName("natter_register", false));

  ASSERT_TRUE(NTApi::registerApp(kSendingAppId));
  EXPECT_EQ(NTApi::registeredAppId(), kSendingAppId);
  ASSERT_TRUE(NTApi::registerApp("nt0000000000000001", "second"));
  EXPECT_FALSE(NTApi::registerApp(std::nullopt));
  EXPECT_EQ(NTApi::registeredAppId(), "nt0000000000000001");
  const auto board = platform::Pasteboard::withName("natter_register", false);
  ASSERT_TRUE(board);
  const auto record = platform::parsePropertyList(*board->dataForPasteboardType("content"));
  ASSERT_TRUE(record);
  EXPECT_TRUE((*record)[kSendingAppId].isDictionary());
  EXPECT_EQ((*record)["nt0000000000000001"]["appDescriptionSDK"], Value("second"));
}

TEST_F(NTApiTest, TheProbesAskForTheChatAppsSchemeAndNeedARegistration) {
  // Installed but not registered: this app's URL cannot be asked for.
  installChatApp();
  EXPECT_FALSE(NTApi::isNTAppInstalled());
  EXPECT_TRUE(NTApi::isNTAppSupportApi());
  EXPECT_FALSE(NTApi::openNTApp());
  ASSERT_TRUE(NTApi::registerApp(kSendingAppId));
  EXPECT_TRUE(NTApi::isNTAppInstalled());
  EXPECT_TRUE(NTApi::openNTApp());
  EXPECT_EQ(app().openedURLs(), std::vector<std::string>{"natter://app/nt5d0e3b7a91f2c648/"});

  app().reset();
  EXPECT_FALSE(NTApi::isNTAppInstalled());
  EXPECT_FALSE(NTApi::isNTAppSupportApi());
  EXPECT_FALSE(NTApi::openNTApp());
  EXPECT_EQ(NTApi::getApiVersion(), "2.7.5");
  EXPECT_TRUE(NTApi::getNTAppInstallUrl().starts_with("http"));
}

TEST_F(NTApiTest, UrlParametersSplitAtTheFirstTwoEqualsSigns) {
  const struct {
    const char* query;
    std::map<std::string, std::string> params;
  } cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1=2=3", {{"a", "1"}}},
      {"a=%20x", {{"a", "%20x"}}},
      {"a=1&a=2", {{"a", "2"}}},
      {"flag&b=", {{"flag", ""}, {"b", ""}}},
      {"", {{"", ""}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NTApi::parseURLParams(c.query), c.params) << c.query;
  }
}

TEST_F(NTApiTest, ASendStoresTheMessageThenOpensTheChatApp) {
  const testing::ScopedSystemVersion version("7.1.2");
  installChatApp();
  EXPECT_FALSE(NTApi::sendReq(imageRequest())) << "not registered";
  EXPECT_TRUE(app().openedURLs().empty());

  ASSERT_TRUE(NTApi::registerApp(kSendingAppId));
  ASSERT_TRUE(NTApi::sendReq(imageRequest()));
  EXPECT_EQ(app().openedURLs(),
            std::vector<std::string>{"natter://app/nt5d0e3b7a91f2c648/sendreq/?"});
  const auto stored = NTCommunicate::appCommunicateDataForAppID(kSendingAppId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->command(), NTCommunicateData::kCommandMediaMessage);
  EXPECT_EQ(stored->propertList()->at("scene"), Value("1"));

  // A message over a limit goes nowhere: nothing stored, nothing opened.
  EXPECT_FALSE(NTApi::sendReq(imageRequest(std::string(513, 't'))));
  EXPECT_EQ(app().openedURLs().size(), 1u);
  EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(kSendingAppId));

  // The chat app gone: the message stays for it, and the send says it failed.
  app().reset();
  EXPECT_FALSE(NTApi::sendReq(imageRequest()));
  EXPECT_TRUE(NTCommunicate::appCommunicateDataForAppID(kSendingAppId));
}

TEST_F(NTApiTest, AnswersReachTheDelegateByTheirCommand) {
  const testing::ScopedSystemVersion version("7.1.2");
  ASSERT_TRUE(NTApi::registerApp(kSendingAppId));
  const std::string url = "nt5d0e3b7a91f2c648://platformId=natter";
  const Value::Dictionary appExtend = {{"command", "1010"}, {"objectType", "7"},
                                       {"extInfo", "x"}};
  const struct {
    const char* name;
    Value::Dictionary entry;
    bool handled;
    const char* delivered;  // "req", "resp" or ""
  } cases[] = {
      {"show message", appExtend, true, "req"},
      {"show message of an image", {{"command", "1010"}, {"objectType", "2"}, {"mediaUrl", "u"}},
       false, ""},
      {"media type 9", {{"command", "1010"}, {"objectType", "9"}, {"mediaUrl", "u"}}, false, ""},
      {"text message", {{"command", "1020"}, {"title", "hi"}}, true, ""},
      {"get message", {{"command", "2000"}}, true, "req"},
      {"send answer", {{"command", "2010"}, {"result", "-2"}}, true, "resp"},
      {"send answer (2020)", {{"command", "2020"}, {"result", "0"}}, true, "resp"},
      {"launch", {{"command", "2040"}}, true, "req"},
      {"no command", {{"title", "x"}}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.entry);
    RecordingDelegate delegate;
    EXPECT_EQ(NTApi::handleOpenURL(url, &delegate), c.handled);
    EXPECT_EQ(delegate.requests.size(), std::string(c.delivered) == "req" ? 1u : 0u);
    EXPECT_EQ(delegate.responses.size(), std::string(c.delivered) == "resp" ? 1u : 0u);
    EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(kSendingAppId)) << "read is taken";
  }

  // The send answer carries the chat app's result code.
  answer({{"command", "2020"}, {"result", "-2"}});
  RecordingDelegate delegate;
  ASSERT_TRUE(NTApi::handleOpenURL(url, &delegate));
  ASSERT_EQ(delegate.responses.size(), 1u);
  EXPECT_EQ(delegate.responses[0]->errCode(), -2);

  // Nothing read: no delegate, another app's URL, no message waiting.
  answer(appExtend);
  EXPECT_FALSE(NTApi::handleOpenURL(url, nullptr));
  EXPECT_FALSE(NTApi::handleOpenURL("nt0000000000000001://x", &delegate));
  EXPECT_TRUE(NTCommunicate::appCommunicateDataForAppID(kSendingAppId)) << "left for the app";
  EXPECT_FALSE(NTApi::handleOpenURL(url, &delegate));
}

// A send replaces the general pasteboard: what the user had copied comes back when the app is
// active again, after the chat app's answer was read, unless the user copied since.
TEST_F(NTApiTest, TheUsersCopiedTextComesBackWhenTheAppIsActiveAgain) {
  const testing::ScopedSystemVersion version("7.1.2");
  installChatApp();
  ASSERT_TRUE(NTApi::registerApp(kSendingAppId));
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const bool copiedSince : {false, true}) {
    SCOPED_TRACE(copiedSince);
    const auto general = platform::Pasteboard::general();
    ASSERT_TRUE(general->setString("the user's text"));
    ASSERT_TRUE(NTApi::sendReq(imageRequest()));
    EXPECT_NE(general->string(), "the user's text");

    // The chat app answers; the app reads it before it is active again.
    answer({{"command", "2020"}, {"result", "0"}});
    RecordingDelegate delegate;
    ASSERT_TRUE(NTApi::handleOpenURL("nt5d0e3b7a91f2c648://x", &delegate));
    if (copiedSince) {
      ASSERT_TRUE(general->setString("copied meanwhile"));
    }
    center.post(platform::ui::kApplicationDidBecomeActiveNotification, &app());
    EXPECT_EQ(general->string(), copiedSince ? "copied meanwhile" : "the user's text");
    // Once only: a later activation leaves the pasteboard alone.
    ASSERT_TRUE(general->setString("later"));
    center.post(platform::ui::kApplicationDidBecomeActiveNotification, &app());
    EXPECT_EQ(general->string(), "later");
  }
}

}  // namespace
}  // namespace tidora
