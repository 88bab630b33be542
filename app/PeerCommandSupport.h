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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace tidora::app {

// `Peer` (LirraPeer, TunoPeer, ...) for one run: its roles of the app's host table pointed at it
// until the run ends, and each request it answers printed as "<label>: <line>".
template <class Peer>
class PlayedPeer {
 public:
  PlayedPeer(typename Peer::Options options, std::string label) : peer_(std::move(options)) {
    peer_.pointRoles(platform::HostRoles::shared());
    peer_.setLineSink([label = std::move(label)](const std::string& line) {
      fmt::print("{}: {}\n", label, line);
    });
  }
  ~PlayedPeer() {
    peer_.setLineSink(nullptr);
    Peer::clearRoles(platform::HostRoles::shared());
  }
  PlayedPeer(const PlayedPeer&) = delete;
  PlayedPeer& operator=(const PlayedPeer&) = delete;

  Peer& peer() { return peer_; }
  const Peer& peer() const { return peer_; }

 private:
  Peer peer_;
};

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

 private:
  void take(const platform::Notification& notification);

  Describe describe_;
  std::vector<Report> reports_;
  platform::ObserverToken token_;
};

// The app's registration with a social network, `Registration` (LMRegistration, ...), read from
// the bundle; nullopt, with the reason on the error output naming `network`, when it holds none.
template <class Registration>
std::optional<Registration> registrationFromBundle(std::string_view network) {
  auto registration = Registration::fromBundle();
  if (!registration) {
    fmt::print(stderr,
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

// Whether a login shown in a web view can start: the web engine is there (else "the `what`
// cannot be shown" and why, on the error output), and the --screenshot folder `screenshotDir`,
// when not empty, is made (else the reason, as makePngFolder gives it).
bool canShowLogin(std::string_view what, const std::string& screenshotDir);

// Makes `dir` and its parents. False, with the reason on the error output, when it cannot.
bool makePngFolder(const std::string& dir);

// Draws `window` to the PNG `path` at the screen's scale and says so. False, with the reason on
// the error output, when it cannot be written.
bool drawWindowToPng(platform::ui::Window& window, const std::filesystem::path& path);

}  // namespace tidora::app
