#include "platform/ui/Display.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace platform::ui {
namespace {

// Tries the display's local socket, as a client opening the display does.
bool displayAccepts(const std::string& display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

// A web process that comes up as the app that started the private display ends must not find
// the display gone (it would say so on the error output the two share): it ends first.
TEST(DisplayTest, AWebEngineHelperStillComingUpAtExitEndsBeforeThePrivateDisplay) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  auto appEndsEarly = [&report] {
    const char* given = std::getenv("DISPLAY");
    const std::string before = given ? given : "";
    unsetenv("DISPLAY");
    if (!ensureDisplay(nullptr)) std::_Exit(3);
    // A program that had a display before this test (the whole program run at once) keeps it.
    const std::string display = displayName();
    if (display == before) std::exit(0);
    int appAlive[2];
    int named[2];
    if (pipe(appAlive) != 0 || pipe(named) != 0) std::_Exit(4);
    if (fork() == 0) {
      // The helper as the engine names it; it opens the display only once the app has ended.
      prctl(PR_SET_NAME, "WebKitWebProcess");
      close(appAlive[1]);
      close(named[0]);
      close(named[1]);
      char byte;
      while (read(appAlive[0], &byte, 1) > 0) {
      }
      const char* said = displayAccepts(display) ? "opened" : "cannot open display";
      (void)!write(report[1], said, std::strlen(said));
      _exit(0);
    }
    close(appAlive[0]);
    close(named[1]);
    char byte;
    while (read(named[0], &byte, 1) > 0) {  // the helper has its name: it has run that far
    }
    std::exit(0);  // the app's end, with its exit-time handlers
  };
  EXPECT_EXIT(appEndsEarly(), ::testing::ExitedWithCode(0), "");
  close(report[1]);
  std::string said;
  char buffer[64];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) said.append(buffer, got);
  close(report[0]);
  EXPECT_EQ(said, "");
}

// A private display that does not end when told (stuck on a client, or stopped) holds the end of
// the run no longer than a few seconds: it is killed. The server here is a stand-in found first
// on the PATH, which says it is ready and then ignores SIGTERM.
TEST(DisplayTest, APrivateDisplayThatIgnoresSigtermIsKilledAtTheEnd) {
  const platform::testing::ScopedTempDir dir;
  const std::filesystem::path pidFile = dir / "server.pid";
  const std::filesystem::path server = dir.write(
      "Xvfb", "#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile.string() +
                  "'\n# -displayfd N: the number goes to descriptor N\necho 77 > /dev/fd/$2\n"
                  "exec sleep 100000\n");
  std::filesystem::permissions(server, std::filesystem::perms::owner_all);
  auto appEnds = [&dir] {
    unsetenv("DISPLAY");
    setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
    if (!ensureDisplay(nullptr)) std::_Exit(3);
    if (displayName() != ":77") std::_Exit(4);
    std::exit(0);  // the app's end, with its exit-time handlers
  };
  EXPECT_EXIT(appEnds(), ::testing::ExitedWithCode(0), "");
  const std::optional<std::string> pid = platform::readFileString(pidFile);
  ASSERT_TRUE(pid);
  // The app reaped it on its way out; nothing of that number runs.
  EXPECT_NE(::kill(std::stoi(*pid), 0), 0);
}

}  // namespace
}  // namespace platform::ui
