/*
 * Builds the tidora command line with CLI11 and turns argv into either a filled Invocation or an
 * exit code. Parser binds the options to fields of the caller's Invocation and keeps a list
 * pairing subcommands with their Command; parseCommandLine runs it, rewrites parse errors as
 * one-line messages, then makes the checks that need several options at once. The options write
 * through references, so the Invocation has to outlive the parse. Three switch functions
 * afterwards sort a command by its use of the home, the host table and the device folder, so a new
 * command has to be registered in Parser and placed in each of them.
 */
#include "app/CommandLine.h"

#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LaunchScript.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/net/Url.h"
#include "platform/ui/Application.h"
#include "src/common/AppDelegate.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/TunoPeer.h"

namespace tidora::app {
namespace {

// The help lists subcommands under their group's title. Parser::add uses this one unless it is
// told otherwise, so a subsystem check has to pass kSubsystemGroup itself.
constexpr char kEverydayGroup[] = "Everyday commands";
constexpr char kSubsystemGroup[] = "Subsystem checks (against the local peers)";
// What `share --to` takes: the share operations' names.
constexpr const char* kShareOperationNames[] = {"LirraMicroblog",  "Natter",       "TunoSpace",
                                                "PennonMicroblog", "ShortMessage", "NatterFriend",
                                                "Facebook",        "Twitter"};

// Whether `text` starts with a URL's scheme and its colon ("x-y.z+w:..."): what the system needs
// to hand a URL to the app at all; the rest is the app's to judge.
bool hasUrlScheme(const std::string& text) {
  // The first colon ends the scheme. A colon at 0 means an empty scheme, and rejecting it before
  // text[0] is read also keeps an empty text from reaching that read. So "a+b:x" passes, while
  // "http", ":x" and "1a:x" do not.
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  // Character 0 is already known to be a letter, so the loop begins at 1 and stops before the
  // colon; what follows the colon is not looked at.
  for (size_t i = 1; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The character was cast to unsigned char because std::isalnum is undefined for negative
    // values, which a byte of UTF-8 text can be where char is signed.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}
// Appended to the main help and set as the footer of the commands, so each help ends with the same
// account of the exit codes. Setting a footer replaces the one before it, so a command with text
// of its own has to add this string again.
constexpr char kExitCodesFooter[] =
    "Exit codes: 0 done; 1 failed (the reason is one line on the error output); 2 bad usage "
    "(no or an unknown command or option, a missing or bad value); 3 stopped by a signal (Ctrl-C, "
    "SIGTERM, or SIGHUP when the terminal closes: the work under way ends as the app's would, and "
    "one line on the error output says what was stopped and what was kept).";
// The whole program's help names what it reads from the environment too.
constexpr char kMainFooter[] =
    "Environment:\n"
    "  TIDORA_HOME        the app's home folder (default ~/.local/share/tidora)\n"
    "  TIDORA_DEVICE_DIR  the device folder, outside every app's home, holding the pasteboards\n"
    "                     the apps share (default ~/.local/share/tidora-device)\n"
    "  TIDORA_HOSTS       the host table: a property list of each host role's base URL\n"
    "  TIDORA_BUNDLE      the app's resources folder (default: resources beside the program,\n"
    "                     else those of the source tree it was built from)\n"
    "  TIDORA_LANG        the texts' language: en, zh-Hans, zh-Hant or ja (default: the\n"
    "                     locale's; any other is said once and English is used)\n"
    "  TIDORA_DEBUG       1 lets the libraries' diagnostic lines through to the error output\n"
    "\n";
// The launch's own help lists the events a script may hold.
constexpr char kLaunchFooter[] =
    "A script has one event a line (# starts a comment): tap tag N | tap text TEXT | tap at X Y | "
    "answer TITLE | open URL | resign | activate | background | foreground | fetch | push "
    "receive JSON | push open JSON | notification open | memory-warning | wait SECONDS (real "
    "time) | wait for tag N | wait for text TEXT (until a finger can reach it, at most 60 s) | "
    "advance AMOUNT (the clock: 90, 15m, 2h, 6d) | screenshot NAME | terminate. A first event "
    "language NAME (en, zh-Hans, zh-Hant, ja) runs the app in that language.\n"
    "Without a script the app runs until Ctrl-C or SIGTERM, which is its way to end: it then "
    "ends as the system ends an app, and the command exits 0.\n\n";

// Takes the text of a JSON object only, whose badge, if it names one, the icon can show.
CLI::Validator pushPayload() {
  // A CLI11 validator answers with an empty string for a good value and with the error text for a
  // bad one. The empty second argument is the validator's description, which CLI11 would otherwise
  // print in the help beside the option's type name.
  return CLI::Validator(
      [](std::string& json) -> std::string {
        // The variant holds either the payload or a string saying why the text was refused. The
        // payload is dropped here: only the verdict is used, and the option stores the text.
        auto payload = parsePushPayload(json);
        const auto* why = std::get_if<std::string>(&payload);
        return why ? *why : std::string();
      },
      "");
}

// A whole number from `low` to `high`, what is wrong with any other text said in words.
CLI::Validator wholeNumberIn(long low, long high) {
  // Both bounds are part of the range, and each number appears again in the error wording. The
  // bounds are captured by value because the validator runs during the parse, long after this
  // function has returned.
  return CLI::Validator(
      [low, high](std::string& text) {
        // numberFault's answer is handed on unchanged as the validator's own, so an empty one
        // accepts the text. The limits travel as doubles, which hold the small ranges used in this
        // parser (0 to 1, 0 to 100, 1 to 22) exactly.
        return platform::numberFault(
            text,
            {.whole = true, .low = static_cast<double>(low), .high = static_cast<double>(high)},
            fmt::format("a whole number from {} to {}", low, high));
      },
      "");
}

// A system version as a device reports it: numbers joined by dots ("7", "7.1.2").
CLI::Validator systemVersion() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // True while the current number has no digit yet. It starts true, so a leading dot is
        // refused, and it has to be false at the end, so a trailing dot is refused too.
        bool fieldEmpty = true;
        for (char c : text) {
          // A dot is taken only after a digit. With "7.1" the flag goes false, true, false and the
          // text passes; with "7..1" the second dot finds it true, is no digit either, and falls
          // to the last branch.
          if (c == '.' && !fieldEmpty) {
            fieldEmpty = true;
          } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            fieldEmpty = false;
          } else {
            // The flag is set before leaving the loop so that the test below sees the fault. For
            // "7a" it would still be false from the 7, and the text would be accepted.
            fieldEmpty = true;
            break;
          }
        }
        // An empty text never enters the loop and leaves the flag true, so it is refused either
        // way. The limit of 32 characters counts the dots as well as the digits.
        if (text.empty() || text.size() > 32 || fieldEmpty) {
          return fmt::format("{} is not a system version (numbers joined by dots, as 7.1.2)", text);
        }
        return "";
      },
      "");
}

// --account A on a command that logs in through a page: the account typed into it; an empty one
// is refused.
void addAccountOption(CLI::App* login, std::string& into) {
  // Shared by the login commands of lirra, tuno and pennon and by share and its compose page, so
  // they word and check the account alike. A validator runs only when its option is given: leaving
  // --account out is accepted and leaves `into` as it was.
  login->add_option("--account", into, "The account typed into the login page")
      ->type_name("A")
      ->check(CLI::Validator(
          [](std::string& account) -> std::string {
            return account.empty() ? "--account takes the account's name" : "";
          },
          ""));
}

// --fault NAME on a command against a played service: one of `faults`, their names (`nameOf`)
// listed as the option's value.
template <class Fault, class NameOf>
void addFaultOption(CLI::App* command, std::string& into, const std::vector<Fault>& faults,
                    NameOf nameOf, const std::string& description) {
  // Builds the two forms of the same list in one pass: `names` for the check and `listed` for the
  // help. Two faults named a and b give "a|b", the bar being put before each name but the first.
  std::string listed;
  std::vector<std::string> names;
  for (Fault fault : faults) {
    names.emplace_back(nameOf(fault));
    // names.back() is the name added on the line before, so nameOf is asked once for each fault
    // and the help cannot differ from what the check accepts.
    listed += (listed.empty() ? "" : "|") + names.back();
  }
  // IsMember keeps its own copy of the names, so the local vector may go when this function
  // returns. Its description is cleared because type_name already shows the list, which the help
  // would otherwise print twice.
  command->add_option("--fault", into, description)
      ->type_name(listed)
      ->check(CLI::IsMember(names).description(""));
}

