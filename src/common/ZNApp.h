// The app framework object: one per process, made during launch before any other service. It
// answers what every subsystem asks about the app and the device: who the app is (the bundle
// resource "znapp.info" and the bundle's own keys), how it was launched (the launch context in
// Documents/"znapp.context": first launch time, launch count, new install or version change),
// the device's identifiers and facts, the sandbox folders and the package folder, short system
// sounds and the event calls of the Wendle client.
//
// The application delegate calls, on the main thread during launch: currentApp(), initialize(),
// then the launch finishing, which counts the launch with countLaunch() and saves the context.
// Values that cannot change during a run are read once and kept. Unless a method says otherwise
// it belongs to the main thread; readers on other threads only read what launch has filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/Rsa.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "src/common/LightUpdate.h"
#include "src/common/WendleEventLogger.h"
#include "src/common/ZNAppContext.h"
#include "src/common/ZNRecommendAppItem.h"

namespace platform {
class Timer;
}

namespace tidora {

class AlertView2Owner;
class UIAlertView2;

// A live message as the maker wrote it: the alert's texts, the OK button's URL and the message's
// id (the package version with "_" for ".").
struct ZNAppLiveMessage {
  std::string title;
  std::string text;
  std::string okButton;
  std::string okUrl;
  std::string cancelButton;
  std::string messageId;
};

// What an app may take over from ZNApp. Each member may be empty, which is what the app's own
// delegate does: a live message then shows as ZNApp's own alert, and a newer version is told to
// nobody. Held weakly; called on the main thread.
struct ZNAppDelegate {
  // Takes live messages, with their id; tried first.
  std::function<void(const ZNAppLiveMessage&)> newLiveMessageWithId;
  // Takes live messages without the id; tried when the first is empty.
  std::function<void(const std::string& title, const std::string& text, const std::string& okButton,
                     const std::string& okUrl, const std::string& cancelButton)>
      newLiveMessage;
  std::function<void(const std::string& version, const std::string& releaseNote,
                     const std::string& updateUrl)>
      newVersionAvailable;
};

class ZNApp : public LightUpdateDelegate {
 public:
  // A framework object with nothing read yet: no identity, an empty context, no cached values.
  // The app uses sharedInstance(); tests make their own.
  ZNApp();
  ZNApp(const ZNApp&) = delete;
  ZNApp& operator=(const ZNApp&) = delete;
  // Disposes the system sounds it made.
  ~ZNApp() override;

  // The process's framework object, made on the first call (on the main thread during launch);
  // it lives until the process ends. currentApp() is the same object.
  static ZNApp& sharedInstance();
  static ZNApp& currentApp() { return sharedInstance(); }

  // --- Identity and launch context ---------------------------------------------------------

  // The start-up sequence: reads "znapp.info" and the launch context, fills the identity, the
  // jailbreak and simulator flags, and records a new install or a version change in the
  // context (a version change also restarts the launch count, see resetSomething). The
  // services that later start here (application events, remote configuration, heart beat)
  // hook in after this. Always true.
  bool initialize();

  // Reads "znapp.info" from the main bundle; a missing or unreadable file leaves the info empty.
  void loadInfo();
  // Reads Documents/"znapp.context". A missing file gives a fresh context (first launch time
  // now, count 0) that is written at once. A damaged file is treated the same way, so one bad
  // write does not leave the app without a launch history for good; it is first set aside
  // ("znapp.context.corrupt", ".corrupt.1", ...) with a line on standard error. A file that
  // cannot be used (no permission, a FIFO, ...) is said and left as it is, and the fresh context
  // is not written over it (platform::openStoredFile).
  void loadContext();
  // How Documents/"znapp.context" is kept.
  static constexpr platform::StoredFileRules kContextFileRules = {"launch context", 4 << 20,
                                                                  platform::LinkAtPath::kFollow};
  // Writes the context whole and atomically to Documents/"znapp.context". False, leaving the
  // previous file, when it cannot be written.
  bool flushContext();
  // After a version change: asks the settings store to remind of a review again (the hook set
  // with setReviewReminderReset) and starts the launch count again from now. The context is
  // saved by the launch finishing.
  void resetSomething();
  // Counts this launch in the context ("launchcount" + 1) and answers the new count; the launch
  // finishing calls it, then flushContext().
  uint32_t countLaunch();

