/*
 * Sends messages through NTCommunicate, looks at the pasteboards it leaves, and reads the messages
 * back as the receiving side. The system version picks the road: below 7 the dictionary goes to
 * the named pasteboard "natter_data" and the bytes to "natter_file"; from 7 both share the general
 * pasteboard, whose earlier items are kept and can be put back. Pasteboards and kept items are
 * state of the process, so the fixture clears them around a test and the loops over cases call
 * reset() per case. A send comes before the reading, and the put-back comes last.
 */
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/TestSupport.h"
#include "platform/ui/PasteboardTestSupport.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"

namespace tidora {
namespace {

using platform::Data;
using platform::Pasteboard;
using platform::Value;
using testing::bytes;
using testing::ScopedSystemVersion;
using testing::smallJpeg;

constexpr char kAppId[] = "nt5d0e3b7a91f2c648";
constexpr char kOtherAppId[] = "nt0000000000000002";
constexpr char kOldRoad[] = "6.1";
constexpr char kNewRoad[] = "7.0";

// Every test has its own device folder (named pasteboards are files there) and leaves the
// process's pasteboards and kept items as it found them.
class NTCommunicateTest : public ::testing::Test {
 protected:
  // sandbox_ is a member, so it exists before this body runs and is destroyed after the
  // destructor's body: both resets act inside the test's own folder.
  NTCommunicateTest() { reset(); }
  ~NTCommunicateTest() override { reset(); }

  // Both halves are needed between cases: items kept by an earlier send would otherwise still
  // count as kept after the pasteboards are cleared.
  static void reset() {
    Pasteboard::resetForTesting();
    NTCommunicate::resetForTesting();
  }

  // The property list in a pasteboard's "content" item, or null.
  static Value content(std::string_view name) {
    // `false` looks without creating, so a named board that was not made comes back null, and
    // looking cannot bring it into being.
    auto board = name == Pasteboard::kGeneralName ? Pasteboard::general()
                                                  : Pasteboard::withName(name, false);
    if (!board) return Value();
    return NatterApiUtil::propertyListFromData(board->dataForPasteboardType("content"))
        .value_or(Value());
  }

  // Plays the other side: it writes the list straight to the "content" type, without
  // NTCommunicate. A failing ASSERT returns from this helper only, and the calling test carries
  // on.
  static void setContent(std::string_view name, const Value& list) {
    auto board =
        name == Pasteboard::kGeneralName ? Pasteboard::general() : Pasteboard::withName(name, true);
    ASSERT_TRUE(board->setPersistent(true) || name == Pasteboard::kGeneralName);
    ASSERT_TRUE(board->setData(*NatterApiUtil::dataFromPropertyList(list), "content"));
  }

  // EXPECT, since ASSERT needs a void function. After a refused request the returned object has no
  // dictionary, and a later send of it fails too.
  static std::shared_ptr<NTCommunicateData> wire(const std::shared_ptr<NTBaseReq>& request) {
    auto data = std::make_shared<NTCommunicateData>();
    EXPECT_TRUE(data->ReqToData(request));
    return data;
  }

