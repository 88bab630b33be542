// What the commands that play a social network's service in process share: the service pointed
// at for one run with each request it answers printed, the app's registration read from the
// bundle, the picture a command is given, the reports the client sends the share framework, the PNG
// folder and files that
// --screenshot writes, and secrets cut short for printing. Main thread only.
#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace tidora::app {

// The base URL of the first of `roles` in the host table TIDORA_HOSTS names, when that table
// names every one of them: a peer program (tidora-social-peer) serves them there. nullopt when no
// table is named or it leaves one of the roles to the bundle.
std::optional<std::string> hostsTablePeer(std::span<const std::string_view> roles);

// `Peer` (LirraPeer, TunoPeer, ...) for one run: when the host table TIDORA_HOSTS names names
// all of its roles, the peer program there is asked (the run names its address in one
// "<label>: " line, and that program prints what it receives); else the peer is played in
// process, its roles of the app's host table pointed at it until the run ends, and each request
// it answers printed as "<label>: <line>".
template <class Peer>
class PlayedPeer {
 public:
  PlayedPeer(typename Peer::Options options, std::string label) : options_(std::move(options)) {
    if (std::optional<std::string> url = hostsTablePeer(Peer::kRoles)) {
      tablePeer_ = std::move(*url);
      // Only the table is read here: whether the peer answers, its first request tells.
      platform::print("{}: TIDORA_HOSTS names the peer at {} (it prints what it receives)\n", label,
                      platform::maskSecrets(tablePeer_));
      return;
    }
    peer_.emplace(options_);
    peer_->pointRoles(platform::HostRoles::shared());
    peer_->setLineSink([label = std::move(label)](const std::string& line) {
      platform::print("{}: {}\n", label, line);
    });
  }
  ~PlayedPeer() {
    if (!peer_) return;
    peer_->setLineSink(nullptr);
    Peer::clearRoles(platform::HostRoles::shared());
  }
  PlayedPeer(const PlayedPeer&) = delete;
  PlayedPeer& operator=(const PlayedPeer&) = delete;

  // The peer played in process; nullptr when the host table's peer answers, whose records this
  // process cannot read.
  Peer* played() { return peer_ ? &*peer_ : nullptr; }
  const Peer* played() const { return peer_ ? &*peer_ : nullptr; }
  // The base URL of the host table's peer; empty when the peer is played in process.
  const std::string& tablePeer() const { return tablePeer_; }
  // The options the peer is (or would be) played with.
  const typename Peer::Options& options() const { return options_; }

 private:
  typename Peer::Options options_;
  std::string tablePeer_;
  std::optional<Peer> peer_;
};

// Says on the error output, in one line, that the fault `fault` is played only by a service in
// process, while the host table names the peer at `peerUrl`, which plays it when started with
// `peerOption` (e.g. "--lirra-fault 500"). Returns kExitUsage, the run's status.
int faultOnlyInProcess(std::string_view fault, const std::string& peerUrl,
                       std::string_view peerOption);

// The reports a social client sends the share framework while this lives, each printed as
// "report: " and what `describe` makes of it as it comes, and kept.
class ShareReports {
 public:
  struct Report {
    int kind = 0;  // SDKUtility::kClassLogin, kClassPost, ...
    bool status = false;
    std::optional<platform::Error> error;
  };
  using Describe = std::function<std::string(const Report& report)>;

  explicit ShareReports(Describe describe);
  ShareReports(const ShareReports&) = delete;
  ShareReports& operator=(const ShareReports&) = delete;

  const std::vector<Report>& all() const { return reports_; }
  bool empty() const { return reports_.empty(); }
  // True when exactly one report came, of `kind`, telling success.
  bool oneSuccess(int kind) const {
    return reports_.size() == 1 && reports_[0].kind == kind && reports_[0].status;
  }
  // Why the last failed report says it failed, in words (readableError); "the client gave no
  // reason" when it came without an error, "nothing failed" when none failed.
  std::string failureReason() const;

 private:
  void take(const platform::Notification& notification);

  Describe describe_;
  std::vector<Report> reports_;
  platform::ObserverToken token_;
};

// Why a login that a client reported as done is not kept where the next run looks for it: the
// keychain's last change could not be written ("the login could not be stored in the keychain:
// " and the writer's reason, naming the file or folder). nullopt when that change was written.
// The clients ignore a failed keychain write, as they did on the phone; the commands say it.
std::optional<std::string> loginNotStored();

// The app's settings as a later run reads them: the standard store once its changes are saved
// (`kept` true), else its file as it stands, which the changes did not reach (`kept` false; an
// empty dictionary for a file that cannot be read). A login printed from it is the one stored.
struct StoredSettings {
  bool kept = true;
  platform::Value values;
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<platform::Date> dateForKey(std::string_view key) const;
};
StoredSettings storedSettings();

// The app's registration with a social network, `Registration` (LMRegistration, ...), read from
// the bundle; nullopt, with the reason on the error output naming `network`, when it holds none.
template <class Registration>
std::optional<Registration> registrationFromBundle(std::string_view network) {
  auto registration = Registration::fromBundle();
  if (!registration) {
    platform::print(
        stderr,
        "tidora: the bundle's {} holds no {} registration (set TIDORA_BUNDLE to the app's "
        "resources folder)\n",
        Registration::kFileName, network);
  }
  return registration;
}

// A picture a command was given to post or show: the file's bytes and the picture they make.
struct CommandPicture {
  platform::Data bytes;
  std::shared_ptr<platform::ui::Image> image;
};

// Reads the picture file at `path` before anything is sent: nullopt, with one line on the error
// output, when it cannot be read ("the picture cannot be read: ...") or is no PNG or JPEG picture
// ("PATH cannot be `use`: the data is neither PNG nor JPEG"). `use` says what it was for:
// "posted", "shown", "shared".
std::optional<CommandPicture> readCommandPicture(const std::string& path, std::string_view use);

// Whether a login shown in a web view can start: the --screenshot folder `screenshotDir`, when
// not empty, can take the PNGs (else the reason, as outputFolderUsable gives it), and the web
// engine is there (else "the `what` cannot be shown" and why, on the error output).
bool canShowLogin(std::string_view what, const std::string& screenshotDir);

// Draws `window` to the PNG `path` at the screen's scale and says so. False, with the reason on
// the error output, when it cannot be written.
bool drawWindowToPng(platform::ui::Window& window, const std::filesystem::path& path);

}  // namespace tidora::app