  // What resetSomething() calls first. The settings store sets it when it exists; empty means
  // there is no settings store in this program.
  void setReviewReminderReset(std::function<void()> reset) {
    reviewReminderReset_ = std::move(reset);
  }

  // The settings of the device-information screens are told to forget their data through this
  // hook, which that subsystem sets; nothing in the app calls resetDeviceDataInfomation().
  void setDeviceDataReset(std::function<void()> reset) { deviceDataReset_ = std::move(reset); }
  void resetDeviceDataInfomation();

  // The framework object's own notification centre, apart from the default one, for the
  // remote-configuration and package updates. Main thread.
  platform::NotificationCenter& notificationCenter() { return notificationCenter_; }

  const std::string& appInternalName() const { return appInternalName_; }
  const std::string& appName() const { return appName_; }
  const std::string& appInternalVersion() const { return appInternalVersion_; }
  const std::string& appVersion() const { return appVersion_; }
  uint32_t appChannel() const { return appChannel_; }
  uint32_t appId() const { return appId_; }
  const std::string& appIdString() const { return appIdString_; }
  // The contents of "znapp.info" (the hot-update list "lightupdate", the new-version address
  // "checknewversion"); null when the resource is missing.
  const platform::Value& info() const { return info_; }

  // The launch context as read and changed so far in this run.
  const platform::Value::Dictionary& context() const { return context_; }
  std::optional<platform::Date> firstLaunchTime() const;
  uint32_t launchCount() const;
  std::string installType() const;
  std::string appLastVersion() const;
  std::optional<int64_t> appLastChannel() const;
  // True when initialize() saw a version change and nobody has posted the reset notice yet;
  // the launch finishing clears it when it posts.
  bool needPostResetNotification() const { return needPostResetNotification_; }
  void clearNeedPostResetNotification() { needPostResetNotification_ = false; }

  // The device profile's jailbreak flag, taken at initialize(); only reported to servers.
  bool isJailBreakDevice() const { return isJailBreakDevice_; }
  // The profile's model name holds "simulator"; taken at initialize().
  bool isInSimulator() const { return isInSimulator_; }
  // Whether events go to the Wendle client. Nothing turns it on.
  bool isWendleEnable() const { return isWendleEnable_; }

  // The property `key` of this object as a hot-update filter reads it through the key path
  // "znapp.<key>": identity texts (appVersion, appIdString, ...) as strings, appId, appChannel
  // and launchCount as numbers, firstLaunchTime as a date, the device's identifiers and facts
  // as strings, and the flags isJailBreakDevice, isInSimulator, isWendleEnable and
  // isReleaseEdition as the numbers 0 and 1, so a filter can test them ("znapp.isInSimulator ==
  // 0"). Null for a name that is no property: the table is all a filter can reach, never any
  // other code.
  platform::Value valueForKey(std::string_view key);

  // --- Launch finishing, heart beat and application events -------------------------------------
  //
  // initialize() ends by observing the application's notifications on the default centre,
  // loading the remote configuration and starting the heart beat: a repeating timer that, every
  // kHeartBeatSeconds while the app is active, starts the hot update (at most every
  // kUpdateStepSeconds, on top of LightUpdate's own floor), the live-message check (every
  // kLiveMessageStepSeconds), the new-version check (every kNewVersionStepSeconds) and the
  // remote configuration's load and override. Becoming active runs a tick at once and restarts
  // the timer; resigning active stops it. Main thread.

  static constexpr double kHeartBeatSeconds = 60;
  static constexpr uint32_t kUpdateStepSeconds = 60;
  static constexpr uint32_t kLiveMessageStepSeconds = 20;
  static constexpr uint32_t kNewVersionStepSeconds = 300;
  // Posted on the default centre by postFinishLaunching after a version change.
  static constexpr char kNeedResetConfigNotification[] = "znapp.needResetConfigToNewInstall";

  // The hot update the launch finishing sets up and the heart beat starts; the shared one unless
  // a test gives its own (not owned; it must outlive this object).
  void setLightUpdate(LightUpdate* update) { lightUpdate_ = update; }
  LightUpdate& lightUpdate();

