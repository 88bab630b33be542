// The chat app played in process, met by the app's own client: it reads the message from the
// road of the device's system version, empties what it read and leaves other apps' entries,
// answers with the result code it is given (or not at all), publishes its version, and plays a
// device without it.
#include "tools/peers/NatterPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardTestSupport.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace platform {
namespace {

constexpr char kPeerAppId[] = "nt5d0e3b7a91f2c648";

// The app: the chat app's answers go to the client, whose delegate keeps the result code.
class AnsweredApp : public ui::ApplicationDelegate, public tidora::NTApiDelegate {
 public:
  bool openURL(const std::string& url, const std::string&, const Value&) override {
    return tidora::NTApi::handleOpenURL(url, this);
  }
  void onResp(const std::shared_ptr<tidora::NTBaseResp>& response) override {
    result = response->errCode();
  }
  std::optional<int32_t> result;
};

class NatterPeerTest : public ::testing::Test {
 protected:
  NatterPeerTest() { reset(); }
  ~NatterPeerTest() override { reset(); }
  static void reset() {
    tidora::NTApi::resetForTesting();
    tidora::NTCommunicate::resetForTesting();
    Pasteboard::resetForTesting();
    ui::Application::shared().reset();
  }

  // Launches the app with its chat-app id registered, and sends a link to the chat app.
  bool launchAndSend() {
    ui::Application::shared().setDelegate(app_);
    driver_.launch();
    tidora::NTApi::registerApp(std::string(kPeerAppId));
    auto object = tidora::NTAppExtendObject::object();
    object->setUrl("https://example.test/x");
    auto message = tidora::NTMediaMessage::message();
    message->setMediaObject(object);
    auto request = std::make_shared<tidora::SendMessageToNTReq>();
    request->setMessage(message);
    return tidora::NTApi::sendReq(request);
  }

  const testing::ScopedSandbox sandbox_;
  std::shared_ptr<AnsweredApp> app_ = std::make_shared<AnsweredApp>();
  ui::AppDriver driver_{ui::Application::shared()};
};

TEST_F(NatterPeerTest, TheMessageIsTakenFromEachRoadAndAnsweredWithTheCodeGiven) {
  for (const char* version : {"7.1.2", "6.1"}) {
    SCOPED_TRACE(version);
    reset();
    const tidora::testing::ScopedSystemVersion system(version);
    const bool general = std::string(version) == "7.1.2";
    // Another app's message waits on the old road for its own turn.
    const auto data = Pasteboard::withName("natter_data", true);
    data->setPersistent(true);
    data->setData(*serializePropertyList(
                      Value(Value::Dictionary{{"nt0123456789abcdef", Value("theirs")}}),
                      PlistFormat::Binary),
                  "content");

    app_->result.reset();
    NatterPeer peer(driver_, {.answer = -2, .sdkVersion = std::nullopt});
    ASSERT_TRUE(launchAndSend());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return app_->result.has_value(); }, 5));
    EXPECT_EQ(app_->result, -2);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);

    ASSERT_EQ(peer.messages().size(), 1u);
    const auto& message = peer.messages()[0];
    EXPECT_EQ(message.appId, kPeerAppId);
    EXPECT_EQ(message.onGeneralPasteboard, general);
    EXPECT_EQ(message.dictionary.at("objectType"), Value("7"));
    EXPECT_EQ(message.dictionary.at("mediaUrl"), Value("https://example.test/x"));
    EXPECT_EQ(peer.answers(), 1);
    // Read and answered: nothing of this app's waits, the other app's entry does.
    const auto left = parsePropertyList(*data->dataForPasteboardType("content"));
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, Value(Value::Dictionary{{"nt0123456789abcdef", Value("theirs")}}));
  }
}

