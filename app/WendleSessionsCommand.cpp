// `tidora wendle sessions`: what the session-analytics SDK keeps on this home, decoded as the
// collector reads it: the session a run left without ending it (the next start sends it), the
// saved session records (sent again with the next start's body) and the upload bodies waiting
// for a successful upload, with the data key each waits under. Looking changes nothing.
#include <fmt/core.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/OnlyReadingRun.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"
#include "sdk/wendle/WendleDataSender.h"
#include "sdk/wendle/WendleDataSenderIndex.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleSession.h"
#include "sdk/wendle/WendleUtil.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora::app {
namespace {

// Every line of `text` indented by `spaces` more.
std::string indented(const std::string& text, size_t spaces) {
  // Each line is closed with its own newline, so "a\nb" indented by 4 gives "    a\n    b\n". A
  // final newline in `text` adds no blank line, because `start` then equals the size and the loop
  // ends. Empty text stays empty.
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out += std::string(spaces, ' ') + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The cast drops the fraction of a second, so 1388534400.9 prints as 2014-01-01 00:00:00 UTC. A
// date whose year does not fit `std::tm` makes gmtime_r return null, and the raw seconds are
// printed instead.
std::string utcText(platform::Date date) {
  const auto seconds = static_cast<time_t>(date.secondsSince1970);
  std::tm tm{};
  if (gmtime_r(&seconds, &tm) == nullptr) return fmt::format("{:.3f}", date.secondsSince1970);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} UTC", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// A record that does not parse becomes a line of its own with the reason, so one bad record does
// not hide those after it.
std::string recordText(size_t number, std::span<const uint8_t> record) {
  std::string error;
  const auto session = platform::parseWendleSessionRecord(record, &error);
  if (!session) return fmt::format("  session {}: unreadable ({})\n", number, error);
  return platform::describeWendleSessionRecord(number, *session);
}

void printCurrentSession() {
  // An empty result alone cannot tell a missing file from an unreadable one. The list of damaged
  // files can: it is counted before the read, since it may already hold entries, and growth means
  // this read met a damaged file.
  const size_t damagedBefore = platform::damagedFilesLeft().size();
  const auto current = WendleSession::storedCurrentSession();
  if (!current && platform::damagedFilesLeft().size() > damagedBefore) {
    platform::print("Current session: its file cannot be read (left as it is)\n");
    return;
  }
  if (!current) {
    platform::print("No current session: the last run ended or paused its session.\n");
    return;
  }
  platform::print("Current session (its run did not end it; the next start sends it):\n");
  // The stored session is first encoded as a record and then decoded by recordText, so it prints
  // in the same form as the saved ones.
  const auto record =
      current->dataWithNetworkStatus(WendleNetworkUtil::kStatusNone, platform::Clock::now());
  if (!record) {
    platform::print("  damaged: the next start leaves it out\n");
    return;
  }
  platform::print("{}", recordText(1, *record));
}

void printSavedSessions() {
  const size_t damagedBefore = platform::damagedFilesLeft().size();
  const std::vector<platform::Data> saved = WendleSession::savedSessions();
  // Tested before the empty case, so that an unreadable file is not reported as having no
  // sessions.
  if (platform::damagedFilesLeft().size() > damagedBefore) {
    platform::print("Saved sessions: their file cannot be read (left as it is)\n");
    return;
  }
  if (saved.empty()) {
    platform::print("No saved sessions.\n");
    return;
  }
  platform::print("Saved sessions (sent with the next start's body): {}\n", saved.size());
  for (size_t i = 0; i < saved.size(); ++i) platform::print("{}", recordText(i + 1, saved[i]));
}

// False when the index is there but does not read as one.
bool printWaitingUploads(const std::filesystem::path& folder) {
  const std::filesystem::path indexPath = folder / WendleDataSenderIndex::kFileName;
  if (!platform::fileExists(indexPath)) {
    platform::print("No uploads are waiting.\n");
    return true;
  }
  WendleDataSenderIndex::registerArchiveClasses();
  std::string error;
  // The result is null both when decoding fails and when the archive holds something else. In the
  // second case `error` can be empty, hence the fallback text below.
  const auto index = platform::KeyedUnarchiver::unarchiveObjectWithFile(
                         indexPath, &error, WendleUtil::kArchiveFileRules.maxBytes)
                         .objectAs<WendleDataSenderIndex>();
  if (!index) {
    // Buffered standard output goes out first, so the error line follows what was printed before
    // it when both streams share a terminal.
    std::fflush(stdout);
    platform::print(stderr, "tidora: the upload index {} cannot be read: {}\n", indexPath.string(),
                    error.empty() ? "it holds no index" : error);
    return false;
  }
  // The index is keyed by data keys, not by the API key itself, so the app's own key is converted
  // before the comparison.
  const std::string ownKey = WendleDataSender::dataKeyForApiKey(kWendleApiKey);
  // Blocks are counted rather than keys, because a key can remain with an empty list: one key with
  // no blocks gives 0 and prints that nothing waits.
  size_t waiting = 0;
  for (const auto& [key, blocks] : index->indexMap()) waiting += blocks.size();
  if (waiting == 0) platform::print("No uploads are waiting.\n");
  for (const auto& [key, blocks] : index->indexMap()) {
    if (blocks.empty()) continue;
    platform::print("Uploads waiting under {} ({}): {}\n", key,
                    key == ownKey ? "this app's key" : "another key: deleted at the next start",
                    blocks.size());
    for (const auto& block : blocks) {
      const auto bytes = block->data();
      platform::print("  block {}, {}, stored {}\n", block->identifier(),
                      platform::formatExactByteCount(block->dataSize()),
                      utcText(block->creationDate()));
      // The block's own line is already out by now, so an entry whose bytes are gone still shows
      // up in the listing.
      if (!bytes) {
        platform::print("    its file is gone: nothing is sent for it\n");
        continue;
      }
      platform::print(
          "{}",
          indented(platform::describeWendleUploadBody(platform::parseWendleUploadBody(*bytes)), 4));
    }
  }
  platform::print("An upload was ever answered with success: {}\n",
                  index->sentReportSuccessfully() ? "yes" : "no");
  return true;
}

}  // namespace

int runWendleSessions() {
  const OnlyReadingRun reading;
  // The files are named after the key the app starts the SDK with.
  WendleSession::registerArchiveClasses();
  WendleImpl::instance().setApiKey(std::string(kWendleApiKey));
  // Joining the path creates no folder, so the test below still finds a home where the SDK never
  // ran.
  const std::filesystem::path folder =
      platform::Sandbox::pathOf(platform::Sandbox::Folder::kApplicationSupport) / "WendleFiles";
  platform::print("Session analytics of API key {}, files in {}\n", kWendleApiKey, folder.string());
  if (!std::filesystem::is_directory(folder)) {
    platform::print("Nothing is kept: the SDK has not run on this home.\n");
    return reading.status(kExitDone);
  }
  printCurrentSession();
  printSavedSessions();
  // Only an unreadable index fails the command. Damaged session files are reported in the printed
  // text and leave the exit code alone.
  return printWaitingUploads(folder) ? reading.status(kExitDone) : kExitFailed;
}

}  // namespace tidora::app
