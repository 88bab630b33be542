// `tidora natter`: the chat-app share through the share operations, against the chat app
// played in process (tools/peers/NatterPeer) on this machine's device folder. A small app is
// launched by the driver; its delegate hands the URLs the chat app opens it with to the client.
#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>

#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/DeviceFront.h"
#include "app/ExitCodes.h"
#include "app/PeerCommandSupport.h"
#include "app/StopSignals.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"
#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"
#include "publish/ZNShare/ZNShareNatterFriendOperation.h"
#include "publish/ZNShare/ZNShareNatterOperation.h"
#include "src/common/AppDelegate.h"
#include "tools/peers/NatterPeer.h"

namespace tidora::app {
namespace {

using platform::Value;

// The chat app reads and answers on the next turns of the main loop; this is ample.
constexpr double kAnswerLimitSeconds = 5;

// What the operation reports: the request handed over, refused, or no chat app to take it.
constexpr int kStatusSent = 0;
constexpr int kStatusRefused = 2;
constexpr int kStatusNoChatApp = 5;

// The chat app's answers as the client hands them over.
class AnswerDelegate : public NTApiDelegate {
 public:
  void onReq(const std::shared_ptr<NTBaseReq>& request) override {
    said = "a request from the chat app (not expected)";
  }
  void onResp(const std::shared_ptr<NTBaseResp>& response) override {
    if (std::dynamic_pointer_cast<SendMessageToNTResp>(response)) {
      said = fmt::format("the chat app's send answer, result {}", response->errCode());
    } else {
      said = "an answer of another kind";
    }
  }
  std::optional<std::string> said;
};

// The app: URLs opened for it go to the chat-app client, as the share's answer would.
class SharingApp : public platform::ui::ApplicationDelegate {
 public:
  explicit SharingApp(AnswerDelegate& answers) : answers_(answers) {}
  bool openURL(const std::string& url, const std::string&, const Value&) override {
    handled = NTApi::handleOpenURL(url, &answers_);
    return handled;
  }
  bool handled = false;