// Another process writes while the chat app takes the message and answers: on the general
// pasteboard another send's put-back of the user's items, on the old road another app's entry.
// The chat app's take and answer change only what is theirs, so both stay.
TEST_F(NatterPeerTest, WhatAnotherProcessWritesWhileTheChatAppAnswersStays) {
  using Items = std::vector<Pasteboard::Item>;
  const Pasteboard::Item orig{{std::string(Pasteboard::kPlainTextType), Value("ORIG")}};
  const Value theirs = Value::Dictionary{{"command", Value("1010")}};
  for (const char* version : {"7.1.2", "6.1"}) {
    SCOPED_TRACE(version);
    reset();
    const tidora::testing::ScopedSystemVersion system(version);
    const bool general = std::string(version) == "7.1.2";
    const std::string name = general ? "general" : "natter_data";
    app_->result.reset();
    NatterPeer peer(driver_, {.answer = 0, .sdkVersion = std::nullopt});
    ASSERT_TRUE(launchAndSend());
    {
      testing::OtherPasteboardProcess other(name);
      if (general) {
        other.setItems({orig});
      } else {
        other.changeItems([&](Items items) {
          Value::Dictionary all;
          if (!items.empty()) {
            if (auto list = parsePropertyList(*items.front()["content"].asData());
                list && list->isDictionary()) {
              all = *list->dictionaryPtr();
            }
          }
          all["nt0123456789abcdef"] = theirs;
          return Items{
              {{"content", Value(*serializePropertyList(Value(all), PlistFormat::Binary))}}};
        });
      }
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return app_->result.has_value(); }, 5));
      EXPECT_EQ(other.takeLooksOutsideTheLock(), 0)
          << "a look before a change that another process could make stale";
      EXPECT_TRUE(other.done());
    }
    EXPECT_EQ(app_->result, 0);
    ASSERT_EQ(peer.messages().size(), 1u);
    if (general) {
      EXPECT_EQ(Pasteboard::general()->items(), Items{orig});
    } else {
      const auto left = parsePropertyList(
          *Pasteboard::withName("natter_data", false)->dataForPasteboardType("content"));
      ASSERT_TRUE(left);
      EXPECT_EQ(*left, Value(Value::Dictionary{{"nt0123456789abcdef", theirs}}));
    }
  }
}

TEST_F(NatterPeerTest, WithoutAnAnswerTheUserStaysInTheChatApp) {
  NatterPeer peer(driver_, {.answer = std::nullopt, .sdkVersion = "3.1.0"});
  EXPECT_EQ(tidora::NatterApiUtil::getSDKVersion(), "3.1.0");
  ASSERT_TRUE(launchAndSend());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !peer.messages().empty(); }, 5));
  RunLoop::main().runFor(0.2);
  EXPECT_EQ(peer.answers(), 0);
  EXPECT_FALSE(app_->result);
  EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
}

// The app's answer to the chat app's own request is read like a send, and ends the exchange:
// the chat app sends nothing back.
TEST_F(NatterPeerTest, TheAppsAnswerToARequestIsReadAndNotAnswered) {
  NatterPeer peer(driver_, {.answer = 0, .sdkVersion = std::nullopt});
  ui::Application::shared().setDelegate(app_);
  driver_.launch();
  tidora::NTApi::registerApp(std::string(kPeerAppId));
  auto object = tidora::NTAppExtendObject::object();
  object->setUrl("https://example.test/given");
  auto message = tidora::NTMediaMessage::message();
  message->setTitle("Given");
  message->setMediaObject(object);
  auto response = std::make_shared<tidora::GetMessageFromNTResp>();
  response->setMessage(message);
  ASSERT_TRUE(tidora::NTApi::sendResp(response));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !peer.messages().empty(); }, 5));
  RunLoop::main().runFor(0.2);
  const auto& read = peer.messages()[0];
  EXPECT_TRUE(read.url.ends_with("/sendresp/?")) << read.url;
  EXPECT_EQ(read.dictionary.at("mediaUrl"), Value("https://example.test/given"));
  EXPECT_EQ(read.dictionary.at("title"), Value("Given"));
  EXPECT_TRUE(peer.otherURLs().empty());
  EXPECT_EQ(peer.answers(), 0);
  EXPECT_FALSE(app_->result);
}

TEST_F(NatterPeerTest, ADeviceWithoutTheChatAppOpensNothing) {
  NatterPeer peer(driver_, {.installed = false, .answer = 0, .sdkVersion = std::nullopt});
  EXPECT_FALSE(ui::Application::shared().canOpenURL("natter://"));
  EXPECT_EQ(tidora::NatterApiUtil::getSDKVersion(), "");
  EXPECT_FALSE(launchAndSend()) << "stored, but the chat app does not open";
  RunLoop::main().runFor(0.2);
  EXPECT_TRUE(peer.messages().empty());
}

}  // namespace
}  // namespace platform