  platform::testing::ScopedSandbox sandbox_;
};

// Fills title, description, thumbnail and tag with fixed values that the tests below repeat in
// their expectations, so the two have to change together. The thumbnail is a real JPEG because the
// conversion refuses other bytes.
std::shared_ptr<SendMessageToNTReq> sendRequest(std::shared_ptr<NTMediaObject> object,
                                                int32_t scene = 0) {
  auto message = NTMediaMessage::message();
  message->setTitle("Boosted");
  message->setDescription("Freed 120 MB");
  message->setThumbData(smallJpeg());
  message->setMediaTagName("tag");
  message->setMediaObject(std::move(object));
  auto request = std::make_shared<SendMessageToNTReq>();
  request->setMessage(message);
  request->setScene(scene);
  return request;
}

// The two messages the share operations send: an image with its bytes, and an app-extend object
// with the link. What the chat app finds on each road, exactly.
TEST_F(NTCommunicateTest, TheSharedMessagesLeaveTheirDictionaryOnEachRoad) {
  const Data picture = bytes(300, 7);
  auto image = NTImageObject::object();
  image->setImageData(picture);
  auto link = NTAppExtendObject::object();
  link->setUrl("http://127.0.0.1/app");
  struct Case {
    const char* road;
    std::shared_ptr<NTMediaObject> object;
    const char* objectType;
    bool withBytes;
  };
  const Case cases[] = {
      {kOldRoad, image, "2", true},
      {kNewRoad, image, "2", true},
      {kOldRoad, link, "7", false},
      {kNewRoad, link, "7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.road) + " objectType " + c.objectType);
    // Without the reset, an entry or file from the preceding case would still be there to be
    // found.
    reset();
    ScopedSystemVersion road(c.road);
    const bool general = std::string(c.road) == kNewRoad;
    ASSERT_TRUE(NTCommunicate::setAppCommunicateData(wire(sendRequest(c.object, 1)), kAppId));

    // wire() sets neither flag nor result, so "0" and "1" are the defaults of a new
    // NTCommunicateData. Numbers go out as decimal strings, the thumbnail as data.
    Value::Dictionary expected{{"command", "1010"},
                               {"returnFromApp", "0"},
                               {"result", "1"},
                               {"sdkver", "2.7.5"},
                               {"title", "Boosted"},
                               {"description", "Freed 120 MB"},
                               {"thumbData", smallJpeg()},
                               {"mediaTagName", "tag"},
                               {"objectType", c.objectType},
                               {"scene", "1"}};
    if (!c.withBytes) expected["mediaUrl"] = "http://127.0.0.1/app";
    // On the new road alone the bytes join the dictionary; on the old one they are looked for in
    // "natter_file" below.
    if (c.withBytes && general) expected["fileData"] = picture;
    const Value stored = content(general ? Pasteboard::kGeneralName : "natter_data");
    // Compares the whole list, so there must be a single entry, under this app's id, with no key
    // beyond the expected ones.
    EXPECT_EQ(stored, Value(Value::Dictionary{{kAppId, expected}}));
    if (!general) {
      auto file = Pasteboard::withName("natter_file", false);
      ASSERT_TRUE(file);
      EXPECT_TRUE(file->isPersistent());
      // A link leaves the file board in place too, with empty data, so the slot holds no bytes
      // that could pass for the link's own.
      EXPECT_EQ(file->dataForPasteboardType("content"), c.withBytes ? picture : Data{});
      EXPECT_TRUE(Pasteboard::withName("natter_data", false)->isPersistent());
    }
  }
}

// Every kind of media object, stored on each road and read back as the chat app would.
TEST_F(NTCommunicateTest, EveryMediaKindIsReadBackFromEachRoad) {
  using Check = std::function<void(const NTMediaObject*)>;
  // `make` runs once per road, which gives both sends an object of their own. `check` casts the
  // object it is given, so a wrong kind shows as null.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<NTMediaObject>()> make;
    Check check;
  };
  // The strings within a kind differ on purpose: for music, "m", "ml", "md" and "mld" reveal two
  // fields swapped between writing and reading.
  const Case cases[] = {
      {"image",
       [] {
         auto o = NTImageObject::object();
         o->setImageUrl("http://127.0.0.1/i.jpg");
         o->setImageData(bytes(9, 1));
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTImageObject*>(object);
         // An ASSERT in a lambda returns from the lambda alone: it keeps the lines after it from
         // using a null pointer, while the loop goes on to the next case.
         ASSERT_TRUE(o);
         EXPECT_EQ(o->imageUrl(), "http://127.0.0.1/i.jpg");
         EXPECT_EQ(o->imageData(), bytes(9, 1));
       }},
      {"music",
       [] {
         auto o = NTMusicObject::object();
         o->setMusicUrl("m");
         o->setMusicLowBandUrl("ml");
         o->setMusicDataUrl("md");
         o->setMusicLowBandDataUrl("mld");
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTMusicObject*>(object);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->musicUrl(), "m");
         EXPECT_EQ(o->musicLowBandUrl(), "ml");
         EXPECT_EQ(o->musicDataUrl(), "md");
         EXPECT_EQ(o->musicLowBandDataUrl(), "mld");
       }},
      {"video",
       [] {
         auto o = NTVideoObject::object();
         o->setVideoUrl("v");
         o->setVideoLowBandUrl("vl");
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTVideoObject*>(object);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->videoUrl(), "v");
         EXPECT_EQ(o->videoLowBandUrl(), "vl");
       }},
      {"web page",
       [] {
         auto o = NTWebpageObject::object();
         o->setWebpageUrl("w");
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTWebpageObject*>(object);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->webpageUrl(), "w");
       }},
      {"file",
       [] {
         auto o = NTFileObject::object();
         o->setFileExtension("pdf");
         o->setFileData(bytes(11, 2));
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTFileObject*>(object);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->fileExtension(), "pdf");
         EXPECT_EQ(o->fileData(), bytes(11, 2));
       }},
      {"app extend",
       [] {
         auto o = NTAppExtendObject::object();
         o->setUrl("a");
         o->setExtInfo("e");
         o->setFileData(bytes(5, 3));
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTAppExtendObject*>(object);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->url(), "a");
         EXPECT_EQ(o->extInfo(), "e");
         EXPECT_EQ(o->fileData(), bytes(5, 3));
       }},
      {"emoticon",
       [] {
         auto o = NTEmoticonObject::object();
         o->setEmoticonData(bytes(7, 4));
         return o;
       },
       [](const NTMediaObject* object) {
         auto o = dynamic_cast<const NTEmoticonObject*>(object);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->emoticonData(), bytes(7, 4));
       }},
  };
  // Both roads must give the same message, so one table serves them and the checks do not ask
  // where the bytes were stored.
  for (const char* version : {kOldRoad, kNewRoad}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(version) + " " + c.name);
      reset();
      ScopedSystemVersion road(version);
      ASSERT_TRUE(NTCommunicate::setAppCommunicateData(wire(sendRequest(c.make())), kAppId));
      const std::shared_ptr<NTCommunicateData> read =
          NTCommunicate::appCommunicateDataForAppID(kAppId);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->command(), NTCommunicateData::kCommandMediaMessage);
      // The send wrote "0"; a missing flag would read as true.
      EXPECT_FALSE(read->returnFromApp());
      const std::shared_ptr<NTMediaMessage> message = read->mediaMessage();
      ASSERT_TRUE(message);
      EXPECT_EQ(message->title(), "Boosted");
      EXPECT_EQ(message->description(), "Freed 120 MB");
      EXPECT_EQ(message->thumbData(), smallJpeg());
      EXPECT_EQ(message->mediaTagName(), "tag");
      // `message` keeps the object alive while the check uses the raw pointer.
      c.check(message->mediaObject().get());
      // Reading takes the message: a second reading finds none.
      EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(kAppId));
    }
  }
}