// The parser with its options bound to `into`.
class Parser {
 public:
  // Only declares the options; nothing is written to `into` until app() is parsed. Each option
  // keeps a reference to its field, so `into` must not be moved or destroyed before then. The
  // order of the calls is the order in which the help lists the commands within a group.
  explicit Parser(Invocation& into)
      : app_("tidora: memory boost, storage clean and device information") {
    // With a name set, CLI11 does not take one from argv[0], so the usage line reads "tidora" from
    // whatever path the program was started.
    app_.name("tidora");
    app_.set_version_flag("--version", std::string("tidora ") + TIDORA_VERSION);
    // At most one command can be chosen, which lets several commands share one field of the
    // Invocation. None is let through on purpose: parseCommandLine then prints the help and a
    // message of its own in place of CLI11's.
    app_.require_subcommand(0, 1);
    app_.footer(std::string(kMainFooter) + kExitCodesFooter);

    add(Command::kStatus, "status", "Print the memory and disk figures of this machine");
    CLI::App* boost =
        add(Command::kBoost, "boost", "Boost memory: claim most of the free memory for a moment");
    // The option is kept in a variable because the two below name it in needs(): giving either
    // without --screen then ends the parse with an error, and no check is needed after it.
    CLI::Option* boostScreen = boost->add_flag(
        "--screen", into.boostScreen,
        "Boost through the memory-boost screen, tapped as a user does, printing each step");
    // boost, clean and launch all write their --screenshot folder to this one field. That works
    // because a single command is parsed, but a check on the field has to look at the command
    // first, as the one for launch in parseCommandLine does.
    boost
        ->add_option("--screenshot", into.screenshotDir,
                     "With --screen: save a PNG of each step into this folder (made if missing)")
        ->type_name("DIR")
        ->needs(boostScreen);
    // The check repeats the names in type_name, and the two have to be changed together.
    // IsMember's own description is emptied so that the help shows the values once.
    boost
        ->add_option("--module", into.boostModule,
                     "With --screen: show or hide the storage-clean module for this run, "
                     "whatever the remote switch says")
        ->type_name("shown|hidden")
        ->check(CLI::IsMember({"shown", "hidden"}).description(""))
        ->needs(boostScreen);
    CLI::App* clean =
        add(Command::kClean, "clean",
            "Clean storage: fill the free space of the home's volume for a few seconds");
    // A separate flag from boost's --screen, so the two options below have to name this one:
    // needs() refers to an option object, not to a name that both commands use.
    CLI::Option* cleanScreen = clean->add_flag(
        "--screen", into.cleanScreen,
        "Clean through the storage-clean screen, tapped as a user does, printing each step");
    clean
        ->add_option("--screenshot", into.screenshotDir,
                     "With --screen: save a PNG of each step into this folder (made if missing)")
        ->type_name("DIR")
        ->needs(cleanScreen);
    clean
        ->add_option("--module", into.cleanModule,
                     "With --screen: show or hide the storage-clean module for this run, "
                     "whatever the remote switch says")
        ->type_name("shown|hidden")
        ->check(CLI::IsMember({"shown", "hidden"}).description(""))
        ->needs(cleanScreen);
    add(Command::kHistory, "history", "Print the history of memory boosts and storage cleans");

    CLI::App* launch = add(Command::kLaunch, "launch",
                           "Launch the app headless, from the home screen or opened by its "
                           "shortcut's URL, a push or a local notification, printing what it does");
    // Held in a variable, like the two options after it, for the exclusions set further down. The
    // check here asks only for a scheme, so any address with one is accepted, and a URL other than
    // the quick boost's is not an error.
    CLI::Option* url =
        launch
            ->add_option("--url", into.url,
                         std::string("The URL that opens the app: ") + AppDelegate::kBoostNowURL +
                             " runs the quick boost; any other launches the app as from the "
                             "home screen, and only sets the status bar's style")
            ->type_name("URL")
            ->check(CLI::Validator(
                [](std::string& url) -> std::string {
                  return hasUrlScheme(url) ? "" : fmt::format("{} is not a URL", url);
                },
                ""));
    // The message is judged while the command line is read, by the same validator as push
    // --payload, so a bad one is a usage error before any app is launched.
    CLI::Option* push =
        launch
            ->add_option("--push", into.launchPush, "Launch as the user opening this push message")
            ->type_name("JSON")
            ->check(pushPayload());
    CLI::Option* local =
        launch
            ->add_option("--local", into.launchLocal,
                         "Launch as the user opening a local notification of this type (its user "
                         "info's \"type\")")
            ->type_name("TYPE")
            ->check(CLI::Validator(
                [](std::string& type) -> std::string {
                  return type.empty() ? "--local takes the notification's type" : "";
                },
                ""));
    launch->footer(std::string(kLaunchFooter) + kExitCodesFooter);
    // The app is opened in one way at a time. CLI11 records an exclusion on both options, so these
    // three calls cover all three pairs of --url, --push and --local in either order on the
    // command line.
    url->excludes(push)->excludes(local);
    push->excludes(local);
    launch
        ->add_option("--script", into.scriptPath,
                     "Play the events of this file, one a line (see below), then end the app as "
                     "the system would (without a script the app runs until Ctrl-C or SIGTERM, "
                     "or, opened by the quick-boost URL, until its quick boost is over)")
        ->type_name("FILE");
    // What this option depends on is one of two things, --script or one particular value of --url,
    // which needs() cannot express. parseCommandLine tests it once both values are known.
    launch
        ->add_option("--screenshot", into.screenshotDir,
                     "With --script or the quick-boost --url: save the PNGs of the steps into this "
                     "folder (made if missing)")
        ->type_name("DIR");

    CLI::App* screenshot =
        add(Command::kScreenshot, "screenshot",
            "Draw a sample screen, or every widget's gallery page, to PNG files");
    // Neither --out nor --gallery is marked required, since one of the two is enough. The
    // exclusion below refuses both together, and parseCommandLine refuses the case where both are
    // missing.
    auto* out =
        screenshot->add_option("--out", into.outPath, "The PNG file to write")->type_name("FILE");
    auto* gallery = screenshot->add_option(
        "--gallery", into.galleryDir,
        "Draw every widget's gallery page into this folder instead (one PNG per state)");
    gallery->type_name("DIR");
    gallery->excludes(out);
    // Bound to the parser's own text and not to the Invocation: the check compares the words "480"
    // and "568", and parseCommandLine turns the accepted text into screenHeight. Excluding
    // --gallery leaves --out as its one use.
    screenshot
        ->add_option("--size", size_,
                     "Screen height in points for --out: 480 or 568 "
                     "(default: the device profile's)")
        ->check(CLI::Validator(
            [](std::string& size) -> std::string {
              if (size == "480" || size == "568") return "";
              return fmt::format("{} is not a screen size; the sizes are 480 and 568", size);
            },
            ""))
        ->type_name("480|568")
        ->excludes(gallery);

    add(Command::kStats, "stats", "Print the statistics records waiting for their upload",
        kSubsystemGroup);
    CLI::App* apps = add(Command::kApps, "apps",
                         "Print the app lists: the URL-scheme library, the running, installed and "
                         "saved apps, the phone app list and the blacklist",
                         kSubsystemGroup);
    apps->add_flag("--update", into.update,
                   "First download a newer library, blacklist and the app records from the "
                   "maker's service");
    // ads is a command in its own right as well as the parent of others. One command line can hold
    // options of the parent and of the subcommand ("ads --screenshot A page --screenshot B"), so
    // the subcommands' options have fields of their own.
    CLI::App* ads = add(Command::kAds, "ads",
                        "Fetch the ad configuration, print the ad decision and show the ad strip",
                        kSubsystemGroup);
    ads->add_option("--screenshot", into.adsScreenshot,
                    "Draw the strip slid in over a sample main screen to this PNG file")
        ->type_name("FILE");
    ads->add_flag("--tap", into.adsTap,
                  "Tap the ad's link: an own ad's click is recorded and its address opened; a "
                  "banner's click pings are printed and its in-app browser shows the address, "
                  "is drawn to FILE's stem + \"-browser.png\" and is closed with Done");
    ads->add_flag("--close", into.adsClose,
                  "Tap the ad's close button: an own ad joins the close list");
    // Zero is allowed because ads without a subcommand runs by itself. The upper limit of one
    // means that at most one of the subcommands below is found parsed.
    ads->require_subcommand(0, 1);
    // The subcommands of ads hang on `ads` and not on app_, so they cannot go through add(). Each
    // therefore sets its footer here and is entered in commands_ by hand at the end of the ads
    // section; one left out there would be taken for plain ads.
    CLI::App* signal = ads->add_subcommand(
        "signal", "Print the readings of the ads library's signals and the request signal");
    signal->footer(kExitCodesFooter);
    signal
        ->add_option("--click", into.adsSignalClick,
                     "Print the click signal enciphered with this key (an ad click's \"ai\") "
                     "instead of the request signal")
        ->type_name("KEY")
        ->check(CLI::Validator(
            [](const std::string& key) {
              return key.empty() ? std::string("the click key is empty") : std::string();
            },
            "", ""));
    signal->add_flag("--decode", into.adsSignalDecode,
                     "Decode the signal as the ad server reads it: one line per field");
    CLI::App* params = ads->add_subcommand(
        "params", "Print the parameters a default ad request hands the ad server, as JSON");
    params->footer(kExitCodesFooter);
    params
        ->add_option("--slot", into.adsParamsSlot,
                     "Add the keys a plain banner of this ad unit adds, as its slot hands them on")
        ->type_name("ID");
    CLI::App* fetchAd = ads->add_subcommand(
        "fetch",
        "Fetch an ad response as a slot does: print each steering header applied, then the ad "
        "(with its activation overlay before it), or the error's code and text");
    fetchAd->footer(kExitCodesFooter);
    // Stricter than the check of launch --url: the text has to parse as a URL and also to begin
    // with a scheme. It captures nothing, so the same lambda serves fetch, its overlay, click and
    // page, each validator holding its own copy.
    const auto adsUrl = [](std::string& url) -> std::string {
      return platform::Url::parse(url) && hasUrlScheme(url) ? ""
                                                            : fmt::format("{} is not a URL", url);
    };
    // A name without dashes makes a positional argument in CLI11. Being required, its absence is a
    // parse error that parseCommandLine reports against "tidora ads fetch".
    fetchAd->add_option("URL", into.adsFetchUrl, "The ad response's URL")
        ->required()
        ->check(CLI::Validator(adsUrl, ""));
    fetchAd
        ->add_option("--overlay", into.adsFetchOverlay,
                     "Fetch this activation overlay beside the ad")
        ->type_name("URL")
        ->check(CLI::Validator(adsUrl, ""));
    CLI::App* click = ads->add_subcommand(
        "click", "Click an ad's URL as a slot does: print the URL pinged and how the ping ended");
    click->footer(kExitCodesFooter);
    click
        ->add_option("URL", into.adsClickURL,
                     "The clicked URL (the ad server's click URLs carry \"ai\")")
        ->required()
        ->check(CLI::Validator(adsUrl, ""));
    CLI::App* page = ads->add_subcommand(
        "page",
        "Show an ad's page as a slot does: print each navigation it asks for, each rich-media "
        "script served to it, and whether a tap counts as a person's");
    page->footer(kExitCodesFooter);
    page->add_option("URL", into.adsPageUrl, "The ad response's URL")
        ->required()
        ->check(CLI::Validator(adsUrl, ""));
    // The option gathers a list, and a CLI11 list option would by default go on taking the words
    // after it. With allow_extra_args(false) each --tap takes one value, so in "--tap 10,20 URL"
    // the URL is left for the positional argument.
    page->add_option("--tap", into.adsPageTaps,
                     "Tap the window at this point (points from the top left); may be repeated")
        ->type_name("X,Y")
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](const std::string& text) {
              // Only whether the text parses matters here, the point itself being dropped.
              // parseTapPoint holds the ranges, and the wording below repeats them for the user,
              // so a change of the screen's limits has to reach both.
              return parseTapPoint(text)
                         ? std::string()
                         : platform::refusedNumber(text,
                                                   "a point X,Y of the screen (X from 0 to 320, "
                                                   "Y from 0 to 568)");
            },
            "", ""));
    // --copy and --report are answers to the dialog this flag brings up, so both need it. They
    // also exclude each other, as the dialog is answered once.
    CLI::Option* zigzag = page->add_flag(
        "--zigzag", into.adsPageZigzag,
        "Draw the zig-zag over the ad and answer its creative-information dialog (\"OK\")");
    // Beyond the dialog, this flag decides what deviceUseOf returns for ads page: kWrite with it,
    // kNone without.
    CLI::Option* copy = page->add_flag("--copy", into.adsPageCopy,
                                       "Answer the dialog \"Copy\" and print the pasteboard")
                            ->needs(zigzag);
    page->add_flag("--report", into.adsPageReport,
                   "Answer the dialog \"Report\" and wait for the report's answer")
        ->needs(zigzag)
        ->excludes(copy);
    page->add_option("--screenshot", into.adsPageScreenshot,
                     "Draw the window (with the dialog, after --zigzag) to this PNG file")
        ->type_name("FILE");
    CLI::App* script = ads->add_subcommand(
        "script",
        "Have the ad server's core script build the ad URL of stand-in slots as slots ask for "
        "it: print each answer, then the kit constants and where they went");
    script->footer(kExitCodesFooter);
    // At least one slot is needed. One value is taken for each --slot, as with the taps of ads
    // page, so two slots are written "--slot a --slot b".
    script
        ->add_option("--slot", into.adsScriptSlots,
                     "A slot's name (its ad unit id), with a default request; may be repeated")
        ->type_name("ID")
        ->required()
        ->allow_extra_args(false);
    CLI::App* show = ads->add_subcommand(
        "show",
        "Show a plain banner of an ad unit on a sample main screen: print each state of its "
        "slot, the ad URL, each impression ping and the delegate's answer, and for a mediated "
        "answer each network asked with its exit code and duration (or, with the flags below, "
        "an interstitial, a splash over the window, a swipeable banner or a search banner)");
    show->footer(kExitCodesFooter);
    // Not marked required, because five of the flags below bring a default name. parseCommandLine
    // fills that in after the parse, or reports the missing slot when none of them was given.
    show->add_option("--slot", into.adsShowSlot,
                     "The ad unit id (needed but for --interstitial and --splash, whose default "
                     "is \"interstitial\", --expand, whose default is \"expand\", and --swipe, "
                     "whose default is \"swipe\")")
        ->type_name("ID");
    // Both ends are allowed, so 0 is a valid count. It may be combined with --tap or --expand, but
    // with none of the other ways of showing an ad below.
    CLI::Option* showReloads =
        show->add_option("--reloads", into.adsShowReloads,
                         "Move the clock to this many reload ticks, each ad shown as the first")
            ->type_name("N")
            ->check(wholeNumberIn(0, 100));
    show->add_option(
            "--screenshot", into.adsShowScreenshotDir,
            "Draw the window after each ad to ads-show-<n>.png in this folder (made if missing), "
            "and each screen a tap or an interstitial shows to ads-show-<step>.png (browser, "
            "webapp, expanded, expanded-behind, collapsed, interstitial, interstitial-closed); "
            "a splash to <ID>-splash-<step>.png (covered, interstitial, restored) and a "
            "swipeable banner to <ID>-swipe-<step>.png (before, after, deactivated)")
        ->type_name("DIR");
    CLI::Option* showTap = show->add_flag(
        "--tap", into.adsShowTap,
        "Then tap the ad's link as a person would: print its click pings and what opened (the "
        "in-app browser's address, a web app, the mail composer, the address the app left for), "
        "and close it");
    CLI::Option* showExpand = show->add_flag(
        "--expand", into.adsShowExpand,
        "Then tap the link of a rich-media banner that expands: print \"Expanded\", close it "
        "with its close button and print \"Collapsed\"; a link that opens something else is "
        "told, closed and fails (exit 1)");
    // Each way of showing an ad excludes the options declared before it that it cannot go with. As
    // CLI11 records an exclusion on both sides, the earlier options need no matching call.
    CLI::Option* showInterstitial =
        show->add_flag("--interstitial", into.adsShowInterstitial,
                       "Show an interstitial of the slot instead of a banner: ready, presented, "
                       "closed by its page's close button, then a second presentation refused "
                       "(code 6)")
            ->excludes(showTap)
            ->excludes(showExpand)
            ->excludes(showReloads);
    // An empty path is refused here because parseCommandLine reads an empty adsShowSplashImage as
    // the option not having been given, and would then ask for --slot.
    CLI::Option* showSplash =
        show->add_option("--splash", into.adsShowSplashImage,
                         "Show the slot's interstitial as a splash instead of a banner: the "
                         "window covered with this PNG image and the time-out printed, each step "
                         "of the interstitial (the ad closed by its page's close button), or the "
                         "time-out (code 5, exit 1), then the window checked to be as before")
            ->type_name("IMAGE")
            ->check(CLI::Validator(
                [](const std::string& path) {
                  return path.empty() ? std::string("an image file is needed") : std::string();
                },
                ""))
            ->excludes(showTap)
            ->excludes(showExpand)
            ->excludes(showReloads)
            ->excludes(showInterstitial);
    // The flag's pointer is not kept, so the search option further down has to exclude it by name.
    show->add_flag("--swipe", into.adsShowSwipe,
                   "Show a swipeable banner: tap the link of its activation overlay (then its "
                   "link back, where it has one), print what it sent, the swipe delegate's event "
                   "(or that the tap made none) and the overlay's frame before and after, or "
                   "that the ad shows no overlay")
        ->excludes(showTap)
        ->excludes(showExpand)
        ->excludes(showReloads)
        ->excludes(showInterstitial)
        ->excludes(showSplash);
    CLI::Option* showSearch =
        show->add_option("--search", into.adsShowSearch,
                         "Show a search banner instead of a plain one, loading the search "
                         "request for this query: print the style's keys (the request's "
                         "additional parameters) before the banner's lines (the slot's default "
                         "is \"search\")")
            ->type_name("QUERY")
            ->excludes(showTap)
            ->excludes(showExpand)
            ->excludes(showInterstitial)
            ->excludes(showSplash)
            ->excludes(showReloads);
    // Takes one value for each use, so that a list of colours is given by repeating the option. It
    // has no meaning without a search banner, which needs() enforces.
    show->add_option("--color", into.adsShowColors,
                     "With --search: a colour of the search banner's style, NAME one of "
                     "background, gradientfrom, gradientto, header, description, anchor, border; "
                     "may be repeated")
        ->type_name("NAME=#rrggbb")
        ->allow_extra_args(false)
        ->needs(showSearch)
        ->check(CLI::Validator(
            [](const std::string& text) {
              // parseAdsSearchColor fills `why` when it refuses the text. The condition is
              // evaluated before either result, so `why` already holds the reason when it is
              // returned.
              std::string why;
              return parseAdsSearchColor(text, &why) ? std::string() : why;
            },
            ""));
    // The name is looked up among the options of ads show, so this has to come after --swipe is
    // added; CLI11 throws for a name it does not find.
    showSearch->excludes("--swipe");
    // This completes the exclusions among seven options: --tap, --expand, --reloads,
    // --interstitial, --splash, --swipe and --search. Of their 21 pairs 19 are refused (1 here,
    // then 3, 4, 5 and 6 for the last four options), leaving --reloads with --tap and --reloads
    // with --expand.
    showTap->excludes(showExpand);
    // The subcommands are found before their parent: both count as parsed.
    commands_.insert(commands_.begin(), {Command::kAdsShow, show});
    commands_.insert(commands_.begin(), {Command::kAdsScript, script});
    commands_.insert(commands_.begin(), {Command::kAdsPage, page});
    commands_.insert(commands_.begin(), {Command::kAdsSignal, signal});
    commands_.insert(commands_.begin(), {Command::kAdsParams, params});
    commands_.insert(commands_.begin(), {Command::kAdsFetch, fetchAd});
    commands_.insert(commands_.begin(), {Command::kAdsClick, click});
    add(Command::kHits, "hits",
        "Print the analytics hits waiting to be sent, with the body each request would post",
        kSubsystemGroup);
    add(Command::kFetch, "fetch",
        "Play the background fetch on this machine's memory: the low-memory reminder and the "
        "icon badge, with each condition weighed",
        kSubsystemGroup);
    addPush(into.push);
    CLI::App* update = add(Command::kUpdate, "update",
                           "Run the hot update, the remote configuration, the live message and the "
                           "new-version check once against the configured hosts",
                           kSubsystemGroup);
    update
        ->add_option("--screenshot", into.updateScreenshot,
                     "Draw the screen with the live message's alert to this PNG file")
        ->type_name("FILE");

    addNatter(into.natter);
    addLirra(into.lirra);
    addTuno(into.tuno);
    addPennon(into.pennon);
    addShare(into.shareRun, into.share);
    add(Command::kAnalytics, "analytics",
        "Run the statistics through a session against an in-process collector, printing each "
        "upload body it takes, decoded",
        kSubsystemGroup);
    // Unlike the commands made by add(), this group is not entered in commands_, since it does
    // nothing by itself. A bare "wendle" therefore leaves chosen() empty, and parseCommandLine
    // recognises it through the wendle() accessor.
    wendle_ = app_.add_subcommand(
        "wendle", "Check the session-analytics SDK (wendle status, wendle sessions)");
    wendle_->group(kSubsystemGroup);
    wendle_->footer(kExitCodesFooter);
    // Zero is let through so that a bare "wendle" does not fail inside CLI11; parseCommandLine
    // then prints the group's help and names the commands to choose from. lirra, tuno and pennon
    // do the same.
    wendle_->require_subcommand(0, 1);
    commands_.emplace_back(Command::kWendleStatus,
                           wendle_->add_subcommand("status",
                                                   "Print the SDK's settings, files folder, device "
                                                   "facts, identifiers (the pasteboard's too) and "
                                                   "network status"));
    commands_.emplace_back(Command::kWendleSessions,
                           wendle_->add_subcommand("sessions",
                                                   "Print the current session, the saved "
                                                   "sessions and the uploads waiting, decoded"));
  }

  // `natter`: the message and the device.
  void addNatter(NatterArguments& into) {
    // add() has already put the exit codes in the footer, and the call below replaces that text,
    // which is why it ends with kExitCodesFooter again.
    CLI::App* natter = add(Command::kNatter, "natter",
                           "Share to the chat app, played in process, as the share operation "
                           "does, printing the registration, the status, the message as the chat "
                           "app read it and its answer",
                           kSubsystemGroup);
    natter->footer(
        "The pasteboards the app and the chat app share are in the device folder: "
        "TIDORA_DEVICE_DIR, default ~/.local/share/tidora-device.\n\n" +
        std::string(kExitCodesFooter));
    // The range check admits the two values 0 and 1, matching the type name shown in the help;
    // other whole numbers are refused as the command line is read.
    natter->add_option("--scene", into.scene, "0 sends to a chat, 1 to the timeline feed")
        ->type_name("0|1")
        ->check(wholeNumberIn(0, 1));
    // A file that cannot be read is the run's failure, said when it is read, as for every
    // command's input file: no check here makes it a usage error.
    auto* image = natter
                      ->add_option("--image", into.imagePath,
                                   "Send this picture (its bytes, and it as the thumbnail)")
                      ->type_name("FILE");
    // A message carries either a picture or a link. The exclusion needs `image`, so the picture's
    // option has to be declared first.
    natter
        ->add_option("--link", into.link,
                     "Send an app-extend message with this link (without --image; needed for a "
                     "chat, the timeline feed defaults to the maker's site)")
        ->type_name("URL")
        ->excludes(image);
    natter->add_option("--title", into.title, "The message's title")->type_name("T");
    natter->add_option("--text", into.text, "The message's description")->type_name("T");
    natter
        ->add_option("--clipboard", into.clipboard,
                     "Copy this text to the general pasteboard first, as a user would")
        ->type_name("TEXT");
    // The check covers the form of the version alone: "7", "7.1" and "10.3.3" pass, and no range
    // is applied to the numbers.
    natter
        ->add_option("--system-version", into.systemVersion,
                     "The device's system version for the run (7 and later send on the general "
                     "pasteboard; default: the device profile's)")
        ->type_name("V")
        ->check(systemVersion());
    natter->add_flag("--not-installed", into.notInstalled, "Play a device without the chat app");
  }

  // `lirra`: the Microblog client's login, post and logout, and the newer client's sign-on,
  // each a command of the group.
  void addLirra(LirraArguments& into) {
    // The five subcommands share the fields of one LirraArguments: login and compose both write
    // screenshotDir, post and compose both write text and imagePath, post and sso both write
    // fault. The limit of one subcommand below keeps two of them from filling the same field in
    // one run.
    lirra_ = app_.add_subcommand("lirra",
                                 "Log in to the Lirra Microblog, post and log out as the share "
                                 "framework does, compose in its dialog, and sign in with the "
                                 "newer client, against the social peer TIDORA_HOSTS names, or "
                                 "else the service played in process (lirra login, lirra post, "
                                 "lirra logout, lirra compose, lirra sso)");
    lirra_->group(kSubsystemGroup);
    lirra_->footer(kExitCodesFooter);
    lirra_->require_subcommand(0, 1);
    CLI::App* login = lirra_->add_subcommand(
        "login",
        "Log in through the service's login page in a web view, the account typed and a "
        "button tapped as a user does, printing each report and the login stored");
    login->footer(kExitCodesFooter);
    // Bound to the lirra arguments; tuno, pennon and share each pass a field of their own
    // structure, so the accounts do not mix.
    addAccountOption(login, into.account);
    login->add_flag("--refuse", into.refuse, "Tap \"Refuse\" instead of \"Allow\"");
    login
        ->add_option("--screenshot", into.screenshotDir,
                     "Save PNGs of the login page (upright and upside down) into this folder "
                     "(made if missing)")
        ->type_name("DIR");
    commands_.emplace_back(Command::kLirraLogin, login);

    CLI::App* post = lirra_->add_subcommand(
        "post",
        "Post a status with the stored login, tested first as the share page does, printing "
        "each report and what the service received");
    post->footer(kExitCodesFooter);
    post->add_option("TEXT", into.text, "The status's text")->required();
    post->add_option("--image", into.imagePath, "Post this picture (PNG or JPEG) with the text")
        ->type_name("FILE");
    // The names and the check both come from lirraFaults(), so a fault added there appears in the
    // help's value list and is accepted without a change here. The description is plain text and
    // has to be kept in step by hand.
    addFaultOption(post, into.fault, platform::lirraFaults(), platform::lirraFaultName,
                   "The service answers the post as a broken one would: with an empty body, "
                   "bytes that are not UTF-8, text that is not JSON, a JSON array, an "
                   "\"error_code\" reply, a reply without \"uid\" (a token reply's fault), "
                   "or HTTP 500");
    commands_.emplace_back(Command::kLirraPost, post);

    CLI::App* sso = lirra_->add_subcommand(
        "sso",
        "Sign in with the newer client through the Lirra Microblog client app, played in "
        "process, and make one API call with the token, printing each message the app, the "
        "client and the call hear");
    sso->footer(kExitCodesFooter);
    // No value is written when the option is left out, so the field then keeps what LirraArguments
    // starts with. The type name and the check hold the same six words and have to change
    // together.
    sso->add_option("--answer", into.answer,
                    "How the client app answers: a token, a token without \"prompt_in\", the "
                    "user's cancel, invalid parameters, a refusal's \"error_code\", or nothing "
                    "(the user comes back to the app on their own; default: token)")
        ->type_name("token|no-prompt|cancel|invalid|error|none")
        ->check(CLI::IsMember({"token", "no-prompt", "cancel", "invalid", "error", "none"})
                    .description(""));
    // Writes the same field as lirra post --fault but accepts a single word of its own, which is
    // checked here and not against lirraFaults().
    sso->add_option("--fault", into.fault,
                    "The service answers the API call with a token error, as for an expired "
                    "token")
        ->type_name("token")
        ->check(CLI::IsMember({"token"}).description(""));
    commands_.emplace_back(Command::kLirraSso, sso);

    CLI::App* compose = lirra_->add_subcommand(
        "compose",
        "Show the compose dialog over a window with the stored login, draw it, and tap send as "
        "a user does, printing what it shows, each report and what the service received");
    compose->footer(kExitCodesFooter);
    compose->add_option("--text", into.text, "The status's text in the dialog")->type_name("T");
    compose->add_option("--image", into.imagePath, "Show this picture (PNG or JPEG) with the text")
        ->type_name("FILE");
    compose->add_flag("--landscape", into.landscape, "Turn the device to landscape first");
    compose->add_flag("--keyboard", into.keyboard,
                      "Tap into the text so the keyboard comes up before drawing");
    compose->add_flag("--send", into.send,
                      "Tap send after drawing (a send needs the login tidora lirra login stores)");
    // Required here, while the other --screenshot options of this parser may be left out: a
    // compose run without a folder is refused in the parse.
    compose
        ->add_option("--screenshot", into.screenshotDir,
                     "Save the dialog's PNG (and an alert's) into this folder (made if missing)")
        ->type_name("DIR")
        ->required();
    commands_.emplace_back(Command::kLirraCompose, compose);

    CLI::App* logout =
        lirra_->add_subcommand("logout", "Remove the stored login, as unbinding the account does");
    logout->footer(kExitCodesFooter);
    commands_.emplace_back(Command::kLirraLogout, logout);
  }

  // `tuno`: the Tuno client's login and post, each a command of the group.
  void addTuno(TunoArguments& into) {
    // Built like lirra: the group is kept in tuno_ and not entered in commands_, its two
    // subcommands are entered as they are made, and both write to one TunoArguments.
    tuno_ = app_.add_subcommand("tuno",
                                "Log in to the Tuno open platform and share to the Tuno Zone as "
                                "the share framework does, against the social peer TIDORA_HOSTS "
                                "names, or else the platform played in process (tuno login, tuno "
                                "post)");
    tuno_->group(kSubsystemGroup);
    tuno_->footer(kExitCodesFooter);
    tuno_->require_subcommand(0, 1);
    CLI::App* login = tuno_->add_subcommand(
        "login",
        "Log in through the client's login dialog, the account typed and a button tapped as a "
        "user does, printing each message the client sends and the login kept");
    login->footer(kExitCodesFooter);
    addAccountOption(login, into.account);
    login->add_flag("--cancel", into.cancel, "Tap \"Cancel\" instead of \"Authorize\"");
    login
        ->add_option("--screenshot", into.screenshotDir,
                     "Save PNGs of the login dialog (upright, in landscape, and in landscape with "
                     "the keyboard up) into this folder (made if missing)")
        ->type_name("DIR");
    commands_.emplace_back(Command::kTunoLogin, login);

    CLI::App* post = tuno_->add_subcommand(
        "post",
        "Share a text with the stored login, restored as the share page does, printing the "
        "answer the client hands on and what the platform received");
    post->footer(kExitCodesFooter);
    post->add_option("TEXT", into.text, "The share's comment")->required();
    // The fault names come from tunoFaults(), which is also the service that parseCommandLine asks
    // for share compose with the tuno channel.
    addFaultOption(post, into.fault, platform::tunoFaults(), platform::tunoFaultName,
                   "The platform answers the share in one of the shapes a failing one "
                   "answers in: an \"err\" object, a refused token (\"error_code\" -9035), "
                   "another \"error_code\", \"error_msg\", \"error_reason\", true, false, "
                   "an array, an empty object, a GB 18030 body, bytes of no encoding, an "
                   "empty body, or HTTP 500");
    commands_.emplace_back(Command::kTunoPost, post);
  }

  // `share`: the result share and the milestone card against every service played in process,
  // and beside it the share compose page, a command of its own.
  void addShare(ShareRunArguments& run, ShareArguments& into) {
    // share runs by itself and also has a subcommand, so there are two structures: `run` for the
    // options of share and `into` for those of share compose. Both may be filled by one command
    // line, as options written before "compose" belong to share.
    share_ = app_.add_subcommand(
        "share",
        "Share from the memory-boost screen's result as a user does, against the social peer "
        "TIDORA_HOSTS names or the services played in process: the picker's channels one "
        "after the other (or the milestone card's buttons), the pages logged in and sent, a "
        "line \"NAME: status N\" per share with what the service got or the address opened; or "
        "open the share compose page alone (share compose)");
    share_->group(kSubsystemGroup);
    share_->footer(kExitCodesFooter);
    share_->require_subcommand(0, 1);
    std::string names;
    // Joins the names for the help with a bar before each but the first, giving
    // "LirraMicroblog|Natter|..." up to Twitter. The check below is built from the same array, so
    // the help and the accepted values agree.
    for (const char* name : kShareOperationNames)
      names += (names.empty() ? "" : "|") + std::string(name);
    share_
        ->add_option("--to", run.to,
                     "Pick only this channel, by its share operation's name (the picker or the "
                     "card of the interface language must offer it)")
        ->type_name(names)
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(kShareOperationNames),
                                                       std::end(kShareOperationNames)))
                    .description(""));
    // Kept in a variable so that --offline can exclude it. The check takes both ends of the range,
    // so 1 and 22 are valid types and 0 and 23 are refused.
    CLI::Option* milestone =
        share_
            ->add_option("--milestone", run.milestone,
                         "Show the milestone card of this type (1 to 22: 1 the first clean, 2 "
                         "the first boost, ...) and press its channel buttons instead")
            ->type_name("TYPE")
            ->check(wholeNumberIn(1, 22));
    share_
        ->add_flag("--offline", run.offline,
                   "Play a device without network: the shares that need one end with status 3")
        ->excludes(milestone);
    addAccountOption(share_, run.account);
    share_
        ->add_option("--screenshot", run.screenshotDir,
                     "Save a PNG of the picker, each page and the card into this folder (made "
                     "if missing)")
        ->type_name("DIR");
    CLI::App* compose = share_->add_subcommand(
        "compose",
        "Open the share compose page, log in on it when no account is stored, press send and "
        "print each toast, report and request, then the status the page delivered");
    compose->footer(kExitCodesFooter);
    compose->add_option("--channel", into.channel, "The network (default: lirra)")
        ->check(CLI::IsMember({"lirra", "pennon", "tuno"}).description(""))
        ->type_name("lirra|pennon|tuno");
    compose->add_option("--text", into.text, "The share's text")->required()->type_name("T");
    compose->add_option("--image", into.imagePath, "A PNG or JPEG picture to share")
        ->type_name("FILE");
    // The same option name as on share above, but bound to the compose page's own structure: an
    // account given before the word "compose" goes to `run` and does not reach this one.
    addAccountOption(compose, into.account);
    compose
        ->add_option("--screenshot", into.screenshotDir,
                     "Save a PNG of each step into this folder (made if missing)")
        ->type_name("DIR");
    // There is no check here because the valid names depend on --channel, which may come later on
    // the command line. parseCommandLine tests the name against the chosen network once the parse
    // is over.
    compose
        ->add_option("--fault", into.fault,
                     "The service answers the post with this fault of the network's played "
                     "service (as lirra, pennon and tuno post name them)")
        ->type_name("NAME");
    commands_.emplace_back(Command::kShareCompose, compose);
    // After compose: a parsed compose leaves its parent parsed too.
    commands_.emplace_back(Command::kShare, share_);
  }

  // `pennon`: the Pennon Microblog client's login and picture post, each a command of the group.
  void addPennon(PennonArguments& into) {
    // Also a group outside commands_, with both subcommands entered as they are made. Its post
    // differs from those of lirra and tuno in requiring --image.
    pennon_ = app_.add_subcommand(
        "pennon",
        "Log in to Pennon Microblog and post a picture as the share framework does, against the "
        "social peer TIDORA_HOSTS names, or else the platform played in process (pennon login, "
        "pennon post)");
    pennon_->group(kSubsystemGroup);
    pennon_->footer(kExitCodesFooter);
    pennon_->require_subcommand(0, 1);
    CLI::App* login = pennon_->add_subcommand(
        "login",
        "Log in through the platform's page in a web view read as the account screen reads it, "
        "the account typed and a button tapped as a user does, printing the messages, the "
        "reports and the login kept");
    login->footer(kExitCodesFooter);
    addAccountOption(login, into.account);
    login->add_flag("--refuse", into.refuse, "Tap \"Refuse\" instead of \"Allow\"");
    login
        ->add_option("--screenshot", into.screenshotDir,
                     "Save PNGs of the login page and of each message box shown into this folder "
                     "(made if missing)")
        ->type_name("DIR");
    commands_.emplace_back(Command::kPennonLogin, login);

    CLI::App* post = pennon_->add_subcommand(
        "post",
        "Post a text with a picture with the stored login, restored as the share page does, "
        "printing the messages, the report and what the platform received");
    post->footer(kExitCodesFooter);
    post->add_option("TEXT", into.text, "The post's text")->required();
    post->add_option("--image", into.imagePath, "The picture file posted with the text")
        ->type_name("FILE")
        ->required();
    addFaultOption(post, into.fault, platform::pennonFaults(), platform::pennonFaultName,
                   "The platform answers the post in one of the shapes a failing one answers "
                   "in: HTTP 500, an envelope whose \"ret\" is not 0, a lost token (\"errcode\" "
                   "36, 37, 38 or 40), or a body that is not JSON");
    commands_.emplace_back(Command::kPennonPost, post);
  }

  // `push`: the token and the message, each checked as it is read.
  void addPush(PushArguments& into) {
    // Goes through add(), so unlike the groups above push is a command in commands_ and a bare
    // "push" is a chosen command. That it needs a token or a payload is checked in
    // parseCommandLine.
    push_ = add(Command::kPush, "push",
                "Register a push token with the push host, or play a push message through the "
                "app, with the alert, the address opened and the registration sent",
                kSubsystemGroup);
    push_
        ->add_option("--token", into.token,
                     "The device token the system hands the app, as hex (two digits a byte)")
        ->type_name("HEX")
        ->check(CLI::Validator(
            [](std::string& hex) -> std::string {
              // An empty decoding is refused along with a failed one. parseCommandLine takes an
              // empty token to mean that --token was not given, so letting one through here would
              // produce a misleading message there.
              const auto bytes = platform::hexDecode(hex);
              if (bytes && !bytes->empty()) return "";
              return fmt::format("{} is not a push token: hex digits, two a byte", hex);
            },
            ""));
    auto* payload = push_
                        ->add_option("--payload", into.payload,
                                     "The push message, a JSON object (its badge a whole number "
                                     "from 0 to 2147483647)")
                        ->type_name("JSON")
                        ->check(pushPayload());
    auto* state = push_
                      ->add_option("--state", into.state,
                                   "How the message reaches the app: active (on screen), "
                                   "background (opened from outside) or launch (it starts the "
                                   "app)")
                      ->type_name("active|background|launch")
                      ->check(CLI::IsMember({"active", "background", "launch"}).description(""));
    // needs() works in one direction, so two calls are required to tie the pair. With both in
    // place, --payload without --state and --state without --payload each end the parse with an
    // error.
    payload->needs(state);
    state->needs(payload);
    // Needing --state brings --payload with it through the pair above. That the state also has to
    // be "active" depends on a value and not on an option being present, so parseCommandLine
    // checks it.
    push_
        ->add_option("--answer", into.answer,
                     "The button to tap on the alert of an active message: cancel or detail")
        ->type_name("cancel|detail")
        ->check(CLI::IsMember({"cancel", "detail"}).description(""))
        ->needs(state);
    push_
        ->add_option("--screenshot", into.screenshot,
                     "Draw the window, with the message's alert while it is up, to this PNG file")
        ->type_name("FILE")
        ->needs(payload);
  }

  // Not const, because parsing changes the app. The caller parses through this reference first;
  // chosen(), size() and the group accessors have an answer only after that.
  CLI::App& app() { return app_; }
  // The group of the SDK checks, which names no command of its own.
  const CLI::App* wendle() const { return wendle_; }
  // These three serve the same purpose as wendle(): telling that a group was named without one of
  // its commands, and printing that group's help.
  const CLI::App* lirra() const { return lirra_; }
  const CLI::App* tuno() const { return tuno_; }
  const CLI::App* pennon() const { return pennon_; }
  // The text of screenshot --size, empty when the option was not given and otherwise "480" or
  // "568".
  const std::string& size() const { return size_; }

  // The command the parse chose; nullopt for none.
  std::optional<Command> chosen() const {
    // The first parsed entry wins, so the order of the list matters. "ads show" marks both show
    // and ads as parsed; kAdsShow is returned because the ads subcommands were inserted at the
    // front, ahead of kAds. Likewise kShareCompose stands before kShare. Appending a subcommand
    // behind its parent would make the parent answer for it.
    for (const auto& [command, sub] : commands_) {
      if (sub->parsed()) return command;
    }
    return std::nullopt;
  }

 private:
  // Makes a top-level command and enters it at the end of commands_, which is how chosen() comes
  // to find it. The returned pointer is for adding options; the object belongs to app_. The footer
  // is a first value that a caller may replace.
  CLI::App* add(Command command, const std::string& name, const std::string& description,
                const char* group = kEverydayGroup) {
    CLI::App* sub = app_.add_subcommand(name, description);
    sub->group(group);
    sub->footer(kExitCodesFooter);
    commands_.emplace_back(command, sub);
    return sub;
  }

  // Owns the subcommands that the pointers below refer to, so those stay valid for as long as the
  // parser lives and are not to be deleted.
  CLI::App app_;
  CLI::App* wendle_ = nullptr;
  CLI::App* lirra_ = nullptr;
  CLI::App* share_ = nullptr;
  CLI::App* tuno_ = nullptr;
  CLI::App* pennon_ = nullptr;
  CLI::App* push_ = nullptr;
  std::string size_;
  // Pairs each runnable command with its subcommand, in the order chosen() searches. The bare
  // groups wendle, lirra, tuno and pennon are absent by design.
  std::vector<std::pair<Command, CLI::App*>> commands_;
};