 private:
  AnswerDelegate& answers_;
};

std::string describe(const Value& value) {
  if (const auto* bytes = value.dataPtr()) return platform::formatExactByteCount(bytes->size());
  if (const auto* text = value.stringPtr()) return *text;
  return "(not text)";
}

void printDictionary(const Value::Dictionary& dictionary) {
  for (const auto& [key, value] : dictionary) {
    platform::print("  {} = {}\n", key, platform::maskSecrets(describe(value)));
  }
}

const char* statusText(int status) {
  switch (status) {
    case kStatusSent:
      return "handed over to the chat app";
    case kStatusRefused:
      return "the chat app's client refused the message";
    default:
      return "the chat app is not installed or does not take the client's messages";
  }
}

// Why the chat app's client would refuse the message these options make, or nothing: the client
// refuses without a word, so the command says it before anything is sent. Lengths are counted
// in UTF-16 units, as the client counts them, and said so: a character beyond the basic plane
// (an emoji) is two of them.
std::optional<std::string> refusal(const NatterArguments& arguments) {
  // A chat message needs something to open; the timeline feed falls back to the maker's site.
  if (arguments.scene != ZNShareNatterFriendOperation::kScene && arguments.imagePath.empty() &&
      arguments.link.empty()) {
    return "a message to a chat needs --link URL or --image FILE (the chat app takes no empty "
           "message)";
  }
  const struct {
    const char* option;
    const std::string& text;
    size_t limit;
  } fields[] = {
      {"--title", arguments.title, NTCommunicateData::kMaxTitleLength},
      {"--text", arguments.text, NTCommunicateData::kMaxDescriptionLength},
      {"--link", arguments.link, NTCommunicateData::kMaxUrlLength},
  };
  for (const auto& field : fields) {
    const size_t length = platform::utf16Length(field.text);
    if (length > field.limit) {
      return fmt::format("{} is {} UTF-16 units long; the chat app takes at most {}", field.option,
                         length, field.limit);
    }
  }
  return std::nullopt;
}

// Why the chat app's client would refuse the picture, or nothing: it takes the picture's bytes
// up to a bound, and the picture itself as the thumbnail, made a JPEG, up to another, and refuses
// a message past either without a word.
std::optional<std::string> pictureRefusal(const CommandPicture& picture) {
  if (picture.bytes.size() > NTCommunicateData::kMaxFileDataSize) {
    return fmt::format("it holds {}; the chat app's client takes a picture of at most {}",
                       platform::formatExactByteCount(picture.bytes.size()),
                       NTCommunicateData::kMaxFileDataSize);
  }
  NTMediaMessage message;
  message.setThumbImage(picture.image);
  if (const auto& thumbnail = message.thumbData();
      thumbnail && thumbnail->size() > NTCommunicateData::kMaxThumbDataSize) {
    return fmt::format(
        "its thumbnail (the picture as a JPEG) holds {}; the chat app's client takes a "
        "thumbnail of at most {}",
        platform::formatExactByteCount(thumbnail->size()), NTCommunicateData::kMaxThumbDataSize);
  }
  return std::nullopt;
}

// A stop while the message waits in the chat app ends the run before the app comes back, which
// is when the client puts back the items the user had copied: the stop's ending puts them back
// itself, so that a stop never costs the user their copy.
std::string putBackUsersItems() {
  if (!NTCommunicate::hasKeptGeneralPasteboardItems()) return "";
  if (NTCommunicate::restoreKeptGeneralPasteboardItems()) {
    return "the items copied before the send were put back on the general pasteboard";
  }
  if (!NTCommunicate::hasKeptGeneralPasteboardItems()) {
    return "the general pasteboard keeps what was copied since the send";
  }
  const std::string why = platform::Pasteboard::lastFailure();
  return "the items copied before the send could not be put back" +
         (why.empty() ? std::string() : " (" + why + ")");
}

// An earlier run ended without its ending (killed, crashed) while its message held the general
// pasteboard; what it had kept of the user's comes back now.
void sayEndedRunsPutBack(NTCommunicate::EndedRunKeep keep) {
  switch (keep) {
    case NTCommunicate::EndedRunKeep::kNone:
      return;
    case NTCommunicate::EndedRunKeep::kPutBack:
      platform::print(
          "The items copied before an earlier run's send, which ended before it put them back, "
          "are on the general pasteboard again\n");
      return;
    case NTCommunicate::EndedRunKeep::kCopiedSince:
      platform::print("The general pasteboard keeps what was copied since an earlier run's send\n");
      return;
    case NTCommunicate::EndedRunKeep::kNotPutBack: {
      const std::string why = platform::Pasteboard::lastFailure();
      platform::print(
          stderr,
          "tidora: the items copied before an earlier run's send could not be put back{}; "
          "they stay kept for the next run\n",
          why.empty() ? std::string() : " (" + why + ")");
      return;
    }
  }
}

// A wait for a pasteboard's lock gives up when a stop signal comes; the main loop's turn then
// ends the run as a stop ends any command, rather than the run going on to say a failure that
// the stop made.
void endIfStopped() {
  if (StopSignals::caught() != 0) platform::RunLoop::main().runFor(0);
}

}  // namespace

int runNatter(const NatterArguments& arguments) {
  if (auto why = refusal(arguments)) {
    platform::print(stderr, "tidora: {}\n", *why);
    return kExitUsage;
  }
  std::optional<CommandPicture> picture;
  if (!arguments.imagePath.empty()) {
    picture = readCommandPicture(arguments.imagePath, "sent");
    if (!picture) return kExitFailed;
    if (auto why = pictureRefusal(*picture)) {
      platform::print(stderr, "tidora: {} cannot be sent: {}\n", arguments.imagePath, *why);
      return kExitFailed;
    }
  }
  // Another run's exchange with the chat app on this device folder ends before this one begins:
  // the two would read each other's messages and put back each other's copied items.
  const std::optional<platform::LockedFile> front = takeTheDeviceFront();
  if (!front) {
    endIfStopped();
    return kExitFailed;
  }
  sayEndedRunsPutBack(NTCommunicate::putBackItemsOfAnEndedRun());
  const StopEnding ending(putBackUsersItems, "what it had saved stays");
  if (!arguments.systemVersion.empty()) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = arguments.systemVersion;
    platform::DeviceProfile::setCurrent(profile);
  }
  const bool general = NatterApiUtil::isiOS7plus();

  platform::ui::Application& application = platform::ui::Application::shared();
  AnswerDelegate answers;
  auto app = std::make_shared<SharingApp>(answers);
  application.setDelegate(app);
  platform::ui::AppDriver driver(application);
  platform::NatterPeer::Options options;
  options.installed = !arguments.notInstalled;
  platform::NatterPeer peer(driver, options);
  driver.launch();