// Before system version 7 "natter_data" holds one entry per app: a send adds this app's beside
// the others, and reading takes this app's only. Entries of any shape stay as they were.
TEST_F(NTCommunicateTest, TheOldRoadTakesOnlyThisAppsEntry) {
  ScopedSystemVersion road(kOldRoad);
  // Besides a proper message the others include an array and a number, which must be carried over
  // as they are although no message could be read from them.
  const Value::Dictionary others{
      {kOtherAppId, Value::Dictionary{{"command", "1010"}, {"title", "theirs"}}},
      {"nt-array", Value::Array{1, "two", Data{3}}},
      {"nt-number", 2.5},
  };
  setContent("natter_data", Value(others));
  ASSERT_TRUE(Pasteboard::withName("natter_file", true)->setData(bytes(4, 9), "content"));

  // Nothing of this app yet: reading leaves every entry, and the bytes, where they are.
  EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(kAppId));
  EXPECT_EQ(content("natter_data"), Value(others));
  EXPECT_EQ(Pasteboard::withName("natter_file", false)->dataForPasteboardType("content"),
            bytes(4, 9));

  auto link = NTAppExtendObject::object();
  link->setExtInfo("info");
  ASSERT_TRUE(NTCommunicate::setAppCommunicateData(wire(sendRequest(link)), kAppId));
  const Value both = content("natter_data");
  EXPECT_EQ(both.dictionaryPtr()->size(), 4u);
  EXPECT_EQ(both[kAppId]["extInfo"], Value("info"));

  ASSERT_TRUE(NTCommunicate::appCommunicateDataForAppID(kAppId));
  // Equality with `others` covers both halves: this app's entry is gone and the three around it
  // are unchanged.
  EXPECT_EQ(content("natter_data"), Value(others));
  // The bytes are one slot for all apps: the reader of a message empties it.
  EXPECT_EQ(Pasteboard::withName("natter_file", false)->dataForPasteboardType("content"), Data{});
}