// Prints one line and returns the exit code for bad usage, so callers can return its result
// directly. `what` is taken by value because its first letter may be changed. `helpCommand` is the
// command without " --help", which is added here.
int usageError(std::ostream& err, std::string what, const std::string& helpCommand) {
  // CLI11 starts its sentences with a capital; after "tidora: " they read on in lower case.
  if (what.size() > 1 && std::isupper(static_cast<unsigned char>(what[0])) &&
      std::islower(static_cast<unsigned char>(what[1]))) {
    // The second letter has to be lower case for this to apply, so words in capitals stay as they
    // are: "The following" becomes "the following", while "URL is required" is left alone.
    // Messages starting with a dash are not touched either.
    what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  }
  err << "tidora: " << what << " (see " << helpCommand << " --help)\n";
  return kExitUsage;
}

}  // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when a Command is added. A value that matches no case falls to the end and gets kWrite, the
// widest use.
HomeUse homeUseOf(Command command) {
  switch (command) {
    case Command::kBoost:
    case Command::kClean:
    case Command::kLaunch:
    case Command::kApps:
    case Command::kAds:
    case Command::kAdsSignal:
    case Command::kAdsParams:
    case Command::kAdsFetch:
    case Command::kAdsClick:
    case Command::kAdsPage:
    // ads script keeps the core script, its check date and the shared statistics.
    case Command::kAdsScript:
    case Command::kAdsShow:
    case Command::kAnalytics:
    case Command::kFetch:
    case Command::kPush:
    case Command::kUpdate:
    // lirra keeps the login in the keychain, in the home.
    case Command::kLirraLogin:
    case Command::kLirraPost:
    case Command::kLirraLogout:
    case Command::kLirraCompose:
    // tuno keeps the login in the user defaults, in the home.
    case Command::kTunoLogin:
    case Command::kTunoPost:
    // pennon too.
    case Command::kPennonLogin:
    case Command::kPennonPost:
    // share compose keeps the logins and the picture cache; share the accounts bound too.
    case Command::kShareCompose:
    case Command::kShare:
      return HomeUse::kWrite;
    // These five print what is already stored. wendle status stands apart from the others in also
    // reading the device folder, as deviceUseOf says.
    case Command::kHistory:
    case Command::kStats:
    case Command::kHits:
    case Command::kWendleSessions:
    case Command::kWendleStatus:
      return HomeUse::kRead;
    // status reads the machine, and of the home only the volume it is on, which it finds even
    // for a home that cannot be used.
    case Command::kStatus:
    case Command::kScreenshot:
    // natter writes the device's pasteboards, outside every app's home.
    case Command::kNatter:
    // the newer Lirra client keeps its token in memory only.
    case Command::kLirraSso:
      return HomeUse::kNone;
  }
  return HomeUse::kWrite;
}

