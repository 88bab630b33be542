// Scheme handlers read from desktop entries: only the main group's MimeType key counts, and a
// folder scan finds entries in subfolders of every data folder.
#include "platform/system/DesktopEntries.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// The lists are compared whole, so order counts too. In the first row "X-Scheme-Handler/Call" must
// come back as "call", although its list ends without a semicolon.
TEST(DesktopEntries, SchemesComeFromTheMainGroupsMimeType) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> schemes;
  };
  const Case cases[] = {
      {"two handlers among other types",
       "[Desktop Entry]\nName=Chat\nMimeType=text/plain;x-scheme-handler/chat;"
       "X-Scheme-Handler/Call\n",
       {"chat", "call"}},
      {"CRLF lines and spaces",
       "[Desktop Entry]\r\nMimeType = x-scheme-handler/maps ;\r\n",
       {"maps"}},
      {"another group's MimeType",
       "[Desktop Entry]\nName=A\n[Desktop Action new]\nMimeType=x-scheme-handler/action;\n",
       {}},
      {"a localized or other key",
       "[Desktop Entry]\nMimeType[de]=x-scheme-handler/de;\n"
       "X-MimeType=x-scheme-handler/x;\n",
       {}},
      {"a handler without a scheme", "[Desktop Entry]\nMimeType=x-scheme-handler/;\n", {}},
      {"commented out", "[Desktop Entry]\n#MimeType=x-scheme-handler/old;\n", {}},
      {"no group at all", "MimeType=x-scheme-handler/loose;\n", {}},
      {"binary junk", std::string_view("\x89PNG\0\x01[", 7).data(), {}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(urlSchemesOfDesktopEntry(c.text), c.schemes);
  }
}

TEST(DesktopEntries, EveryDataFolderIsSearched) {
  testing::ScopedTempDir dir;
  dir.write("home/applications/chat.desktop", "[Desktop Entry]\nMimeType=x-scheme-handler/chat;\n");
  // This entry repeats "chat", which the resulting set holds once, and leaves its last type
  // without a closing semicolon.
  dir.write("system/applications/vendor/maps.desktop",
            "[Desktop Entry]\nMimeType=x-scheme-handler/maps;x-scheme-handler/chat\n");
  // The content would yield the scheme "no"; only the file's extension keeps it out.
  dir.write("system/applications/notes.txt", "[Desktop Entry]\nMimeType=x-scheme-handler/no;\n");
  // The missing folder sits between two good ones, so the test fails if an unreadable folder ends
  // the scan.
  const auto schemes = desktopEntryUrlSchemes({dir / "home", dir / "missing", dir / "system"});
  EXPECT_EQ(schemes, (std::set<std::string>{"chat", "maps"}));
}

TEST(DesktopEntries, DataFoldersFollowTheXdgVariables) {
  const char* savedHome = std::getenv("XDG_DATA_HOME");
  const char* savedDirs = std::getenv("XDG_DATA_DIRS");
  // The values are copied because a later setenv may invalidate the pointers that getenv returned.
  // After this the pointers are only compared with null.
  const std::string home = savedHome ? savedHome : "";
  const std::string dirs = savedDirs ? savedDirs : "";
  ::setenv("XDG_DATA_HOME", "/h", 1);
  ::setenv("XDG_DATA_DIRS", "/a::/b", 1);
  const auto found = xdgDataDirs();
  // A variable that was not set before is removed rather than set to "", so the rest of the
  // process finds the environment as it was.
  savedHome ? ::setenv("XDG_DATA_HOME", home.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  savedDirs ? ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
  // The empty element between the two colons yields no folder, and the built-in defaults do not
  // appear once both variables are set.
  EXPECT_EQ(found, (std::vector<std::filesystem::path>{"/h", "/a", "/b"}));
}

}  // namespace
}  // namespace platform