TEST_F(NTCommunicateTest, TheLastEntryTakenLeavesTheOldRoadEmpty) {
  ScopedSystemVersion road(kOldRoad);
  ASSERT_TRUE(
      NTCommunicate::setAppCommunicateData(wire(std::make_shared<LaunchFromNTReq>()), kAppId));
  ASSERT_TRUE(NTCommunicate::appCommunicateDataForAppID(kAppId));
  // With no entry left the content is zero bytes, not an encoded empty dictionary; the board
  // itself stays, and withName still finds it.
  EXPECT_EQ(Pasteboard::withName("natter_data", false)->dataForPasteboardType("content"), Data{});
}

// What another app or a damaged file left is not trusted: no crash, nothing read, and a send
// replaces a record that is no dictionary.
TEST_F(NTCommunicateTest, BadContentReadsAsNothing) {
  const Data garbage{'n', 'o', 't', 0xff};
  struct Case {
    const char* name;
    const char* road;
    // `arrange` runs after the version is set and must create a named board, because the loop
    // looks it up without creating it.
    std::function<void()> arrange;
    bool emptied;  // the content was a property list, so reading took it
  };
  const std::string_view general = Pasteboard::kGeneralName;
  // Puts the bytes down unencoded, which setContent cannot do. `name` is a view, so the text it
  // refers to has to outlive the table, as string literals do.
  auto raw = [](std::string_view name, Data data) {
    return [name, data] {
      auto board = Pasteboard::withName(name, true);
      board->setPersistent(true);
      board->setData(data, "content");
    };
  };
  auto list = [](std::string_view name, Value value) {
    return [name, value] { setContent(name, value); };
  };
  // What decides `emptied` is whether the content parses, not whether it holds a message: garbage
  // stays, an array goes. On the new road another app's entry is taken with the rest, whereas the
  // old road leaves such entries in place.
  const Case cases[] = {
      {"old road: not a property list", kOldRoad, raw("natter_data", garbage), false},
      {"old road: an array", kOldRoad, list("natter_data", Value::Array{kAppId}), true},
      {"old road: entry not a dictionary", kOldRoad,
       list("natter_data", Value::Dictionary{{kAppId, "1010"}}), true},
      {"new road: not a property list", kNewRoad, raw(general, garbage), false},
      {"new road: an array", kNewRoad, list(general, Value::Array{kAppId}), true},
      {"new road: entry not a dictionary", kNewRoad,
       list(general, Value::Dictionary{{kAppId, Value::Array{}}}), true},
      {"new road: another app's entry", kNewRoad,
       list(general, Value::Dictionary{{kOtherAppId, Value::Dictionary{{"command", "2020"}}}}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ScopedSystemVersion road(c.road);
    c.arrange();
    const bool onGeneral = std::string(c.road) == kNewRoad;
    auto board = onGeneral ? Pasteboard::general() : Pasteboard::withName("natter_data", false);
    const std::optional<Data> before = board->dataForPasteboardType("content");
    EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(kAppId));
    EXPECT_EQ(board->dataForPasteboardType("content"), c.emptied ? Data{} : before);

    // The send starts from what the reading left: garbage in the cases that were not emptied,
    // empty data in the others. Either way this app's entry must be the only one afterwards.
    ASSERT_TRUE(NTCommunicate::setAppCommunicateData(wire(std::make_shared<GetMessageFromNTReq>()),
                                                     kAppId));
    const Value stored = content(onGeneral ? general : "natter_data");
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_EQ(stored.dictionaryPtr()->size(), 1u);
    EXPECT_EQ(stored[kAppId]["command"], Value("2000"));
  }
}

// A value of the wrong kind costs that value only: the command, the image kind and the message are
// still read.
TEST_F(NTCommunicateTest, IncomingBytesOfTheWrongKindReadAsNone) {
  ScopedSystemVersion road(kNewRoad);
  setContent(Pasteboard::kGeneralName,
             Value::Dictionary{{kAppId, Value::Dictionary{{"command", "1010"},
                                                          {"objectType", "2"},
                                                          {"fileData", "not data"}}}});
  const std::shared_ptr<NTCommunicateData> read = NTCommunicate::appCommunicateDataForAppID(kAppId);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->fileData());
  auto image = std::dynamic_pointer_cast<NTImageObject>(read->mediaMessage()->mediaObject());
  ASSERT_TRUE(image);
  // The image ends with neither URL nor bytes. A send refuses such an object, but a reading passes
  // it on.
  EXPECT_FALSE(image->imageData());
}