  // Calls finishLaunching.
  void preFinishLaunching();
  // Counts the launch, applies the remote configuration's user defaults, sets LightUpdate up
  // (app id and version, this object under "znapp", the folder variables, the check list of
  // "znapp.info" with its addresses on the configured hosts, this object as its delegate),
  // enables and starts the hot update, installs the crash report (uncaughtException), saves the
  // context and observes its own remote-configuration notice.
  void finishLaunching();
  // After a version change, posts kNeedResetConfigNotification once.
  void postFinishLaunching();
  // Loads the remote configuration and starts a heart beat, for a thread with its own loop.
  void initializeInWorkingThread();
  // One heart-beat tick. The steps it ran are kept for lastTickSteps().
  void onTimerHeartTick();
  // "update", "livemessage", "newversion", "remoteconfig": what the last tick started, in order.
  const std::vector<std::string>& lastTickSteps() const { return lastTickSteps_; }
  bool isLightUpdateEnable() const { return isLightUpdateEnable_; }
  // Ticks run since this object was made.
  uint64_t heartTickCount() const { return heartTickCount_; }
  // True while a heart-beat timer is scheduled.
  bool isHeartBeating() const;

  // The application notifications' handlers.
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void applicationDidFinishLaunching() {}
  void applicationDidBecomeActive();
  void applicationWillResignActive();
  void applicationDidReceiveMemoryWarning() {}
  void applicationWillTerminate();
  void applicationSignificantTimeChange();

  // The crash report for a stack of return addresses: the device's model and system version,
  // then at most 40 addresses in hexadecimal, one a line. It is appended to the debug log
  // ("zndbg.log"), which the crash would otherwise leave without a word; answers the text.
  std::string uncaughtException(std::span<void* const> returnAddresses);
  // The platform's name for one of its exported notification or launch-option symbols
  // ("UIApplicationDidBecomeActiveNotification", "UIApplicationLaunchOptionsURLKey"); null for a
  // name it does not export. Any thread.
  static platform::Value getUIKitSymbol(std::string_view symbol);

  // --- Live messages ----------------------------------------------------------------------------
  //
  // The maker delivers a live message as the hot-update package Documents/kLiveMessageFolder:
  // "msg.plist" maps languages (and "default") to {"title", "text", "button_ok_title",
  // "button_ok_cancel", "button_ok_url"}. Each delivered message is shown once: "already.show",
  // a copy of "msg.plist" written as it is shown, marks it, and a new package replaces the
  // folder and the mark with it. Main thread.

  // How "msg.plist" is read: a few texts per language.
  static constexpr platform::StoredFileRules kLiveMessageFileRules = {
      "live message", 1 << 20, platform::LinkAtPath::kFollow};
  static constexpr char kLiveMessageFolder[] = "livemessage";
  static constexpr char kLiveMessageFile[] = "msg.plist";
  static constexpr char kLiveMessageShownFile[] = "already.show";
  static constexpr double kLiveMessageDelaySeconds = 1.5;
  // The own alert's selector prefix; its answer goes to alertLiveMessage.
  static constexpr char kLiveMessageAlertPrefix[] = "alertLiveMessage";

  // Replaces any pending live-message check by one kLiveMessageDelaySeconds from now.
  void tryCheckLiveMessage();
  bool hasPendingLiveMessageCheck() const;
  // Shows the delivered message unless it was shown: marks it shown first (a message that
  // fails to show still counts), then hands the entry of the user's language, else "default",
  // to ZNAppNewLiveMessage when it has all five texts. Answers the message handed on.
  std::optional<ZNAppLiveMessage> doCheckLiveMessage();
  // To the delegate when it takes live messages; otherwise as a queued alert of this object
  // with the cancel button and the OK button.
  void ZNAppNewLiveMessage(const ZNAppLiveMessage& message);
  // The own alert's answer: the choice is logged as event "livemessage.<id>", and OK (button 1)
  // opens the message's URL. An alert without a context (answered before) does nothing.
  void alertLiveMessage(UIAlertView2& alert, int buttonIndex);