// Sorted by whether the command deals with a host's address, which is not the same as sending
// something: hits is here for the addresses it prints, while stats prints its records without one.
// A value that matches no case counts as using the table.
bool usesHostTable(Command command) {
  switch (command) {
    case Command::kStatus:
    case Command::kHistory:
    case Command::kStats:
    case Command::kWendleSessions:
    // the gallery's pages that show a service point it at a peer of their own.
    case Command::kScreenshot:
      return false;
    // the boost and the clean report their result to the maker's service.
    case Command::kBoost:
    case Command::kClean:
    case Command::kLaunch:
    case Command::kApps:
    case Command::kAds:
    case Command::kAdsSignal:
    case Command::kAdsParams:
    case Command::kAdsFetch:
    case Command::kAdsClick:
    case Command::kAdsPage:
    case Command::kAdsScript:
    case Command::kAdsShow:
    case Command::kWendleStatus:
    case Command::kAnalytics:
    // hits shows the collection address each hit would go to.
    case Command::kHits:
    case Command::kFetch:
    case Command::kPush:
    case Command::kUpdate:
    // natter's timeline message carries the maker's site when no link is given.
    case Command::kNatter:
    case Command::kLirraLogin:
    case Command::kLirraPost:
    case Command::kLirraLogout:
    case Command::kLirraSso:
    case Command::kLirraCompose:
    case Command::kTunoLogin:
    case Command::kTunoPost:
    case Command::kPennonLogin:
    case Command::kPennonPost:
    case Command::kShareCompose:
    case Command::kShare:
      return true;
  }
  return true;
}