TEST_F(NTCommunicateTest, NothingIsStoredWithoutAnAppIdOrADictionary) {
  for (const char* version : {kOldRoad, kNewRoad}) {
    SCOPED_TRACE(version);
    reset();
    ScopedSystemVersion road(version);
    // The copied string is a marker: a refused call must not have replaced it or set it aside.
    ASSERT_TRUE(Pasteboard::general()->setString("copied"));
    const auto launch = wire(std::make_shared<LaunchFromNTReq>());
    EXPECT_FALSE(NTCommunicate::setAppCommunicateData(launch, std::nullopt));
    EXPECT_FALSE(NTCommunicate::setAppCommunicateData(nullptr, kAppId));
    // A new NTCommunicateData has had no conversion, and so has no dictionary to store.
    EXPECT_FALSE(
        NTCommunicate::setAppCommunicateData(std::make_shared<NTCommunicateData>(), kAppId));
    EXPECT_FALSE(NTCommunicate::setFileData(bytes(1), std::nullopt));
    EXPECT_FALSE(NTCommunicate::appCommunicateDataForAppID(std::nullopt));
    EXPECT_FALSE(Pasteboard::withName("natter_data", false));
    EXPECT_FALSE(Pasteboard::withName("natter_file", false));
    EXPECT_EQ(Pasteboard::general()->string(), "copied");
    EXPECT_FALSE(NTCommunicate::hasKeptGeneralPasteboardItems());
  }
}