  // --- Remote configuration ------------------------------------------------------------------
  //
  // The maker's service steers the app through Caches/kRemoteConfigFolder/"remoteconfig.plist",
  // a hot-update package: its "options" answer queryRemoteOption, and its "userdefaults" section
  // ("delete": keys, "add": key -> value) is imposed on the standard user defaults again and
  // again, so the service can pin or clear any key. Loads and overrides run on the main thread;
  // both are gated by the time of their last pass on the installed clock.

  static constexpr char kRemoteConfigFolder[] = "com.pellam.ios.remoteconfig";
  static constexpr char kRemoteConfigFileName[] = "remoteconfig.plist";
  static constexpr platform::StoredFileRules kRemoteConfigFileRules = {
      "remote configuration", 4 << 20, platform::LinkAtPath::kFollow};
  // Posted on notificationCenter() after every load, object null; ZNApp observes it itself.
  static constexpr char kRemoteConfigDidUpdateNotification[] = "znapp.remoteconfigdidupdate";
  // Posted on notificationCenter() after a package was installed, object this ZNApp, user info
  // {"path": the package's folder}.
  static constexpr char kPackageDidUpdateNotification[] = "znapp.packagedidupdate";
  static constexpr uint32_t kRemoteConfigLoadSeconds = 120;
  static constexpr uint32_t kRemoteConfigOverrideSeconds = 30;
  // The option that sets statisticsUploadMinInterval(), and its default.
  static constexpr char kStatisticsUploadIntervalOption[] =
      "znapp.statistics.checkuploadmininterval";
  static constexpr uint32_t kDefaultStatisticsUploadMinInterval = 300;

  // What one override did to the user defaults, in the order done.
  struct UserDefaultsOverride {
    std::vector<std::string> removed;
    std::vector<std::string> set;
  };

  // Reads the configuration file again unless the last load was less than
  // kRemoteConfigLoadSeconds ago (a load in the same second, or after the clock was set back,
  // goes ahead; the time is taken even when the file is missing). A missing file keeps what
  // was loaded; a file that is no property-list dictionary unloads it. Every read posts
  // kRemoteConfigDidUpdateNotification, on the main thread. True when the file was read.
  bool remoteConfig_TryLoad();
  // Applies the loaded configuration's "userdefaults" unless the last pass was less than
  // kRemoteConfigOverrideSeconds ago: removes every key "delete" lists (entries that are no
  // text are skipped), then sets every key of "add", so a key in both ends up set, and saves.
  // nullopt when gated or nothing is loaded. Main thread.
  std::optional<UserDefaultsOverride> remoteConfig_TryOverrideUserDefaults();
  // What the last override that ran did.
  const std::optional<UserDefaultsOverride>& lastUserDefaultsOverride() const {
    return lastUserDefaultsOverride_;
  }
  // "options"/`key` of the loaded configuration; null when nothing is loaded or the key is
  // absent. Any thread.
  platform::Value queryRemoteOption(std::string_view key) const;
  // The loaded configuration, null when none. Any thread.
  platform::Value remoteConfig() const;
  // The observer of kRemoteConfigDidUpdateNotification: takes statisticsUploadMinInterval from
  // the option, its integer value when above 0, else the default.
  void remoteConfigDidUpdate();
  uint32_t statisticsUploadMinInterval() const { return statisticsUploadMinInterval_; }

  // LightUpdate's report of an installation, on the pass's thread: an installed package is
  // announced on the main thread (kPackageDidUpdateNotification), and the remote configuration's
  // makes the main thread load it again (still within the load gate).
  void luDidUpdatePackage(const std::string& path, const platform::Value& branch,
                          bool update) override;

  // --- Delegate, new version and client information --------------------------------------------