  platform::print("Device: system version {}, {}; the chat app {}\n",
                  platform::DeviceProfile::current().systemVersion,
                  general ? "messages go on the general pasteboard"
                          : "messages go on \"natter_data\" and \"natter_file\"",
                  arguments.notInstalled ? "is not installed" : "is installed");
  const auto generalBoard = platform::Pasteboard::general();
  if (!arguments.clipboard.empty()) {
    if (!generalBoard->setString(arguments.clipboard)) {
      endIfStopped();
      driver.terminate();
      platform::print(
          stderr,
          "tidora: the text cannot be copied: the general pasteboard in {} cannot "
          "be written{}\n",
          platform::Pasteboard::filePath(platform::Pasteboard::kGeneralName).parent_path().string(),
          platform::Pasteboard::lastFailure().empty() ? ""
                                                      : ": " + platform::Pasteboard::lastFailure());
      return kExitFailed;
    }
    platform::print("Copied to the general pasteboard: {}\n", arguments.clipboard);
  }

  NTApi::registerApp(std::string(AppDelegate::kChatAppId));
  if (auto entry = peer.registration(AppDelegate::kChatAppId)) {
    platform::print("Registration in \"natter_register\", as the chat app reads it:\n");
    printDictionary(*entry);
  } else {
    platform::print("Registration: none in \"natter_register\"\n");
  }

  // The share operation of the scene sends it, as a share of the app would.
  ZNShareData data = ZNShareData::dataWithTitle(arguments.title, arguments.text, arguments.link);
  if (picture) {
    data.imageData = picture->bytes;
    data.image = picture->image;
  }
  std::shared_ptr<ZNShareOperation> operation;
  if (arguments.scene == ZNShareNatterFriendOperation::kScene) {
    operation = ZNShareNatterFriendOperation::create();
  } else {
    operation = ZNShareNatterOperation::create();
  }
  std::optional<int> reported;
  operation->shareWithData(
      data, nullptr, [&](int code, const std::shared_ptr<void>&) { reported = code; }, nullptr);
  endIfStopped();
  const int status = reported.value_or(kStatusNoChatApp);
  // Taken now: the reads and the app's end below take pasteboard locks of their own.
  const std::string pasteboardFailure = platform::Pasteboard::lastFailure();
  platform::print("Status: {} ({})\n", status, statusText(status));

  if (status == kStatusSent) {
    platform::RunLoop::main().runUntil(
        [&] {
          return answers.said.has_value() || (!peer.messages().empty() && peer.answers() == 0);
        },
        kAnswerLimitSeconds);
  }
  // The user comes back to the app when the chat app did not send them.
  if (application.applicationState() == platform::ui::ApplicationState::Background) {
    driver.enterForeground();
    driver.becomeActive();
  }

  bool read = false;
  for (const auto& received : peer.messages()) {
    read = true;
    platform::print("The chat app read ({}):\n", platform::maskSecrets(received.url));
    printDictionary(received.dictionary);
    if (received.onGeneralPasteboard) {
      const auto bytes = received.dictionary.find("fileData");
      platform::print("Bytes: {}\n",
                      bytes == received.dictionary.end()
                          ? "none"
                          : fmt::format("inside the dictionary under \"fileData\", {}",
                                        describe(bytes->second)));
    } else {
      platform::print("Bytes: {}\n", received.fileBytes
                                         ? "on \"natter_file\", " + platform::formatExactByteCount(
                                                                        received.fileBytes->size())
                                         : std::string("none (\"natter_file\" held empty data)"));
    }
  }
  for (const auto& url : peer.otherURLs()) {
    platform::print("The chat app was opened on {}\n", platform::maskSecrets(url));
  }
  platform::print("Answer: {}\n", answers.said.value_or("none"));
  platform::print("general pasteboard: {}\n", generalBoard->string().value_or(""));

  driver.terminate();
  if (status != kStatusSent) {
    // The client refuses a message it could not put on a pasteboard: the pasteboard's reason is
    // the real one.
    platform::print(stderr, "tidora: the message was not sent: {}\n",
                    status == kStatusRefused && !pasteboardFailure.empty()
                        ? "the pasteboard cannot be written: " + pasteboardFailure
                        : statusText(status));
    return kExitFailed;
  }
  if (!read) {
    platform::print(stderr, "tidora: the chat app found no message for the app\n");
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace tidora::app
