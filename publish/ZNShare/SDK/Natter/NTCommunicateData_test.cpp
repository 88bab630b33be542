/*
 * Turns requests and responses into the flat dictionary of the chat-app exchange and back, and
 * checks what is accepted, written and read. Outgoing cases go through ReqToData or RespToData and
 * look at the outcome, propertList() and fileData(). Incoming cases build an NTCommunicateData
 * from a dictionary and ask it for a request, response, text, authorisation or media message. The
 * table loops make a new NTCommunicateData per case, so one case's dictionary cannot reach the
 * next. Where a test holds a ScopedSystemVersion, it has to outlive the conversions, because the
 * version decides where a message's bytes go.
 */
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "publish/ZNShare/SDK/Natter/NTCommunicateTestSupport.h"

namespace tidora {
namespace {

using platform::Data;
using platform::Value;
using testing::bytes;
using testing::ScopedSystemVersion;
using testing::smallJpeg;

// Text of `units` UTF-16 units made of characters outside the basic plane (two units, four
// UTF-8 bytes each) and, for an odd count, one "a": a limit counted in bytes or in code points
// would come out wrong.
std::string textOfUnits(size_t units) {
  // For 513 units the loop adds 256 pairs and the odd unit adds "a": 513 UTF-16 units, but 257
  // code points and 1025 UTF-8 bytes. Zero units give an empty string.
  std::string text;
  for (size_t i = 0; i < units / 2; ++i) text += "\xF0\x9F\x98\x80";  // U+1F600
  if (units % 2) text += "a";
  return text;
}

// A picture's JPEG bytes padded to `size` bytes: still a picture.
Data imageOfSize(size_t size) {
  // The zeros go behind the JPEG's last byte, so its own bytes stay as encoded. A size below the
  // JPEG's length would cut the picture instead; the callers here ask for 32768 bytes or more.
  Data data = smallJpeg();
  data.resize(size, 0);
  return data;
}

// The object may be null, which is how the "no media object" case is made. The other fields stay
// unset, so they cannot be the cause of a refusal.
std::shared_ptr<NTMediaMessage> messageWith(std::shared_ptr<NTMediaObject> object) {
  auto message = NTMediaMessage::message();
  message->setMediaObject(std::move(object));
  return message;
}

// The bytes need not be a picture: filler from bytes() is accepted as image data up to the size
// limit, whereas a thumbnail of such filler is refused.
std::shared_ptr<NTMediaMessage> imageMessage(Data imageData) {
  auto image = NTImageObject::object();
  image->setImageData(std::move(imageData));
  return messageWith(image);
}

std::shared_ptr<SendMessageToNTReq> mediaRequest(std::shared_ptr<NTMediaMessage> message) {
  auto request = std::make_shared<SendMessageToNTReq>();
  request->setMessage(std::move(message));
  return request;
}

// An object of a kind the chat app does not know, and one that extends a known kind.
class NTStickerObject : public NTMediaObject {};
class NTPhotoObject : public NTImageObject {};

// Every limit of an outgoing message at its edge: the last value that passes and the first that
// does not.
TEST(NTCommunicateDataTest, LimitsOfAnOutgoingMessageHoldAtTheirEdges) {
  // A named object rather than a temporary: its destructor puts the earlier version back, which
  // must not happen before the last case has run.
  ScopedSystemVersion road("7.1.2");
  using Build = std::function<std::shared_ptr<NTBaseReq>()>;
  // Takes an optional so that an unset text and an empty one are separate inputs; both must be
  // refused.
  auto text = [](std::optional<std::string> value) -> Build {
    return [value] {
      auto request = std::make_shared<SendMessageToNTReq>();
      request->setBText(true);
      request->setText(value);
      return request;
    };
  };
  // An image message with one field of the message changed.
  auto withMessage = [](std::function<void(NTMediaMessage&)> change) -> Build {
    // Each build starts from a new message with 16 image bytes, which is acceptable by itself, so
    // the one changed field decides the outcome and no change carries over to another case.
    return [change] {
      auto message = imageMessage(bytes(16));
      change(*message);
      return mediaRequest(message);
    };
  };
  auto withObject = [](std::function<std::shared_ptr<NTMediaObject>()> make) -> Build {
    return [make] { return mediaRequest(messageWith(make())); };
  };
  // Yields a maker, not a finished build, so it has to be wrapped in withObject. The field set by
  // the change is the object's only content.
  auto appExtend = [](std::function<void(NTAppExtendObject&)> change) {
    return [change]() -> std::shared_ptr<NTMediaObject> {
      auto object = NTAppExtendObject::object();
      change(*object);
      return object;
    };
  };
  struct Case {
    const char* name;
    Build build;
    bool accepted;
  };
  // Most limits are tried in pairs one apart. For the text, 10240 units are 5120 characters in
  // 20480 bytes, so a byte count would refuse a text that must pass; 10241 units are 5121
  // characters, so a code-point count would let through one that must fail.
  const Case cases[] = {
      {"text of 10240 units", text(textOfUnits(10240)), true},
      {"text of 10241 units", text(textOfUnits(10241)), false},
      {"empty text", text(""), false},
      {"no text", text(std::nullopt), false},
      {"title of 512 units", withMessage([](NTMediaMessage& m) { m.setTitle(textOfUnits(512)); }),
       true},
      {"title of 513 units", withMessage([](NTMediaMessage& m) { m.setTitle(textOfUnits(513)); }),
       false},
      {"description of 1024 units",
       withMessage([](NTMediaMessage& m) { m.setDescription(textOfUnits(1024)); }), true},
      {"description of 1025 units",
       withMessage([](NTMediaMessage& m) { m.setDescription(textOfUnits(1025)); }), false},
      {"thumbnail of 32768 bytes",
       withMessage([](NTMediaMessage& m) { m.setThumbData(imageOfSize(32768)); }), true},
      {"thumbnail of 32769 bytes",
       withMessage([](NTMediaMessage& m) { m.setThumbData(imageOfSize(32769)); }), false},
      {"thumbnail that is no image",
       withMessage([](NTMediaMessage& m) { m.setThumbData(bytes(100)); }), false},
      {"empty thumbnail", withMessage([](NTMediaMessage& m) { m.setThumbData(Data{}); }), false},
      {"tag of 64 units",
       withMessage([](NTMediaMessage& m) { m.setMediaTagName(textOfUnits(64)); }), true},
      {"tag of 65 units",
       withMessage([](NTMediaMessage& m) { m.setMediaTagName(textOfUnits(65)); }), false},
      {"image of 10485760 bytes", [] { return mediaRequest(imageMessage(bytes(10485760))); }, true},
      {"image of 10485761 bytes", [] { return mediaRequest(imageMessage(bytes(10485761))); },
       false},
      {"no message", [] { return mediaRequest(nullptr); }, false},
      {"no media object", withObject([] { return nullptr; }), false},
      {"object of an unknown kind", withObject([]() -> std::shared_ptr<NTMediaObject> {
         return std::make_shared<NTStickerObject>();
       }),
       false},
      {"object extending an image", withObject([]() -> std::shared_ptr<NTMediaObject> {
         auto photo = std::make_shared<NTPhotoObject>();
         // An image needs content: the empty image object below is refused. The URL supplies it,
         // so this case turns on the derived type alone.
         photo->setImageUrl("http://127.0.0.1/p.jpg");
         return photo;
       }),
       true},
      {"empty image object", withObject([] { return NTImageObject::object(); }), false},
      {"app-extend with extra information only",
       withObject(appExtend([](NTAppExtendObject& o) { o.setExtInfo("x"); })), true},
      {"app-extend with extra information of 2048 units",
       withObject(appExtend([](NTAppExtendObject& o) { o.setExtInfo(textOfUnits(2048)); })), true},
      {"app-extend with extra information of 2049 units",
       withObject(appExtend([](NTAppExtendObject& o) { o.setExtInfo(textOfUnits(2049)); })), false},
      {"app-extend with a URL of 10240 units",
       withObject(appExtend([](NTAppExtendObject& o) { o.setUrl(textOfUnits(10240)); })), true},
      {"app-extend with a URL of 10241 units",
       withObject(appExtend([](NTAppExtendObject& o) { o.setUrl(textOfUnits(10241)); })), false},
      {"music with only a low-band URL", withObject([] {
         auto music = NTMusicObject::object();
         // The low-band address does not stand in for the main one: without setMusicUrl the object
         // is refused.
         music->setMusicLowBandUrl("http://127.0.0.1/low.mp3");
         return music;
       }),
       false},
      {"music with a low-band data URL of 10241 units", withObject([] {
         auto music = NTMusicObject::object();
         // The main URL is present here, so the refusal has to come from the length of the data
         // URL.
         music->setMusicUrl("http://127.0.0.1/m");
         music->setMusicLowBandDataUrl(textOfUnits(10241));
         return music;
       }),
       false},
      {"video with its URL", withObject([] {
         auto video = NTVideoObject::object();
         video->setVideoUrl("http://127.0.0.1/v");
         return video;
       }),
       true},
      {"web page without URL", withObject([] { return NTWebpageObject::object(); }), false},
      {"file with an extension of 64 units", withObject([] {
         auto file = NTFileObject::object();
         file->setFileData(bytes(3));
         file->setFileExtension(textOfUnits(64));
         return file;
       }),
       true},
      {"file with an extension of 65 units", withObject([] {
         auto file = NTFileObject::object();
         file->setFileData(bytes(3));
         file->setFileExtension(textOfUnits(65));
         return file;
       }),
       false},
      {"file without bytes", withObject([] {
         auto file = NTFileObject::object();
         // The extension is valid, so what is missing is the data: unlike an app-extend object, a
         // file cannot go without bytes.
         file->setFileExtension("txt");
         return file;
       }),
       false},
      {"emoticon of 10485761 bytes", withObject([] {
         auto emoticon = NTEmoticonObject::object();
         emoticon->setEmoticonData(bytes(10485761));
         return emoticon;
       }),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NTCommunicateData data;
    // The request is built here, so the image and emoticon bodies of about ten megabytes exist for
    // one case at a time.
    EXPECT_EQ(data.ReqToData(c.build()), c.accepted);
  }
}

// Converts one request or response per case and compares the entire dictionary, so a key too many
// fails as surely as a missing one. A text response, for instance, must not carry the "scene" that
// a text request writes.
TEST(NTCommunicateDataTest, RequestsAndResponsesWriteTheirCommandAndCommonFields) {
  ScopedSystemVersion road("7.1.2");
  auto textRequest = std::make_shared<SendMessageToNTReq>();
  textRequest->setBText(true);
  textRequest->setText("hello");
  textRequest->setScene(1);
  auto textResponse = std::make_shared<GetMessageFromNTResp>();
  textResponse->setBText(true);
  textResponse->setText("hi");
  auto extend = NTAppExtendObject::object();
  extend->setUrl("http://127.0.0.1/a");
  auto mediaResponse = std::make_shared<GetMessageFromNTResp>();
  mediaResponse->setMessage(messageWith(extend));
  // Exactly one of `request` and `response` is set, and which one it is picks the conversion, the
  // flag and the result code in the loop.
  struct Case {
    const char* name;
    std::shared_ptr<NTBaseReq> request;
    std::shared_ptr<NTBaseResp> response;
    Value::Dictionary expected;  // beside "returnFromApp", "result" and "sdkver"
  };
  const Case cases[] = {
      {"text request",
       textRequest,
       nullptr,
       {{"command", "1020"}, {"title", "hello"}, {"scene", "1"}}},
      {"get-message request",
       std::make_shared<GetMessageFromNTReq>(),
       nullptr,
       {{"command", "2000"}}},
      {"launch request", std::make_shared<LaunchFromNTReq>(), nullptr, {{"command", "2040"}}},
      {"text response", nullptr, textResponse, {{"command", "1020"}, {"title", "hi"}}},
      {"media response",
       nullptr,
       mediaResponse,
       {{"command", "1010"}, {"objectType", "7"}, {"mediaUrl", "http://127.0.0.1/a"}}},
      {"show-message response",
       nullptr,
       std::make_shared<ShowMessageFromNTResp>(),
       {{"command", "1070"}}},
      {"send-message response",
       nullptr,
       std::make_shared<SendMessageToNTResp>(),
       {{"command", "2020"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NTCommunicateData data;
    // Flag and result are set before the conversion and expected in the dictionary it writes. The
    // response cases use -2, so the sign has to survive the change to decimal text.
    data.setReturnFromApp(c.response != nullptr);
    data.setResult(c.response ? -2 : 1);
    // Must be an ASSERT: the comparison below dereferences propertList(), which is empty after a
    // failed conversion.
    ASSERT_TRUE(c.request ? data.ReqToData(c.request) : data.RespToData(c.response));
    Value::Dictionary expected = c.expected;
    expected["returnFromApp"] = c.response ? "1" : "0";
    expected["result"] = c.response ? "-2" : "1";
    expected["sdkver"] = "2.7.5";
    EXPECT_EQ(Value(*data.propertList()), Value(expected));
  }
}

// One object goes through three failing conversions to show that a refusal leaves neither a
// dictionary nor a command behind.
TEST(NTCommunicateDataTest, ObjectsOfOtherKindsWriteNothing) {
  class OtherReq : public NTBaseReq {};
  class OtherResp : public NTBaseResp {};
  NTCommunicateData data;
  // Set first, so that a failing conversion has something it could wrongly write; the account
  // alone must not bring a dictionary into being.
  data.setConversationAccount("me");
  EXPECT_FALSE(data.ReqToData(std::make_shared<OtherReq>()));
  EXPECT_FALSE(data.ReqToData(nullptr));
  EXPECT_FALSE(data.RespToData(std::make_shared<OtherResp>()));
  EXPECT_FALSE(data.propertList());
  EXPECT_EQ(data.command(), 0u);
  // The account goes with every command once set.
  ASSERT_TRUE(data.MakeCommand(NTCommunicateData::kCommandLaunchReq));
  EXPECT_EQ(Value(*data.propertList())["account"], Value("me"));
}

// A show-message request carries the flat record it is given, without limits, on either road.
TEST(NTCommunicateDataTest, AShowMessageRequestCarriesTheFlatRecord) {
  for (const char* version : {"6.1", "7.0"}) {
    SCOPED_TRACE(version);
    ScopedSystemVersion road(version);
    const bool general = std::string(version) == "7.0";
    auto internal = NTMediaInternalMessage::message();
    // 600 units is past the 512 that an ordinary send allows, and 9 below is a number that no
    // media object is read from; the record must still go through whole.
    internal->title = textOfUnits(600);
    internal->objectType = 9;
    internal->fileExt = "bin";
    internal->fileData = bytes(5);
    NTCommunicateData data;
    ASSERT_TRUE(data.ReqToData(std::make_shared<ShowMessageFromNTReq>(), internal));
    const Value dictionary(*data.propertList());
    EXPECT_EQ(dictionary["command"], Value("1010"));
    EXPECT_EQ(dictionary["objectType"], Value("9"));
    EXPECT_EQ(dictionary["title"], Value(*internal->title));
    EXPECT_EQ(dictionary["fileExt"], Value("bin"));
    // The two checks are opposites: on 7.0 the bytes travel inside the dictionary and fileData()
    // stays empty; on 6.1 they stay out of the dictionary and are held in fileData().
    EXPECT_EQ(dictionary.contains("fileData"), general);
    EXPECT_EQ(data.fileData().has_value(), !general);
  }
}

// Incoming dictionaries are outside bytes: values of the wrong kind read as missing.
TEST(NTCommunicateDataTest, IncomingDictionariesAreReadWithoutTrustingTheirKinds) {
  ScopedSystemVersion road("7.1.2");
  // `hasDictionary` is false where the command could not be read: such a dictionary is dropped
  // whole, so even a readable "result" of "3" ends as 0.
  struct Case {
    const char* name;
    Value::Dictionary dictionary;
    uint32_t command;
    bool hasDictionary;
    bool returnFromApp;
    int32_t result;
    int32_t scene;
  };
  // Two inputs aim at integer overflow. 4294969316 is 2^32 + 2020, which would wrap to the valid
  // command 2020 and must read as 0; 2147483648 is one more than the largest int32_t and makes the
  // scene 0 without spoiling the command. For "returnFromApp" the string "0" means false, while a
  // missing value or the number 0 reads as true.
  const Case cases[] = {
      {"nothing", {}, 0, false, false, 0, 0},
      {"a command that is a number", {{"command", 2020}, {"result", "3"}}, 0, false, false, 0, 0},
      {"a command that is not decimal", {{"command", "20x"}}, 0, false, false, 0, 0},
      {"a negative command", {{"command", "-2020"}}, 0, false, false, 0, 0},
      {"a command past 32 bits", {{"command", "4294969316"}}, 0, false, false, 0, 0},
      {"an answer",
       {{"command", "2020"}, {"result", "-3"}, {"scene", "1"}},
       2020,
       true,
       true,
       -3,
       1},
      {"returnFromApp 0", {{"command", "2000"}, {"returnFromApp", "0"}}, 2000, true, false, 0, 0},
      {"returnFromApp 1", {{"command", "2000"}, {"returnFromApp", "1"}}, 2000, true, true, 0, 0},
      {"returnFromApp a number",
       {{"command", "2000"}, {"returnFromApp", 0}},
       2000,
       true,
       true,
       0,
       0},
      {"a garbled scene and result",
       {{"command", "1010"}, {"scene", "1;"}, {"result", Data{1}}},
       1010,
       true,
       true,
       0,
       0},
      {"a scene past 32 bits",
       {{"command", "1010"}, {"scene", "2147483648"}},
       1010,
       true,
       true,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NTCommunicateData data(c.dictionary);
    EXPECT_EQ(data.command(), c.command);
    EXPECT_EQ(data.propertList().has_value(), c.hasDictionary);
    if (c.hasDictionary) {
      EXPECT_EQ(data.returnFromApp(), c.returnFromApp);
    }
    EXPECT_EQ(data.result(), c.result);
    EXPECT_EQ(data.scene(), c.scene);
  }
}

// Each dictionary is read both as a request and as a response, and at most one of the two may
// succeed.
TEST(NTCommunicateDataTest, IncomingCommandsBecomeTheirRequestsAndResponses) {
  ScopedSystemVersion road("7.1.2");
  const Value::Dictionary extend{
      {"command", "1010"}, {"objectType", "7"}, {"mediaUrl", "http://127.0.0.1/a"}};
  auto with = [](Value::Dictionary dictionary, const char* key, Value value) {
    dictionary[key] = std::move(value);
    return dictionary;
  };
  enum class Kind { None, Launch, GetMessage, ShowMessage, SendResp };
  struct Case {
    const char* name;
    Value::Dictionary dictionary;
    Kind request;
    Kind response;
  };
  // Of the "1010" messages here, those with objectType "7" as a string become a show-message
  // request; "2" gives none, although it stands for an image. Text gives neither request nor
  // response, as it is read through textMessage(). Both 2010 and 2020 become the same response
  // type.
  const Case cases[] = {
      {"launch", {{"command", "2040"}}, Kind::Launch, Kind::None},
      {"get message", {{"command", "2000"}}, Kind::GetMessage, Kind::None},
      {"show an app-extend message", extend, Kind::ShowMessage, Kind::None},
      {"show an image message", with(extend, "objectType", "2"), Kind::None, Kind::None},
      {"show objectType 9", with(extend, "objectType", "9"), Kind::None, Kind::None},
      {"objectType not digits", with(extend, "objectType", "7a"), Kind::None, Kind::None},
      {"objectType a number", with(extend, "objectType", 7), Kind::None, Kind::None},
      {"send answer 2010", {{"command", "2010"}, {"result", "0"}}, Kind::None, Kind::SendResp},
      {"send answer 2020", {{"command", "2020"}, {"result", "0"}}, Kind::None, Kind::SendResp},
      {"text", {{"command", "1020"}, {"title", "x"}}, Kind::None, Kind::None},
      {"no command", {{"objectType", "7"}}, Kind::None, Kind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NTCommunicateData data(c.dictionary);
    const std::shared_ptr<NTBaseReq> request = data.DataToReq();
    switch (c.request) {
      case Kind::Launch:
        EXPECT_TRUE(std::dynamic_pointer_cast<LaunchFromNTReq>(request));
        break;
      case Kind::GetMessage:
        EXPECT_TRUE(std::dynamic_pointer_cast<GetMessageFromNTReq>(request));
        break;
      case Kind::ShowMessage: {
        auto show = std::dynamic_pointer_cast<ShowMessageFromNTReq>(request);
        // dynamic_pointer_cast turns a null or a different request into null, so this stops the
        // test before the message is used below.
        ASSERT_TRUE(show && show->message());
        auto object = std::dynamic_pointer_cast<NTAppExtendObject>(show->message()->mediaObject());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->url(), "http://127.0.0.1/a");
        break;
      }
      default:
        EXPECT_FALSE(request);
    }
    const std::shared_ptr<NTBaseResp> response = data.DataToResp();
    if (c.response == Kind::SendResp) {
      ASSERT_TRUE(std::dynamic_pointer_cast<SendMessageToNTResp>(response));
      EXPECT_EQ(response->errCode(), 0);
    } else {
      EXPECT_FALSE(response);
    }
  }
}

TEST(NTCommunicateDataTest, IncomingTextAndAuthorisationKeepTheirLimits) {
  struct Case {
    const char* name;
    Value::Dictionary dictionary;
    std::optional<std::string> text;
    std::optional<std::string> scope;
  };
  // Incoming text has the same edge as outgoing, 10240 units. A scope of 1024 units passes and one
  // of 1025 fails. The state may be missing, but one of 1025 units makes the whole authorisation
  // unreadable, good scope included.
  const Case cases[] = {
      {"text of 10240 units",
       {{"command", "1020"}, {"title", textOfUnits(10240)}},
       textOfUnits(10240),
       std::nullopt},
      {"text of 10241 units",
       {{"command", "1020"}, {"title", textOfUnits(10241)}},
       std::nullopt,
       std::nullopt},
      {"text that is data", {{"command", "1020"}, {"title", Data{1}}}, std::nullopt, std::nullopt},
      {"text of another command",
       {{"command", "1010"}, {"title", "x"}},
       std::nullopt,
       std::nullopt},
      {"authorisation", {{"command", "1030"}, {"scope", "a"}, {"state", "s"}}, std::nullopt, "a"},
      {"authorisation without state",
       {{"command", "1030"}, {"scope", textOfUnits(1024)}},
       std::nullopt,
       textOfUnits(1024)},
      {"authorisation without scope",
       {{"command", "1030"}, {"state", "s"}},
       std::nullopt,
       std::nullopt},
      {"scope of 1025 units",
       {{"command", "1030"}, {"scope", textOfUnits(1025)}},
       std::nullopt,
       std::nullopt},
      {"state of 1025 units",
       {{"command", "1030"}, {"scope", "a"}, {"state", textOfUnits(1025)}},
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NTCommunicateData data(c.dictionary);
    EXPECT_EQ(data.textMessage(), c.text);
    const std::optional<NTAuthInternal> auth = data.authRequest();
    // An absent request and a request without a scope both compare as nullopt, so a refused
    // authorisation needs no field of its own in the table.
    EXPECT_EQ(auth ? auth->scope : std::nullopt, c.scope);
  }
}

// The flat reading of a media message applies the sending limits; the message reading does not.
TEST(NTCommunicateDataTest, TheFlatReadingKeepsTheLimitsTheMessageReadingDoesNot) {
  ScopedSystemVersion road("7.1.2");
  // A file message that both readings accept. Each other case changes or removes one key, so a
  // difference between `flat` and `message` is owed to that key.
  const Value::Dictionary base{{"command", "1010"},
                               {"objectType", "6"},
                               {"fileExt", "txt"},
                               {"fileData", bytes(4)},
                               {"title", "t"}};
  auto with = [&](const char* key, Value value) {
    Value::Dictionary dictionary = base;
    dictionary[key] = std::move(value);
    return dictionary;
  };
  auto without = [&](const char* key) {
    Value::Dictionary dictionary = base;
    // The key must be present in `base`: erasing the end iterator of a failed find is undefined.
    dictionary.erase(dictionary.find(key));
    return dictionary;
  };
  struct Case {
    const char* name;
    Value::Dictionary dictionary;
    bool flat;
    bool message;
  };
  // The two readings fail in different places. The flat one refuses fileData that is a string or
  // absent but takes objectType "9"; the message one lets bad data and long fields through but
  // needs an objectType of a known kind. Without an objectType both fail.
  const Case cases[] = {
      {"a file", base, true, true},
      {"title of 513 units", with("title", textOfUnits(513)), false, true},
      {"thumbnail of 32769 bytes", with("thumbData", bytes(32769)), false, true},
      {"extension of 65 units", with("fileExt", textOfUnits(65)), false, true},
      {"bytes that are text", with("fileData", "abcd"), false, true},
      {"no bytes", without("fileData"), false, true},
      {"no objectType", without("objectType"), false, false},
      {"objectType 9", with("objectType", "9"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NTCommunicateData data(c.dictionary);
    const std::shared_ptr<NTMediaInternalMessage> flat = data.mediaInternalMessage();
    EXPECT_EQ(flat != nullptr, c.flat);
    if (flat) {
      // Two cases are meant to get here, with "6" and with "9". The expected number follows the
      // case's own dictionary; the other three values are those of `base`, which neither case
      // changes.
      EXPECT_EQ(flat->objectType, *Value(c.dictionary)["objectType"].asString() == "6" ? 6u : 9u);
      EXPECT_EQ(flat->fileExt, "txt");
      EXPECT_EQ(flat->fileData, bytes(4));
      EXPECT_EQ(flat->title, "t");
    }
    EXPECT_EQ(data.mediaMessage() != nullptr, c.message);
  }
}

}  // namespace
}  // namespace tidora