  // Not retained. Main thread.
  void setDelegate(std::weak_ptr<ZNAppDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<ZNAppDelegate> delegate() const { return delegate_.lock(); }

  // The entry of `dictionary` for `language`: its own entry, else that of the part before the
  // first "-", else of the part before the first "_" (each only when the separator is not the
  // first character), else "default"; null when none of them is there. Pure.
  static platform::Value languageEntry(const platform::Value& dictionary,
                                       std::string_view language);
  // languageEntry for currentLanguage(). Any thread.
  static platform::Value getLanguageSpecial(const platform::Value& dictionary);

  // `url` with a server role's base URL of the bundle's host table replaced by the role's
  // configured one, so the addresses of "znapp.info" follow TIDORA_HOSTS like every other
  // request; any other URL as it is. Any thread.
  static std::string hostedUrl(std::string_view url);

  // Starts checkNewVersion_Work on a new thread when the network is reachable. True when it did.
  // Main thread.
  bool tryCheckNewVersion();
  // Downloads the new-version manifest named by "checknewversion" of "znapp.info" and, when the
  // entry for the user's language names a version above appVersion(), hands the entry to
  // checkNewVersion_CallDelegate on the main thread. True when it did. Any thread.
  bool checkNewVersion_Work();
  // True while a new-version check runs. Any thread.
  bool isCheckingNewVersion() const { return newVersionChecks_.load() > 0; }
  // Fills in the update URL (iTunesUrlForAppId of appId() when the entry has none) and calls
  // ZNAppNewVersionAvailable. Main thread.
  void checkNewVersion_CallDelegate(const platform::Value& entry);
  // Forwards to the delegate when it takes new versions; otherwise nothing. Main thread.
  void ZNAppNewVersionAvailable(const std::string& version, const std::string& releaseNote,
                                const std::string& updateUrl);

  // The client information: "aname=…&aid=…&achannel=…&aversion=…&did=…&dname=…&dmodel=…&dversion=…
  // &dlang=…&dlocale=…" (texts percent-escaped), sealed with the built-in certificate's RSA key
  // block by block and Base64-encoded without padding, after "e=1;"; "e=0;" and the plain text
  // in Base64 when it cannot be sealed. Built once. Main thread, or any once built.
  const std::string& getClientInfo();
  // The text before sealing.
  std::string clientInfoText();
  // `plain` sealed with the key of the DER certificate `certificate` as getClientInfo seals it.
  // Pure.
  static std::string sealClientInfo(std::string_view plain, std::span<const uint8_t> certificate);
  // `data` encrypted block by block with `key`: blocks of the key's size for padding 0 (none; a
  // shorter last block is taken as the number it spells, zeros in front), of the size less 11
  // for padding 1 (PKCS #1). nullopt for another padding or a failed block; empty for empty data.
  static std::optional<platform::Data> RSAEncryptDataWithPublicKey(
      std::span<const uint8_t> data, const platform::RsaPublicKey& key, int padding);

  // --- Device identifiers and facts ----------------------------------------------------------

  // The app's own device identifier: user default "udid" when not empty, else 40 random
  // lower-case hex digits stored there and saved. It survives updates and goes with the app's
  // data. (The phone's own per-device identifier is gone from the platform; it is not asked.)
  std::string udid();
  // The identifier sent to the maker's servers, made once: kept, else user default
  // "deviceIdentifier", else pureWifiMacAddress() + "|" + udid() stored there and saved. It
  // keeps its first value when the MAC or the UDID change later.
  std::string deviceID();
  // The profile's advertising identifier without its "-" (32 upper-case hex digits) on a
  // system of version 6 or later; "" on older systems or when there is none. Any thread.
  static std::string advertisingIdentifier();
  // The MAC of the Wi-Fi interface (getWifiMac) as 12 lower-case hex digits, read once; "" when
  // it cannot be read.
  std::string wifiMacAddress();
  // wifiMacAddress() with "-" removed, lower case.
  std::string pureWifiMacAddress();
  // The hardware model identifier ("iPhone5,2") from the device profile, read once. The profile
  // is the look and compatibility setting that the screens test (low-end models, old systems);
  // what the machine is comes from machineModel().
  std::string deviceModel();
  // The profile's system version ("7.1.2"), which picks the version-6 or version-7 look and the
  // version tests. Any thread.
  static std::string systemVersion();

  // What the device screen, the result reports and the statistics say this machine is, read
  // through System::source() on each call. Nothing here comes from the device profile. Any
  // thread.
  //
  // The firmware's product name, else the board's name, the device tree's model or the maker's
  // name; only when none of them can be read, "Linux PC" with the kernel's machine type.
  static std::string machineModel();
  // The system's release name as it calls itself ("Debian GNU/Linux 12 (bookworm)"), else the
  // kernel's name and release ("Linux 6.1.0-18-amd64"); "" when neither can be read.
  static std::string machineSystemName();
  // The system's release name and the kernel's release ("Debian GNU/Linux 12 (bookworm), Linux
  // 6.1.0-18-amd64"), for the fields that servers receive; either alone when the other cannot
  // be read; "" when neither can.
  static std::string machineSystemVersion();
  // The host name; "" when it cannot be read.
  static std::string machineName();
  // The cellular provider's name: "" here, where there is no cellular radio. Any thread.
  static std::string carrier();
  // The first entry of user default "AppleLanguages"; when the user never chose one, the
  // bundle's interface language, which is what the phone put first in that list. Any thread.
  static std::string currentLanguage();
  // The locale identifier of the environment (localeForEnvironment of LC_ALL, LC_MESSAGES and
  // LANG). Any thread.
  static std::string currentLocale();
  // The first non-empty of the three POSIX variables, in that order, without its encoding and
  // modifier ("zh_CN.UTF-8" and "de_DE@euro" give "zh_CN" and "de_DE"); "en_US" when all are
  // empty or name the C locale. Pure.
  static std::string localeForEnvironment(std::string_view lcAll, std::string_view lcMessages,
                                          std::string_view lang);
  // The name of the local time zone ("Asia/Shanghai"). Any thread.
  static std::string currentTimezone();
  // Whole seconds since 1970 on the installed clock. Any thread.
  static uint32_t timeTick();
  // `length` characters, each drawn at random from `characters` ("0123456789abcdef" when not
  // given or empty); "" for a length of 0 or less. Any thread.
  static std::string generateRandomStringWithLength(int length,
                                                    std::optional<std::string_view> characters);
  // True when the bundle holds no "embedded.mobileprovision", i.e. this is no development build.
  static bool isReleaseEdition();
  // True when `host` is a name and the network is reachable; the name itself is not resolved.
  // Any thread.
  static bool isConnectedToHost(std::string_view host);
  // The MAC of the profile's Wi-Fi interface (getIfMac); nullopt when it has none.
  static std::optional<std::string> getWifiMac();
  // The MAC of interface `name` as 12 lower-case hex digits, nullopt when there is no such
  // interface or it has no hardware address. An empty name takes the first interface other
  // than loopback that has one. Any thread.
  static std::optional<std::string> getIfMac(std::string_view name);

  // --- Folders ------------------------------------------------------------------------------

  // The sandbox's Documents, Library and Library/Caches folders (made when missing), and
  // Library/"znpackages" (made when missing), where hot-update packages are unpacked. Any
  // thread.
  static std::filesystem::path getDocumentsPath();
  static std::filesystem::path getLibraryPath();
  static std::filesystem::path getCachesPath();
  static std::filesystem::path getPackagesPath();
  // The three folders above, read once and kept.
  const std::filesystem::path& documentsPath();
  const std::filesystem::path& libraryPath();
  const std::filesystem::path& cachesPath();
  // The packages folder / `name`.
  static std::filesystem::path getPackagePath(std::string_view name);
  // The main bundle's resource "name.ext" (`fileName` split at its last "."), nullopt when
  // missing. Any thread.
  static std::optional<std::filesystem::path> pathForFile(std::string_view fileName);

  // --- Recommended apps ----------------------------------------------------------------------

  // The maker's other apps from the first "apprecommend.plist" found in the packages folder's
  // "apprecommend", in Documents/"apprecommend" or in the bundle, without this app itself; each
  // icon is looked for beside the list. Read once; nullopt when there is no list.
  // How "apprecommend.plist" is read: a few dozen apps. A damaged package copy is kept aside.
  static constexpr platform::StoredFileRules kRecommendListFileRules = {
      "app recommendations", 4 << 20, platform::LinkAtPath::kFollow};
  using RecommendAppList = std::vector<std::shared_ptr<const ZNRecommendAppItem>>;
  const std::optional<RecommendAppList>& recommendAppList();

  // --- App Store links -----------------------------------------------------------------------
  //
  // The store's host is configuration: the host of the "appstore" server role, else the
  // reserved placeholder "appstore.tidora.invalid", which never resolves.

  // Opens "itms-apps://<host>/cn/app/id<appId>?mt=8". True when the system took the URL.
  static bool openAppStoreWithAppId(uint64_t appId);
  // The same with the id given as text, put in as it is.
  static bool openAppStoreWithAppIdString(std::string_view appId);
  // "itms-apps://<host>/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id="
  // followed by appId(): where the review prompt sends the user.
  std::string urlForWriteAReview() const;
  // The store's web page of `appId`: "http://<host>/cn/app/id<appId>?ls=1&mt=8".
  static std::string iTunesUrlForAppId(uint64_t appId);
  // The store's host name, as above. Any thread.
  static std::string appStoreHost();

  // --- Sounds and events ------------------------------------------------------------------------

  // A text whose integer value is not 0 plays that built-in system sound; any other text plays
  // the bundle file of that name. False when nothing played.
  bool playAudioWithFileName(std::string_view fileName);
  // Plays the sound file at `path`, made into a system sound on its first play and reused
  // after. False when the file is no sound.
  bool playAudioWithFilePath(const std::filesystem::path& path);
  // Disposes every system sound made by playAudioWithFilePath (on entering the background and
  // on termination).
  void clearSystemSoundCache();

  // Passes the event to the Wendle logger while isWendleEnable(); with parameters, the call
  // with parameters. Without the switch they send nothing.
  void logEvent(std::string_view name);
  void logEvent(std::string_view name,
                const std::optional<platform::Value::Dictionary>& parameters);
  // The Wendle client's logger; by default one that logs nothing.
  void setWendleLogger(std::shared_ptr<WendleEventLogger> logger);

 private:
  void fillIdentity();

  std::string appInternalName_;
  std::string appName_;
  std::string appInternalVersion_;
  std::string appVersion_;
  uint32_t appChannel_ = 0;
  uint32_t appId_ = 0;
  std::string appIdString_ = "0";
  platform::Value info_;
  platform::Value::Dictionary context_;
  bool isJailBreakDevice_ = false;
  bool isInSimulator_ = false;
  bool isWendleEnable_ = false;
  bool needPostResetNotification_ = false;
  std::function<void()> reviewReminderReset_;
  std::function<void()> deviceDataReset_;
  platform::NotificationCenter notificationCenter_;

  std::optional<std::filesystem::path> documentsPath_;
  std::optional<std::filesystem::path> libraryPath_;
  std::optional<std::filesystem::path> cachesPath_;
  std::optional<std::string> deviceModel_;
  std::optional<std::string> wifiMacAddress_;
  std::optional<std::string> deviceID_;
  bool recommendAppListRead_ = false;
  std::optional<RecommendAppList> recommendAppList_;
  std::map<std::string, uint32_t> systemSoundIDs_;  // sound file path -> system sound id
  std::shared_ptr<WendleEventLogger> wendle_;

  // Work this object posts to the main loop from other threads holds a weak reference to it and
  // is dropped once the object is gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  void postToMain(std::function<void()> work);
  std::shared_ptr<platform::Timer> liveMessageTimer_;
  std::shared_ptr<AlertView2Owner> alertOwner_;

  void observeApplication();
  void startHeartBeat();
  void stopHeartBeat();

  std::weak_ptr<ZNAppDelegate> delegate_;
  std::optional<std::string> clientInfo_;
  LightUpdate* lightUpdate_ = nullptr;
  bool isLightUpdateEnable_ = false;
  std::shared_ptr<platform::Timer> heartBeat_;
  uint32_t lasttickCheckUpdate_ = 0;
  uint32_t lasttickCheckLiveMessage_ = 0;
  uint32_t lasttickCheckNewVersion_ = 0;
  std::vector<std::string> lastTickSteps_;
  uint64_t heartTickCount_ = 0;
  std::atomic<int> newVersionChecks_{0};
  std::vector<platform::ObserverToken> applicationObservers_;
  platform::ObserverToken remoteConfigObserver_;

  mutable std::mutex remoteConfigLock_;
  std::shared_ptr<const platform::Value> remoteConfig_;  // guarded by remoteConfigLock_
  std::optional<UserDefaultsOverride> lastUserDefaultsOverride_;
  uint32_t lasttickLoadRemoteConfig_ = 0;
  uint32_t lasttickOverrideUserDefaults_ = 0;
  uint32_t statisticsUploadMinInterval_ = kDefaultStatisticsUploadMinInterval;
};

}  // namespace tidora