// From system version 7 a send replaces what the user copied; the put-back returns it unless
// the user copied something since.
TEST_F(NTCommunicateTest, TheUsersCopiedItemsComeBackAfterASend) {
  ScopedSystemVersion road(kNewRoad);
  const Pasteboard::Item text{{std::string(Pasteboard::kPlainTextType), "copied text"}};
  // The second type of this item has the same name as the exchange's. It is the user's data, so it
  // has to be kept and returned, not mistaken for a message.
  const Pasteboard::Item picture{{"public.png", smallJpeg()}, {"content", "mine too"}};
  // Replacing the exchange with the answer is not a copy by the user, so it must not stop the
  // put-back.
  auto answer = [] {
    // The chat app's answer under this app's id, as it comes back before the app is active.
    setContent(Pasteboard::kGeneralName,
               Value::Dictionary{{kAppId, Value::Dictionary{{"command", "2020"}}}});
  };
  auto readAnswer = [] { EXPECT_TRUE(NTCommunicate::appCommunicateDataForAppID(kAppId)); };
  auto copyAgain = [] { Pasteboard::general()->setString("copied since"); };
  struct Case {
    const char* name;
    std::vector<Pasteboard::Item> before;
    std::function<void()> between;  // after the send, before the put-back
    bool putBack;
    std::vector<Pasteboard::Item> after;
  };
  // `putBack` is also true with nothing copied: restoring an empty list counts as done and clears
  // the exchange off the pasteboard.
  const Case cases[] = {
      {"text, nothing since", {text}, [] {}, true, {text}},
      {"two items, the answer read",
       {text, picture},
       [&] {
         answer();
         readAnswer();
       },
       true,
       {text, picture}},
      {"text, the answer not read", {text}, answer, true, {text}},
      {"text, copied since",
       {text},
       copyAgain,
       false,
       {{{std::string(Pasteboard::kPlainTextType), "copied since"}}}},
      {"nothing copied", {}, [] {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ASSERT_TRUE(Pasteboard::general()->setItems(c.before));
    ASSERT_TRUE(NTCommunicate::setAppCommunicateData(wire(std::make_shared<GetMessageFromNTReq>()),
                                                     kAppId));
    // The send itself holds only the exchange.
    EXPECT_EQ(Pasteboard::general()->pasteboardTypes(), std::vector<std::string>{"content"});
    c.between();
    EXPECT_EQ(NTCommunicate::restoreKeptGeneralPasteboardItems(), c.putBack);
    // Compares complete items with their types, so a put-back that returned the text alone would
    // fail the case with two items.
    EXPECT_EQ(Pasteboard::general()->items(), c.after);
    // Once is all: the kept items are forgotten either way.
    EXPECT_FALSE(NTCommunicate::hasKeptGeneralPasteboardItems());
    EXPECT_FALSE(NTCommunicate::restoreKeptGeneralPasteboardItems());
  }
}

// Two sends before the app is active again: the second finds only the first's exchange, and the
// user's items kept by the first still come back.
TEST_F(NTCommunicateTest, ASecondSendKeepsTheFirstSendsItems) {
  ScopedSystemVersion road(kNewRoad);
  ASSERT_TRUE(Pasteboard::general()->setString("copied text"));
  // If the second pass kept what it found, the first pass's exchange would take the place of
  // "copied text", and the put-back would return that.
  for (int send = 0; send < 2; ++send) {
    ASSERT_TRUE(
        NTCommunicate::setAppCommunicateData(wire(std::make_shared<LaunchFromNTReq>()), kAppId));
  }
  EXPECT_TRUE(NTCommunicate::restoreKeptGeneralPasteboardItems());
  EXPECT_EQ(Pasteboard::general()->string(), "copied text");
}

// Other processes of the device use the same pasteboards: another send of this app, its
// put-back, another app storing its entry, the user copying. Whatever comes between this
// process's look at a pasteboard and its write, the user's items and the other's writes stay.
TEST_F(NTCommunicateTest, WhatAnotherProcessWritesMeanwhileIsNotLost) {
  using Items = std::vector<Pasteboard::Item>;
  const Pasteboard::Item orig{{std::string(Pasteboard::kPlainTextType), "ORIG"}};
  const Pasteboard::Item copiedSince{{std::string(Pasteboard::kPlainTextType), "copied since"}};
  auto contentItem = [](const Value& list) {
    return Pasteboard::Item{{"content", Value(*NatterApiUtil::dataFromPropertyList(list))}};
  };
  // An entry under the same app id, as a second process's send leaves it: an exchange, not
  // something to keep as the user's.
  const Pasteboard::Item othersSend =
      contentItem(Value::Dictionary{{kAppId, Value::Dictionary{{"command", "2000"}}}});
  auto send = [this] {
    ASSERT_TRUE(NTCommunicate::setAppCommunicateData(wire(std::make_shared<GetMessageFromNTReq>()),
                                                     kAppId));
  };
  auto takeAndPutBack = [] {
    NTCommunicate::appCommunicateDataForAppID(kAppId);
    NTCommunicate::restoreKeptGeneralPasteboardItems();
  };
  // In order of time: `before` is laid down, `first` runs undisturbed, `other` is set up,
  // `whenItMayStart` runs against it, `then` finishes, and `expect` looks at what remains.
  struct Case {
    const char* name;
    const char* road;
    std::string_view board;
    Items before;
    std::function<void()> first;
    // What the other process does at the first moment it can from the start of `whenItMayStart`.
    std::function<void(platform::testing::OtherPasteboardProcess&)> other;
    std::function<void()> whenItMayStart;
    std::function<void()> then;
    std::function<void(const Pasteboard&)> expect;
  };
  // In the first case the board starts with an exchange, and the user's "ORIG" comes in during the
  // send. Whether it arrives before or after the replacement, it must be there at the end.
  const Case cases[] = {
      {"another send's put-back during this send",
       kNewRoad,
       Pasteboard::kGeneralName,
       {othersSend},
       [] {},
       [&](auto& other) { other.setItems({orig}); },
       send,
       takeAndPutBack,
       [](const Pasteboard& board) { EXPECT_EQ(board.string(), "ORIG"); }},
      {"the user copies during the put-back",
       kNewRoad,
       Pasteboard::kGeneralName,
       {orig},
       [&] {
         // Keeps "ORIG" and takes the entry before the other process exists, so that its copy
         // falls into the put-back.
         send();
         NTCommunicate::appCommunicateDataForAppID(kAppId);
       },
       [&](auto& other) { other.setItems({copiedSince}); },
       [] { NTCommunicate::restoreKeptGeneralPasteboardItems(); },
       [] {},
       [](const Pasteboard& board) { EXPECT_EQ(board.string(), "copied since"); }},
      {"another app stores its entry during this app's",
       kOldRoad,
       "natter_data",
       {},
       [] {},
       [&](auto& other) {
         // The other app adds its entry to the items it is handed instead of overwriting them;
         // with no item or no readable dictionary it starts from an empty one.
         other.changeItems([&](Items items) {
           Value::Dictionary all;
           if (!items.empty()) {
             if (auto list = NatterApiUtil::propertyListFromData(items.front()["content"].asData());
                 list && list->isDictionary()) {
               all = *list->dictionaryPtr();
             }
           }
           all[kOtherAppId] = Value::Dictionary{{"command", "1010"}};
           return Items{contentItem(Value(all))};
         });
       },
       send,
       [] {},
       [](const Pasteboard& board) {
         const auto list =
             NatterApiUtil::propertyListFromData(board.dataForPasteboardType("content"));
         ASSERT_TRUE(list && list->isDictionary());
         // Both entries are required: a write based on a stale look would lose one of them.
         EXPECT_TRUE(list->dictionaryPtr()->count(kOtherAppId)) << "the other app's entry";
         EXPECT_TRUE(list->dictionaryPtr()->count(kAppId)) << "this app's entry";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ScopedSystemVersion road(c.road);
    auto board = c.board == Pasteboard::kGeneralName ? Pasteboard::general()
                                                     : Pasteboard::withName(c.board, true);
    ASSERT_TRUE(board->setPersistent(true) || c.board == Pasteboard::kGeneralName);
    ASSERT_TRUE(board->setItems(c.before));
    c.first();
    {
      // Made after first(), so that step is not counted among the looks, and gone before expect().
      platform::testing::OtherPasteboardProcess other{std::string(c.board)};
      c.other(other);
      c.whenItMayStart();
      // Zero is asked for even when the final content comes out right, since a stale look need not
      // do harm in this particular order of events.
      EXPECT_EQ(other.takeLooksOutsideTheLock(), 0)
          << "a look before a change that another process could make stale";
      c.then();
      // Confirms that the other process's change did take place; without it the final content
      // would prove nothing about a clash.
      EXPECT_TRUE(other.done());
    }
    c.expect(*board);
  }
}

// Before system version 7 the general pasteboard is not the road: nothing is kept or replaced.
TEST_F(NTCommunicateTest, TheOldRoadLeavesTheGeneralPasteboardAlone) {
  ScopedSystemVersion road(kOldRoad);
  ASSERT_TRUE(Pasteboard::general()->setString("copied text"));
  ASSERT_TRUE(
      NTCommunicate::setAppCommunicateData(wire(std::make_shared<LaunchFromNTReq>()), kAppId));
  // Asked right after the send, the point at which the new road would have set the copied string
  // aside.
  EXPECT_FALSE(NTCommunicate::hasKeptGeneralPasteboardItems());
  EXPECT_EQ(Pasteboard::general()->string(), "copied text");
}

}  // namespace
}  // namespace tidora