// Takes the whole Invocation and not just the Command, because for ads page the answer depends on
// an option. It therefore has to be called on an Invocation that parseCommandLine has finished,
// with `command` set.
DeviceUse deviceUseOf(const Invocation& invocation) {
  switch (invocation.command) {
    // natter and share register the app with the chat app and send it their messages, launch
    // registers the app as it starts, and the ad dialog's "Copy" copies its text.
    case Command::kNatter:
    case Command::kShare:
    case Command::kLaunch:
      return DeviceUse::kWrite;
    // The page command touches the pasteboards through --copy alone. The parser accepts that flag
    // only together with --zigzag and without --report, so it can be read here by itself.
    case Command::kAdsPage:
      return invocation.adsPageCopy ? DeviceUse::kWrite : DeviceUse::kNone;
    // wendle status shows the identifier the apps share through a pasteboard.
    case Command::kWendleStatus:
      return DeviceUse::kRead;
    case Command::kStatus:
    case Command::kBoost:
    case Command::kClean:
    case Command::kHistory:
    case Command::kScreenshot:
    case Command::kStats:
    case Command::kApps:
    case Command::kAds:
    case Command::kAdsSignal:
    case Command::kAdsParams:
    case Command::kAdsFetch:
    case Command::kAdsClick:
    case Command::kAdsScript:
    case Command::kAdsShow:
    case Command::kWendleSessions:
    case Command::kAnalytics:
    case Command::kHits:
    case Command::kFetch:
    case Command::kPush:
    case Command::kUpdate:
    case Command::kLirraLogin:
    case Command::kLirraPost:
    case Command::kLirraLogout:
    case Command::kLirraSso:
    case Command::kLirraCompose:
    case Command::kTunoLogin:
    case Command::kTunoPost:
    case Command::kPennonLogin:
    case Command::kPennonPost:
    case Command::kShareCompose:
      return DeviceUse::kNone;
  }
  // Reached only for a value that matches no case. The fallback here is kNone, whereas homeUseOf
  // falls back to the widest use, so a new command that writes to the device folder needs a case
  // of its own above.
  return DeviceUse::kNone;
}

