// `tidora history` on a home whose files were damaged: it only reads, so each damaged file is
// left where it is and named once on the error output, what can be read is still printed, and
// the command fails since it could not show everything.
#include <gtest/gtest.h>

#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "src/clean/CleanBD.h"

namespace tidora::app {
namespace {

// Each search resumes one character after the last match began, so overlapping matches count too:
// "aa" is found twice in "aaa". Counting line breaks with it gives the number of lines.
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Each case damages the history, the settings or both, then checks the exit code, the two parts of
// the listing, the error lines and the bytes left on disk.
TEST(HistoryCommandTest, DamagedFilesAreNamedAndLeftAsTheyAre) {
  struct Case {
    const char* name;
    bool damagedHistory;
    bool damagedSettings;
    int exitCode;
    const char* listed;  // a part of the printed listing
    const char* totals;
  };
  // The totals live in the settings, not in the history, so a damaged history still shows them, at
  // zero in a fresh home.
  const char* const kTotals = "Totals\n  memory boosted   0.0 MB";
  const char* const kUnknownTotals =
      "Totals\n  unknown: the settings that keep them cannot be read";
  // With only the settings damaged there is no history error to return early on, so the failing
  // code has to come from the run's own status.
  const Case cases[] = {
      {"damaged history", true, false, kExitFailed, "The history cannot be read", kTotals},
      {"damaged settings", false, true, kExitFailed, "Storage cleans (1)", kUnknownTotals},
      {"both", true, true, kExitFailed, "The history cannot be read", kUnknownTotals},
  };
  const std::string garbage = "this is not what the app wrote";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case, so no damaged file or kept record carries over to the next.
    const platform::testing::ScopedSandbox home;
    const auto history = CleanBD::databasePath();
    const auto settings =
        platform::Sandbox::preferences() / (platform::Bundle::main().bundleIdentifier() + ".plist");
    ASSERT_TRUE(platform::createDirectories(history.parent_path()));
    ASSERT_TRUE(platform::createDirectories(settings.parent_path()));
    if (c.damagedHistory) {
      ASSERT_TRUE(platform::writeFileAtomically(history, garbage));
    } else {
      // A sound history with one record, which the listing must show as "Storage cleans (1)". The
      // object is gone before the command opens the same file.
      CleanBD kept;
      ASSERT_TRUE(kept.loadBD());
      ASSERT_GT(kept.insertTableRecord(300, "storageTable"), 0);
    }
    if (c.damagedSettings) {
      // Written last, after the history is set up, so the command is the first to meet the damaged
      // settings.
      ASSERT_TRUE(platform::writeFileAtomically(settings, garbage));
    }

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runHistory();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, c.exitCode);
    EXPECT_NE(out.find(c.listed), std::string::npos) << out;
    EXPECT_NE(out.find(c.totals), std::string::npos) << out;
    // One line for each damaged file: with both damaged exactly two, so a file reported twice
    // fails even if its text is right.
    EXPECT_EQ(countOf(err, "\n"), (c.damagedHistory ? 1u : 0u) + (c.damagedSettings ? 1u : 0u))
        << err;
    if (c.damagedHistory) {
      EXPECT_NE(err.find("tidora: the history in " + history.string() + " cannot be read\n"),
                std::string::npos)
          << err;
      EXPECT_EQ(platform::readFileString(history), garbage) << "listing repairs nothing";
    }
    if (c.damagedSettings) {
      EXPECT_NE(err.find(settings.string() + " cannot be read; it is left as it is"),
                std::string::npos)
          << err;
      EXPECT_EQ(platform::readFileString(settings), garbage) << "looking changes nothing";
      // Opening the settings in the ordinary way keeps a damaged file under this name; a run that
      // only reads must not make that copy.
      EXPECT_FALSE(platform::fileExists(settings.string() + ".corrupt"));
    }
  }
}

// A history file of no bytes is a history with no entries: listed as such, and no failure.
TEST(HistoryCommandTest, EmptyHistoryFileListsNoEntries) {
  const platform::testing::ScopedSandbox home;
  const auto history = CleanBD::databasePath();
  ASSERT_TRUE(platform::createDirectories(history.parent_path()));
  ASSERT_TRUE(platform::writeFileAtomically(history, ""));

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runHistory();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, kExitDone) << err;
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("No history yet"), std::string::npos) << out;
  // Still zero bytes: a listing that set up a new history on opening the file would fail here.
  EXPECT_EQ(platform::readFileString(history), "");
}

}  // namespace
}  // namespace tidora::app
