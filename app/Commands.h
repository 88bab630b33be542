// The tidora commands. Each runs on the main thread, prints what a person needs to read, and
// answers the process exit code. A command given a place for its PNGs (a screenshot file or
// folder) checks it first (Preflight.h) and answers 1 before it does anything else when the
// place cannot be written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {
class Window;
}  // namespace platform::ui

namespace tidora {
class ZNApp;
}  // namespace tidora

namespace tidora::app {

// The memory and disk figures of this machine as the app reads them.
int runStatus();
// A real memory scan and boost, with a line per round and the result.
int runBoost();
// A real boost through the memory-boost screen, tapped as a user does, printing each step and,
// with a non-empty `screenshotDir` (made if missing), drawing it there; `module` ("shown",
// "hidden" or "" for the remote switch) decides the storage module for the run.
int runBoostScreen(const std::string& screenshotDir, const std::string& module);
int runCleanScreen(const std::string& screenshotDir, const std::string& module);
// A real storage clean, with progress lines and the space cleaned.
int runClean();
// Draws a sample screen built with the UI toolkit, 320 points wide and `screenHeight` (480 or
// 568; 0 takes the device profile's) high, to the PNG file `outPath`.
int runScreenshot(const std::string& outPath, int screenHeight);
// That sample screen: a window 320 points wide and `height` high, its texts in the run's
// language.
std::shared_ptr<platform::ui::Window> sampleScreen(int height);
// Runs every gallery page (app/gallery/Gallery.h) into the folder `dir`, made if missing, and
// prints each PNG file written. 1 when the folder cannot be made.
int runGallery(const std::string& dir);
// Prints the statistics records waiting in the record cache for their upload.
int runStats();
// Prints the clean-result history database.
int runHistory();
// Prints the app lists as the scan screens build them from this machine's processes; with
// `update`, first downloads what the maker's service has newer (the URL-scheme library, the
// blacklist, the app records) and says what each step downloaded. 1 when a step failed; a version
// check that offered nothing says why (the status answered, a refused connection, a time-out).
// `checkLimitSeconds` is the longest each version check may take; nullopt keeps each check's own
// (60 s for the library's, 10 s for the blacklist's).
int runApps(bool update, std::optional<double> checkLimitSeconds = std::nullopt);
// Fetches the remote switches (when none are kept) and the ad configuration from the configured
// hosts, prints the ad decision, and shows a sample main screen with its ad strip; with a
// non-empty `screenshotPath` draws the strip slid in to that PNG, then with `tap` taps the ad's
// link and with `close` its close button. A banner's tap is followed as `ads show --tap` follows
// it (the in-app browser drawn to FILE's stem + "-browser.png" beside it). 1 when the
// configuration cannot be had, no strip is shown to tap or close, what the tap opened could not
// be followed, or a PNG cannot be written.
int runAds(const std::string& screenshotPath, bool tap, bool close);
// `tidora ads signal [--click KEY] [--decode]`: each reading of the ads library's signals, then
// the request signal (or the click signal keyed with `clickKey`) alone on a line beginning "ms=";
// `decode` adds the signal's fields as the ad server reads them, one per line.
int runAdsSignal(const std::optional<std::string>& clickKey, bool decode);
// `tidora ads params [--slot ID]`: the parameter dictionary of a default ad request, as JSON.
// With `slot`, the keys a plain banner of that ad unit adds are in it too, as its slot hands them
// to the core script: the banner sits above the sample screen's bottom bar, as in `ads show`.
int runAdsParams(const std::optional<std::string>& slot = std::nullopt);
// `tidora ads fetch URL [--overlay URL]`: fetches the ad response as a slot does and prints
// each steering header applied (one line each: what the slot was told), then the overlay and
// the ad, or the error's code and text. 1 when the fetch failed.
int runAdsFetch(const std::string& url, const std::optional<std::string>& overlayUrl);
// `tidora ads click URL`: the URL the click rule makes of `url`, then how its ping ended.
int runAdsClick(const std::string& url);
// `tidora ads page URL [--tap X,Y]... [--zigzag [--copy|--report]] [--screenshot FILE]`: fetches
// the ad at `url` as a slot does and loads it with its final address into the library's web view
// over a sample window (320 wide, the device's height), with the rich-media interceptor allowed.
// Prints each navigation the page asks for and each interception as they come, then taps each
// point of `taps` in turn, printing the web view's touched flag after each. With
// `zigzagAnswer` ("OK", "Copy" or "Report") draws the zig-zag, prints the dialog and answers
// it: "Copy" prints the pasteboard, "Report" waits for the report's end. The window is drawn to
// `screenshotPath` (unless empty) after the taps, with the dialog still up. 1 when the fetch
// fails, the page fails to load, no dialog opens, a report has no address or no end, or the PNG
// cannot be written.
int runAdsPage(const std::string& url, const std::vector<platform::ui::Point>& taps,
               const std::optional<std::string>& zigzagAnswer, const std::string& screenshotPath);
// `tidora ads script --slot ID...`: has the core script's controller build the ad URL of a
// stand-in slot per name of `slotNames` (a default request's parameters and "slotname"), then
// prints each slot's answer (request id and parameters) in the order given, the kit constants
// and where they went. The script is the "adsmedia" role's; the controller's stored copy and
// hourly check apply. 1 with a one-line reason when a slot failed or a slot had no answer
// within `waitSeconds`.
int runAdsScript(const std::vector<std::string>& slotNames, double waitSeconds);
// What `tidora ads show` does after the banner's ads: nothing more, a tap on the banner's link
// (what it opened is followed and closed), the same tap required to expand the ad, or, instead
// of a banner, an interstitial of the slot shown once and refused a second time.
enum class AdsShowAction { kNone, kTap, kExpand, kInterstitial, kSplash, kSwipe };
// `tidora ads show --slot ID [--reloads N] [--screenshot DIR]`: a plain banner of ad unit `slot`
// on the sample screen, right above its bottom bar, loading a default request through its slot:
// prints each state the slot is found in, the ad URL once an ad shows, each impression ping
// with how it ended, and each answer of the banner's delegate. Then, `reloads` times, the clock
// is moved to the slot's reload tick and the same is printed for the new ad. With a folder, the
// window is drawn after each ad to "ads-show-<n>.png" there (0 the first). 1 when the delegate
// heard an error or no answer came in time.
// kTap then taps the ad's link as a person would and prints its click pings and what opened over
// the screen: the in-app browser's address (closed with Done), a web app (closed by its close
// button), the expanded ad and its collapse, the mail composer's recipients and subject
// (cancelled), or the address the app was left for; kExpand fails when the tap did not expand
// the ad. kInterstitial prints the interstitial's readiness, its presentation, its dismissal by
// its page's close button and the delegate's error for the refused second presentation. Each
// step shown is drawn to "ads-show-<step>.png". 1 with a one-line reason when a step failed.
// kSplash (with `splashImage`, a PNG file) shows the slot's interstitial as the app's splash
// over the sample screen's window: "Splash: covered" and the time-out in use, each step of the
// interstitial as its publisher's delegate hears it (the ad closed by its page's close button) or
// the time-out (code 5, which fails the run), then the window checked against what it held
// before ("Splash: window restored"); drawn to "<slot>-splash-<step>.png". kSwipe shows a
// swipeable banner instead of the plain one, taps its overlay's link "#action" (then its link
// "#deactivate" where the page has one) and prints the command the overlay sent, the swipe
// delegate's event (or that there was none) and the overlay's frame before and after; drawn to
// "<slot>-swipe-before.png", "-after.png" and "-deactivated.png".
// With `search`, the banner is a search banner loading the search request for its query in its
// colours; the request's additional parameters (the query and the look, as the ad server reads
// them) are printed first, and the banner is drawn as a plain banner is.
// A mediated answer also prints each network the waterfall asked, in the configuration's order:
// "Network ID (ADAPTER): exit code N, D ms", with its pings as "Mediation ping: URL reached".
struct AdsSearchColor {
  std::string name;  // background, gradientfrom, gradientto, header, description, anchor, border
  unsigned rgb = 0;  // 0xrrggbb
};
struct AdsSearch {
  std::string query;
  std::vector<AdsSearchColor> colors;
};
// The colour names --color takes, in the order --help lists them.
inline constexpr const char* kAdsSearchColorNames[] = {
    "background", "gradientfrom", "gradientto", "header", "description", "anchor", "border"};
// "NAME=#rrggbb" as --color takes it; nullopt, with why in `why`, for an unknown NAME or a colour
// that is not "#" and six hex digits.
std::optional<AdsSearchColor> parseAdsSearchColor(std::string_view text, std::string* why);
int runAdsShow(const std::string& slot, int reloads, const std::string& screenshotDir,
               AdsShowAction action = AdsShowAction::kNone, const std::string& splashImage = "",
               const std::optional<AdsSearch>& search = std::nullopt);
// How long `tidora ads script` waits for the script's answers.
inline constexpr double kAdsScriptWaitSeconds = 30;
// What `tidora launch` plays. At most one of url, pushPayload and localType is set.
struct LaunchArguments {
  // The URL that opens the app (the quick-boost one runs the quick boost alone), or "".
  std::string url;
  // The push message the user opened, the text of a JSON object, or "".
  std::string pushPayload;
  // The "type" of the local notification the user opened, or "".
  std::string localType;
  // The script of events to play, or "".
  std::string scriptPath;
  // The folder for the PNGs (made if missing), or "" for none.
  std::string screenshotDir;
};
// Runs the app headless, launched from the home screen or as `launch` says, and prints what it
// does. With a script, the script is read first (a line that does not parse: 2 before anything
// starts), then each event is played and printed with what the app did, and the app ends as the
// system would end it (1 when an event could not be played; kExitStopped, with the line that
// says where, when a stop signal ended the script). Opened by the quick-boost URL
// without a script, the command prints what the quick-boost screen shows at each step, saves a
// PNG of each in the folder, and ends when the screen hands the window back. Otherwise the app
// runs, its activity printed, until SIGINT or SIGTERM, which end it as the system would; 0 then.
int runLaunch(const LaunchArguments& launch);

// Plays the background fetch on this machine's memory: the low-memory reminder and the icon
// badge, printing each condition weighed, the reminder shown and the badge. 1 when the memory
// figures cannot be read.
int runFetch();
// Starts the framework object, finishes its launch and runs one heart beat against the
// configured hosts, printing each hot-update manifest and branch with the packages' versions,
// the user defaults the remote configuration set or removed, the live message and a newer
// version; with a non-empty `screenshotPath` draws the screen with the live message's alert to
// that PNG. 1 when no manifest could be had, the pass did not end or the PNG cannot be written.
int runUpdate(const std::string& screenshotPath);
// The same with `app` as the framework object (a new one stands for a new process).
int runUpdate(const std::string& screenshotPath, ZNApp& app);

// What `tidora push` plays. At least one of token and payload is set.
struct PushArguments {
  // The device token the system hands over at launch, as hex; "" leaves the device profile's.
  std::string token{};
  // A push message as a JSON object, and how it reaches the app: "active" (on screen),
  // "background" (opened from the notification centre) or "launch" (it launched the app).
  std::string payload{};
  std::string state{};
  // The button chosen on the alert of an active message: "cancel", "detail" or "" for none.
  std::string answer{};
  // Where to draw the window, with the message's alert while it is up; "" for nowhere.
  std::string screenshot{};
};
// Launches the app headless, registers the device token with the push host and plays the
// message through the app delegate, printing the alert, its answer, the addresses opened, the
// icon badge and each registration form sent with the host's answer. 1 when a registration was
// refused or got no answer, an asked answer found no alert, or the PNG cannot be written.
int runPush(const PushArguments& arguments);

// Prints what the session-analytics SDK would upload from this machine: its settings, files
// folder, device facts, identifiers, pasteboard identifier, network status and server URL. 1
// when the files folder cannot be made or the pasteboard identifier cannot be kept.
int runWendleStatus();
// Prints what the session-analytics SDK keeps on this home, decoded: the session a run left
// unended (sent at the next start), the saved session records and the upload bodies waiting
// for a successful upload. 1 when the upload index is there but cannot be read.
int runWendleSessions();
// Starts the session-analytics collector on 127.0.0.1, points the SDK at it and plays the
// statistics through the app's life: the start, page views, events, resigning active, becoming
// active again and termination, printing each upload body the collector takes, decoded. 1 when
// the collector cannot listen or refuses a body.
int runAnalytics();

// Prints the hits waiting in the hit-analytics store, oldest first, with their age, collection
// URL and the form body each request would post; "No hits are waiting." when there are none. 1
// when the store is there but cannot be read.
int runHits();
// "45 s", "12 min", "3 h 5 min", "2 d 4 h": the age of a hit stored `seconds` ago.
std::string hitAgeText(double seconds);

struct NatterArguments {
  // 0 sends to a chat, 1 to the timeline feed.
  int scene = 0;
  // The picture to send (its bytes as they are, and its thumbnail), or else the link of an
  // app-extend message ("" for an empty one).
  std::string imagePath{};
  std::string link{};
  std::string title{};
  std::string text{};
  // Copied to the general pasteboard first, as a user copies text; "" copies nothing.
  std::string clipboard{};
  // The device's system version for the run ("" keeps the profile's): 7 and later send on the
  // general pasteboard, earlier ones on the chat app's named pasteboards.
  std::string systemVersion{};
  // Plays a device without the chat app.
  bool notInstalled = false;
};
// Shares as the chat-app share operation does, with the chat app played in process: registers
// the app, probes, sends the message, lets the chat app read it and answer, and prints the
// registration, the operation's status (0 handed over, 2 refused, 5 no chat app), the message
// as the chat app read it, where its bytes went, the answer and the general pasteboard's text.
// 1 unless the message was sent and read.
int runNatter(const NatterArguments& arguments);

// What `tidora lirra login|post|logout` plays against the Microblog service played in process.
struct LirraArguments {
  // login: the account typed into the login page (the platform gives "locked" an empty token),
  // and the button tapped: "Allow", or "Refuse" when `refuse`; the folder for the PNGs of the login
  // page ("" for none).
  std::string account = "lirra-user";
  bool refuse = false;
  std::string screenshotDir{};
  // post: the status's text, and the picture posted with it ("" for none).
  std::string text{};
  std::string imagePath{};
  // post: the fault the service plays on its reply ("" for none; the names of
  // tools/peers/LirraPeer.h: "500", "not-json", "array", "error-code", ...). sso: "token" makes
  // the service answer the API call with a token error.
  std::string fault{};
  // compose: the dialog's text (`text`, "" for none) and picture (`imagePath`); the device turned
  // to landscape first, the text tapped so the keyboard comes up, send tapped; the PNGs go to
  // `screenshotDir`.
  bool landscape = false;
  bool keyboard = false;
  bool send = false;
  // sso: how the client app answers: "token", "no-prompt" (a token without "prompt_in"),
  // "cancel", "invalid", "error" or "none". Its token is `account`'s.
  std::string answer = "token";
};
// Logs in as the Microblog engine's own login does: its login page in a web view on the key
// window, the account typed in and "Allow" (or "Refuse") tapped as a user does; prints the
// reports the engine sends, what the service granted and the login stored in the keychain. 1
// when the page cannot be shown or used, a PNG cannot be written, or a login allowed ends
// without a stored login.
int runLirraLogin(const LirraArguments& arguments);
// Tests the stored login as the share compose page does before it posts (none, or expired: 1
// saying so; an expired one is removed), then posts the text (with the picture) through the
// engine and prints each report and what the service received. 1 when the picture cannot be
// read (nothing is sent) or the post was not reported as done.
int runLirraPost(const LirraArguments& arguments);
// Shows the compose dialog over a window with the login `tidora lirra login` stored (only a send
// needs one), turned to landscape and with the keyboard up as asked, prints what it shows and
// draws it to "compose-<portrait|landscape>[-keyboard].png"; with `send` taps send and prints the
// dialog's messages, the report and what the service received (an alert instead, drawn to
// "...-alert.png", for an empty text). 1 when the picture cannot be read, the dialog cannot be
// shown or drawn, or a send is not reported as done.
int runLirraCompose(const LirraArguments& arguments);
// Signs in with the newer Lirra Microblog client through the client app played in process, which
// answers as `arguments.answer` says (with "none" the user comes back to the app on their own),
// then makes one API call with the token; prints every message the app's delegate, the client's
// delegate and the call's delegate hear, and what the service received. 1 unless logged in and
// the call answered.
int runLirraSso(const LirraArguments& arguments);
// Removes the stored login (the engine's keychain items) and says whose it was. 0 also when
// none was stored.
int runLirraLogout();

// What `tidora tuno login|post` plays against the Tuno open platform played in process.
struct TunoArguments {
  // login: the account typed into the login page, and the button tapped: "Authorize", or
  // "Cancel" when `cancel`; the folder for the PNGs of the login dialog ("" for none).
  std::string account = "tidora-user";
  bool cancel = false;
  std::string screenshotDir{};
  // post: the share's comment, and the fault the platform plays on its answer ("" for none; the
  // names of tools/peers/TunoPeer.h: "500", "false", "error-code", "token", ...).
  std::string text{};
  std::string fault{};
};
// Logs in as the Tuno Zone share operation does: the client's login dialog over the window with
// the platform's page, the account typed in and "Authorize" (or "Cancel") tapped as a user does;
// prints each message the client sends its delegate and what the platform answered, and keeps
// the login in the user defaults ("token_pennon_zone", "open_id_pennon_zone",
// "expire_date_pennon_zone"). With a screenshot folder the dialog is drawn upright, in landscape
// and in landscape with the keyboard up ("tuno-login-portrait.png", "tuno-login-landscape.png",
// "tuno-login-landscape-keyboard.png"). 1 when the dialog cannot be shown or used, a PNG cannot
// be written, or no login came of it.
int runTunoLogin(const TunoArguments& arguments);
// Restores the stored login as the share compose page does (a token that is not empty and an
// open id), shares the text through the client as the page does, and prints the answer the
// client hands its delegate and what the platform received. 1 when no login is stored, the
// client sent nothing, or the answer is a failure.
int runTunoPost(const TunoArguments& arguments);

// What `tidora pennon login|post` plays against the Pennon Microblog platform played in process.
// tidora share compose: the network ("lirra", "pennon" or "tuno"), the share's text, a picture
// file ("" for none), the account typed into a login page, and the folder for the PNGs of each
// step ("" for none).
struct ShareArguments {
  std::string channel = "lirra";
  std::string text{};
  std::string imagePath{};
  std::string account = "tidora-user";
  std::string screenshotDir{};
  // The fault the service plays on the post ("" for none; the names of the network's peer in
  // tools/peers: "token", "token36", "error-code", ...).
  std::string fault{};
};
// Opens the share compose page as a web share operation does, against the network's service
// played in process; logs in on the page when no account is stored (the login form filled and
// submitted as a user does), presses send, and prints each toast, report and request the service
// answers, then "status N" with the status the page delivered. 1 unless that status is 0 (sent).
int runShareCompose(const ShareArguments& arguments);

// What `tidora share` plays against the peers played in process.
struct ShareRunArguments {
  // The one share operation to pick ("LirraMicroblog", "Natter", "TunoSpace", "PennonMicroblog",
  // "ShortMessage", "NatterFriend", "Facebook" or "Twitter"); "" picks each the screen offers.
  std::string to{};
  // The milestone type (1 to 22) whose card is shown and whose channel buttons are pressed; 0
  // shows the result share's picker instead.
  int milestone = 0;
  // Plays a device without network: no peer is started and the network is reported down.
  bool offline = false;
  // The account typed into a login page.
  std::string account = "tidora-user";
  // The folder for the PNGs of the picker, each page and the card ("" for none).
  std::string screenshotDir{};
};
// Shares as a user does from the memory-boost screen's result, against every service played in
// process (the Microblog service, the Tuno and Pennon platforms, the chat app): the pop-up picker
// with the result's payload, each of its channels picked in turn (or only `to`), the pages driven
// (login typed in and sent), the short-message composer answered "sent", and one line
// "NAME: status N" per share with what the service or chat app got, the composer held or the
// address opened. With `milestone` the card of that type is shown over the screen instead and
// each of its channel buttons pressed. 1 (with the reason) when a share ended with another status
// than 0, or, with `offline`, when a share that needs the network did not end with 3.
int runShare(const ShareRunArguments& arguments);

struct PennonArguments {
  // login: the account typed into the login page, and the button tapped: "Allow", or "Refuse"
  // when `refuse`; the folder for the PNGs of the login page and the message boxes ("" for none).
  std::string account = "tidora-user";
  bool refuse = false;
  std::string screenshotDir{};
  // post: the text, the picture file, and the fault the platform plays on its answer ("" for
  // none; the names of tools/peers/PennonPeer.h: "500", "ret", "token", "token-37", ...).
  std::string text{};
  std::string imagePath{};
  std::string fault{};
};
// Logs in through the account-connect screen for Pennon Microblog, opened in SDKUtility's slot
// (left empty at the end): the platform's login page, every navigation printed on its way to the
// screen, the account typed in and "Allow" (or "Refuse") tapped as a user does;
// prints the message boxes shown, the reports to the share framework and the three user
// defaults the session writes (the token cut short). With a screenshot folder the login page
// and each message box are drawn ("pennon-login.png", "pennon-message-1.png", ...). 1 when the
// page cannot be shown or used, a PNG cannot be written, or no login came of it.
int runPennonLogin(const PennonArguments& arguments);
// Restores the stored login as the share compose page does (a token that is not empty and an
// open id), posts the text and the picture as the page does, and prints the message boxes, the
// report and what the platform received (the picture's size and whether its bytes are the
// file's). 1 when the picture cannot be read, no login is stored, or the post failed.
int runPennonPost(const PennonArguments& arguments);

}  // namespace tidora::app