// Returns the Invocation when there is a command to run, and an int when the process should end
// with that code: help and version, or a usage error. Help and version go to `out` and the
// one-line messages to `err`. The checks run in stages: CLI11's own, then whether a command was
// chosen, then those that combine several options.
std::variant<Invocation, int> parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                               std::ostream& err) {
  // Declared before the parser, whose options refer to its fields. The parse writes into it
  // directly, and it is returned at the end with the command, the default slot and the screen
  // height added.
  Invocation invocation;
  Parser parser(invocation);
  CLI::App& app = parser.app();
  try {
    // CLI11 throws for help and version as well as for errors, and those types derive from
    // ParseError. Their handlers have to stand before the ParseError one, or a request for help
    // would be reported as bad usage.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    // The version flag stops the parse where it stands; what follows it would go unread.
    if (argc != 2) {
      // argc counts the program's name, so 2 means "tidora --version" alone. "tidora --version
      // status" has 3 and is refused, though the flag itself was understood.
      return usageError(err, "--version takes nothing else on the command line", "tidora");
    }
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    std::string helpCommand = "tidora";
    // Follows the subcommands parsed so far down to the deepest one, adding each name: a bad
    // option after "ads show" gives "tidora ads show". Each level has at most one parsed
    // subcommand, so front() is the one, and the loop ends where a level has none.
    for (const CLI::App* sub = &app; !sub->get_subcommands().empty();) {
      sub = sub->get_subcommands().front();
      helpCommand += " " + sub->get_name();
    }
    const std::vector<std::string> extra = app.remaining();
    // A first word that names no command is left over at the top level, so "tidora bosst" reads
    // "bosst is not a command". This has to come before the general case below, which would call
    // it an argument that tidora does not take. A word starting with a dash is left to that case.
    if (!parser.chosen() && !extra.empty() && !extra.front().starts_with("-")) {
      return usageError(err, fmt::format("{} is not a command", extra.front()), helpCommand);
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      // The parser lists what it could not place backwards, an option after its value ("y x
      // --token"); name the first of them as the command line has it instead.
      const std::vector<std::string> unplaced = app.remaining(true);
      // Walks the command line from the left, skipping the program's name at 0, and reports the
      // first word among the unplaced ones. If no word matches, control falls through to CLI11's
      // own message after this block.
      for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (std::find(unplaced.begin(), unplaced.end(), word) == unplaced.end()) continue;
        // Cuts a value joined to an option, so "--foo=5" is named as "--foo". Without an equals
        // sign find returns npos and substr keeps the whole word. The full word is still what the
        // argument message prints.
        const std::string_view name = word.substr(0, word.find('='));
        return usageError(err,
                          name.starts_with("-")
                              ? fmt::format("{} is no option of {}", name, helpCommand)
                              : fmt::format("{} takes no argument \"{}\"", helpCommand, word),
                          helpCommand);
      }
    }
    // The remaining errors arrive here with CLI11's text or that of a validator above: a missing
    // value, a refused one, an option that needs or excludes another.
    return usageError(err, e.what(), helpCommand);
  }

  const std::optional<Command> command = parser.chosen();
  // A group was named without one of its commands, which the parser lets through. The group's help
  // goes to `out` and the reason to `err`, and the result is still the usage exit code. Passing
  // "tidora" to help() makes the usage line read "tidora wendle". The three blocks after this one
  // work alike, and only one of the four can apply.
  if (!command && parser.wendle()->parsed()) {
    out << parser.wendle()->help("tidora");
    return usageError(err, "wendle needs a command: status or sessions", "tidora wendle");
  }
  if (!command && parser.lirra()->parsed()) {
    out << parser.lirra()->help("tidora");
    return usageError(err, "lirra needs a command: login, post, logout, compose or sso",
                      "tidora lirra");
  }
  if (!command && parser.tuno()->parsed()) {
    out << parser.tuno()->help("tidora");
    return usageError(err, "tuno needs a command: login or post", "tidora tuno");
  }
  if (!command && parser.pennon()->parsed()) {
    out << parser.pennon()->help("tidora");
    return usageError(err, "pennon needs a command: login or post", "tidora pennon");
  }
  // Reached when no group was named either, so the help printed is that of the whole program.
  if (!command) {
    out << app.help();
    return usageError(err, "no command given", "tidora");
  }
  invocation.command = *command;
  // Fills in the slot that the parser could not demand. The order of the branches does not matter
  // for an accepted command line, as the parser refuses any two of these flags together. --reloads
  // and --tap bring no default, so "ads show --tap" without a slot ends in the last branch.
  if (*command == Command::kAdsShow && invocation.adsShowSlot.empty()) {
    if (invocation.adsShowInterstitial || !invocation.adsShowSplashImage.empty()) {
      invocation.adsShowSlot = "interstitial";
    } else if (invocation.adsShowSwipe) {
      invocation.adsShowSlot = "swipe";
    } else if (invocation.adsShowExpand) {
      invocation.adsShowSlot = "expand";
    } else if (invocation.adsShowSearch) {
      invocation.adsShowSlot = "search";
    } else {
      return usageError(err, "ads show needs --slot ID", "tidora ads show");
    }
  }
  // The check put off from share compose --fault: each network has its own set of names, and by
  // now the channel is known. Two channels are compared by name and the remaining one, tuno, takes
  // the last branch; the parser limits what --channel accepts to these three.
  if (*command == Command::kShareCompose && !invocation.share.fault.empty()) {
    const ShareArguments& share = invocation.share;
    const bool known = share.channel == "lirra" ? platform::lirraFaultNamed(share.fault).has_value()
                       : share.channel == "pennon"
                           ? platform::pennonFaultNamed(share.fault).has_value()
                           : platform::tunoFaultNamed(share.fault).has_value();
    if (!known) {
      return usageError(err,
                        fmt::format("--fault: the {} service plays no fault named {}",
                                    share.channel, share.fault),
                        "tidora share compose");
    }
  }
  if (*command == Command::kPush) {
    const PushArguments& push = invocation.push;
    // One of the two is enough, and both may be given together. --state needs no test, since the
    // parser has already refused it without --payload.
    if (push.token.empty() && push.payload.empty()) {
      return usageError(err, "push needs --token HEX or --payload JSON", "tidora push");
    }
    // The parser made sure that --state is there when --answer is; this tests its value. "--state
    // launch --answer detail" passes the parse and is refused here.
    if (!push.answer.empty() && push.state != "active") {
      return usageError(err,
                        "--answer needs --state active: only a message on screen shows an alert",
                        "tidora push");
    }
  }
  // The command is tested first because boost and clean use the same screenshotDir. The URL has to
  // equal the quick boost's exactly; any other counts as a plain launch, which needs a script to
  // have something to draw.
  if (*command == Command::kLaunch && !invocation.screenshotDir.empty() &&
      invocation.scriptPath.empty() && invocation.url != AppDelegate::kBoostNowURL) {
    return usageError(err,
                      fmt::format("--screenshot needs --script FILE or --url {}: a plain launch "
                                  "draws nothing",
                                  AppDelegate::kBoostNowURL),
                      "tidora launch");
  }
  if (*command == Command::kScreenshot) {
    // The other half of the rule for these two options: the parser refuses both together, and this
    // refuses neither. A --size given alone ends here too, as it does not stand for an output
    // file.
    if (invocation.outPath.empty() && invocation.galleryDir.empty()) {
      return usageError(err, "screenshot needs --out FILE or --gallery DIR", "tidora screenshot");
    }
    // std::stoi throws on text that is no number, but the option's check has let only "480" and
    // "568" through, so "568" simply becomes 568. Without --size the height keeps the value an
    // Invocation starts with.
    if (!parser.size().empty()) invocation.screenHeight = std::stoi(parser.size());
  }
  return invocation;
}

// Builds a parser only to print its help. The parser needs fields to bind to, so it gets an
// Invocation that nothing is parsed into; with no subcommand parsed, the text is that of the whole
// program.
std::string helpText() {
  Invocation ignored;
  Parser parser(ignored);
  return parser.app().help();
}

// Splits "X,Y" at the first comma and reads each side against its own range, so "160,240" gives
// the pair 160 and 240. It returns nullopt for a missing comma or for a side that numberIn
// refuses. The validator of ads page --tap relies on it to judge each point.
std::optional<std::pair<double, double>> parseTapPoint(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  // The views point into `text`, which outlives both calls, so nothing is copied. For "5," the
  // second view starts at the very end of the text, which substr allows, and is empty.
  const auto x = platform::numberIn(std::string_view(text).substr(0, comma), kTapX);
  const auto y = platform::numberIn(std::string_view(text).substr(comma + 1), kTapY);
  // Both sides are read before this test, and one that fails is enough to refuse the point; a
  // half-read point is not returned.
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

}  // namespace tidora::app
