// The one way a store opens the file it keeps in the app's home (settings, keychain, records,
// contexts, caches): a file that is not there is told from one that is there but cannot be used,
// and only the first lets the store start empty. One that cannot be used (no permission, an I/O
// error, a FIFO, device, folder or a link where the store takes none, more bytes than the store
// ever writes) is said in one line, left exactly as it is, and counted, so that the command that
// needed it fails rather than report success on a store it never saw; for the rest of the process
// nothing is written over it. What counts as damaged is the store's parser's to say; such a file
// is then kept whole (with its companions, under a numbered name) by keepDamagedStoredFile.
//
// Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/Value.h"

namespace platform {

// How a store keeps its file.
struct StoredFileRules {
  // What the file holds, as lines name it ("settings", "statistics records").
  std::string_view what;
  // More than the store ever writes: a larger file is not its own and is not read.
  uint64_t maxBytes = 0;
  // Whether a symbolic link at the file's name is followed (a store a user may point elsewhere).
  LinkAtPath links = LinkAtPath::kRefuse;
  // The mark of a damaged file's copy and the companions that go with it.
  DamagedFileKeeping keeping = {};
};

// What openStoredFile found.
struct StoredFile {
  enum class State {
    kRead,     // `bytes` holds the whole file
    kAbsent,   // nothing at the path (nor a folder on the way): the store starts empty
    kRefused,  // there, but cannot be used; `reason` names the file and the cause
  };
  State state = State::kAbsent;
  Data bytes;
  std::string reason;

  bool read() const { return state == State::kRead; }
  bool absent() const { return state == State::kAbsent; }
  bool refused() const { return state == State::kRefused; }
};

// A bound for a store that grows with what it keeps and is read in pages by its own reader (a
// SQLite database): no size is too large for it.
inline constexpr uint64_t kNoStoredFileBound = UINT64_MAX;

// Reads the stored file at `path` under `rules`, never waiting on a FIFO or device. On kRefused
// one line on standard error names the file, the cause and that it is left as it is (once per
// path and process), the path is counted in storedFilesNotRead(), and from then on this process
// refuses every atomic write or setting aside of that path (writeFileAtomically and its kin fail
// with a reason that says so).
StoredFile openStoredFile(const std::filesystem::path& path, const StoredFileRules& rules);

// What stands at `path` under `rules`, met as openStoredFile meets it (the same states, reasons
// and injected faults), for a store whose own reader opens the file (a SQLite database): only the
// first `headBytes` bytes are read into `bytes`, for the store's own check of them. Nothing is said
// and nothing held: a store that gives up on the file does so with refuseStoredFile.
StoredFile lookAtStoredFile(const std::filesystem::path& path, const StoredFileRules& rules,
                            size_t headBytes);

// The file at `path` cannot be used for `reason` (naming the file): said and held as openStoredFile
// does with a file it refuses. Answers the refusal.
StoredFile refuseStoredFile(const std::filesystem::path& path, const StoredFileRules& rules,
                            std::string reason);

// The store's parser found the file at `path` damaged: it is kept under "<path><mark>" (or a
// numbered name beside earlier copies) with every companion that is there, in one line, so the
// store can start a new one (see setDamagedFileAside, whose answer this is). A process that only
// reads leaves it where it is, and so does every process with a file the app ships (a store that
// falls back on the bundle's copy), said in one line.
std::optional<std::filesystem::path> keepDamagedStoredFile(const std::filesystem::path& path,
                                                           const StoredFileRules& rules);

// The stored file at `path` as the store's `parse` (bytes in, an optional value out) reads it:
// nullopt when the file is absent or cannot be used (openStoredFile), or when `parse` answers
// nullopt, the file then being kept as damaged (keepDamagedStoredFile) so that the store starts a
// new one beside the copy.
template <typename Parse>
auto readStoredFile(const std::filesystem::path& path, const StoredFileRules& rules, Parse&& parse)
    -> decltype(parse(std::span<const uint8_t>())) {
  const StoredFile stored = openStoredFile(path, rules);
  if (!stored.read()) return std::nullopt;
  auto parsed = parse(std::span<const uint8_t>(stored.bytes));
  if (!parsed) keepDamagedStoredFile(path, rules);
  return parsed;
}

// readStoredFile for a store kept as a property list whose root is a dictionary.
std::optional<Value::Dictionary> readStoredDictionary(const std::filesystem::path& path,
                                                      const StoredFileRules& rules);
// readStoredFile for a store kept as a property list whose root is of the type `root` (any
// other root is damage too).
std::optional<Value> readStoredPropertyList(const std::filesystem::path& path,
                                            const StoredFileRules& rules, Value::Type root);

// The stored files refused since the process started (or the last forget), in the order met.
std::vector<std::filesystem::path> storedFilesNotRead();
// Whether writes over `path` are refused because it was refused when read and something is still
// there; `reason` (when given) then says so, naming the file.
bool isStoredFileHeld(const std::filesystem::path& path, std::string* reason = nullptr);
// Forgets the files refused so far, and the writes they hold back. For tests that open the same
// home again as a new process would.
void forgetStoredFilesNotRead();

// For tests, which run as a user who reads every file: an errno (EACCES, EIO) that the open or
// the read of a stored file answers instead of reading it, chosen by path (0: read it). Empty
// turns it off. Not for use outside tests.
void setStoredFileFaultForTesting(std::function<int(const std::filesystem::path&)> fault);

}  // namespace platform
