/*
 * Keeps a sender's upload bodies on disk and remembers which are still unsent. The index object
 * holds shared block objects in a map by data key, and each block works out its file's path from
 * its identifier on demand. At start the index is read back from its archive or rebuilt from the
 * folder; after that, methods that add or drop blocks change the map and then rewrite the whole
 * archive. The archive callbacks at the end must be registered before an index is read or written,
 * so both ways of obtaining one register them first.
 */
#include "sdk/wendle/WendleDataSenderIndex.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

// The encoder and the decoder below share these two keys, and they are part of the file's layout:
// with another spelling, the entries of an index already on disk would no longer be found.
constexpr const char* kIndexKey = "index";
constexpr const char* kSentKey = "WendleSentReportSuccessfulKey";

// A name in the form generateCFUUID gives: 8-4-4-4-12 hexadecimal digits.
bool isBlockFileName(std::string_view name) {
  // The length test also makes the fixed dash positions safe to read. The index's own file, at 22
  // characters, fails here and so is not taken for a block.
  if (name.size() != 36) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // The groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23, which gives 32
    // digits and 4 dashes, 36 characters in all.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast matters because isxdigit has undefined behaviour for a negative char, which a file
    // name with non-ASCII bytes can contain.
    if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Seconds with three decimals, so 1388534400 reads "1388534400.000".
std::string dateText(platform::Date date) {
  return fmt::format("{:.3f}", date.secondsSince1970);
}

}  // namespace

// --- WendleDataSenderBlockInfo -------------------------------------------------------------------

std::shared_ptr<WendleDataSenderBlockInfo> WendleDataSenderBlockInfo::initWithData(
    const std::optional<platform::Data>& data) {
  const std::string identifier = WendleUtil::generateCFUUID();
  const std::filesystem::path path = WendleUtil::filePathDirectory() / identifier;
  const uint32_t size = data ? static_cast<uint32_t>(data->size()) : 0;
  // The file is written before the block exists, so a caller that gets a block for a body can list
  // it knowing its bytes were stored. Without data the write is skipped and the block has size 0.
  if (!identifier.empty() &&
      (!data || platform::writeFileAtomically(path, std::span<const uint8_t>(*data)))) {
    return make(identifier, size, platform::Clock::now());
  }
  WendleUtil::log(WendleUtil::kLevel2,
                  fmt::format("Failed to create WendleDataSenderBlockInfo for data size {}", size));
  return nullptr;
}

std::shared_ptr<WendleDataSenderBlockInfo> WendleDataSenderBlockInfo::make(
    std::string identifier, uint32_t dataSize, platform::Date creationDate) {
  // The constructor is private, which std::make_shared could not reach, hence the plain new.
  return std::shared_ptr<WendleDataSenderBlockInfo>(
      new WendleDataSenderBlockInfo(std::move(identifier), dataSize, creationDate));
}

std::filesystem::path WendleDataSenderBlockInfo::path() const {
  return WendleUtil::filePathDirectory() / identifier_;
}

std::optional<platform::Data> WendleDataSenderBlockInfo::data() const {
  // A body that cannot be used (a FIFO, no permission) is said, and kept for a later run.
  platform::StoredFile stored = platform::openStoredFile(path(), kFileRules);
  if (!stored.read()) return std::nullopt;
  return std::move(stored.bytes);
}

bool WendleDataSenderBlockInfo::setData(const platform::Data& data) {
  // Size and date change only after the write succeeds; on failure the block still describes its
  // earlier body.
  if (!platform::writeFileAtomically(path(), std::span<const uint8_t>(data))) return false;
  dataSize_ = static_cast<uint32_t>(data.size());
  creationDate_ = platform::Clock::now();
  return true;
}

bool WendleDataSenderBlockInfo::deletePersistentData() const {
  std::error_code ec;
  // The error_code overload keeps a file system error from throwing. A file that does not exist
  // also gives false, as for a block made without data.
  const bool removed = std::filesystem::remove(path(), ec);
  WendleUtil::log(WendleUtil::kLevel3,
                  fmt::format("Wendle: delete data block with id [{}], success: {}", identifier_,
                              removed ? "YES" : "NO"));
  return removed;
}

std::string WendleDataSenderBlockInfo::description() const {
  return fmt::format("Block [{}, {}]", identifier_, dateText(creationDate_));
}

// --- WendleDataSenderIndex -----------------------------------------------------------------------

std::shared_ptr<WendleDataSenderIndex> WendleDataSenderIndex::create() {
  registerArchiveClasses();
  return std::shared_ptr<WendleDataSenderIndex>(new WendleDataSenderIndex());
}

std::filesystem::path WendleDataSenderIndex::filePath() {
  return WendleUtil::filePathDirectory() / kFileName;
}

std::shared_ptr<WendleDataSenderIndex> WendleDataSenderIndex::instantiatedIndex(
    const std::string& dataKey) {
  // Registration comes before the read, since the archive's class names are turned into objects
  // through the registered callbacks.
  registerArchiveClasses();
  const platform::ArchiveObject stored = WendleUtil::safeUnarchiveObjectWithFile(filePath());
  if (auto index = stored.objectAs<WendleDataSenderIndex>()) {
    WendleUtil::log(WendleUtil::kLevel3,
                    "WendleSender restored from index: " + index->description());
    return index;
  }
  // An archive of anything else is no index of ours: kept as damaged, not saved over.
  if (!stored.isNil()) platform::keepDamagedStoredFile(filePath(), WendleUtil::kArchiveFileRules);
  // An index that cannot be read no longer names its blocks, yet their files hold bodies that
  // were never answered with success. Their names say what they are, so they are listed again
  // rather than left in the folder for good.
  std::shared_ptr<WendleDataSenderIndex> index = create();
  // With nothing found, the empty index is returned without being saved; the first change to it
  // writes the file.
  WendleDataSenderBlocks found = blocksFoundInFolder();
  if (found.empty()) return index;
  WendleUtil::log(WendleUtil::kLevel2,
                  fmt::format("Wendle: index rebuilt from {} block files", found.size()));
  // File names do not tell which data key a block was stored under, so all of them go under the
  // current one. The rebuilt index also starts with its success flag false.
  index->indexMap_[dataKey] = std::move(found);
  index->saveState();
  return index;
}

WendleDataSenderBlocks WendleDataSenderIndex::blocksFoundInFolder() {
  struct Found {
    std::filesystem::file_time_type written;
    std::shared_ptr<WendleDataSenderBlockInfo> block;
  };
  // The file time is kept beside the block so that sorting compares the file system's own values,
  // not the converted seconds.
  std::vector<Found> found;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(WendleUtil::filePathDirectory(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!isBlockFileName(name) || !entry.is_regular_file(ec)) continue;
    const auto written = entry.last_write_time(ec);
    const auto size = entry.file_size(ec);
    if (ec) continue;
    // The file clock's epoch need not be 1970, so the time is converted to the system clock before
    // its seconds are counted.
    const auto since1970 =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch());
    found.push_back({written, WendleDataSenderBlockInfo::make(name, static_cast<uint32_t>(size),
                                                              platform::Date{since1970.count()})});
  }
  // Oldest first, the order the trim relies on. Files with the same write time are ordered by
  // identifier, so the result does not depend on how the folder is listed.
  std::ranges::sort(found, [](const Found& a, const Found& b) {
    if (a.written != b.written) return a.written < b.written;
    return a.block->identifier() < b.block->identifier();
  });
  WendleDataSenderBlocks blocks;
  for (Found& f : found) blocks.push_back(std::move(f.block));
  return blocks;
}

bool WendleDataSenderIndex::saveState() const {
  std::string error;
  // shared_from_this needs the index to be owned by a shared_ptr, as those from create() and the
  // decoder are. The const cast is there because the archiver is handed a non-const pointer.
  const bool saved = platform::KeyedArchiver::archiveRootObject(
      std::const_pointer_cast<WendleDataSenderIndex>(shared_from_this()), filePath(), &error);
  if (!saved) WendleUtil::log(WendleUtil::kLevel2, "Wendle: index not saved: " + error);
  return saved;
}

void WendleDataSenderIndex::addBlockInfo(const std::shared_ptr<WendleDataSenderBlockInfo>& block,
                                         const std::string& dataKey) {
  if (!block) return;
  // Appending keeps the list oldest first, which the trim depends on.
  indexMap_[dataKey].push_back(block);
  saveState();
}

void WendleDataSenderIndex::removeBlockInfoWithIdentifier(const std::string& identifier,
                                                          const std::string& dataKey) {
  const auto list = indexMap_.find(dataKey);
  if (list == indexMap_.end()) return;
  WendleDataSenderBlocks& blocks = list->second;
  const auto found = std::ranges::find_if(
      blocks, [&](const auto& block) { return block->identifier() == identifier; });
  if (found == blocks.end()) return;
  (*found)->deletePersistentData();
  // The entry goes whatever the file deletion returned, so a block without a file can be dropped
  // too.
  blocks.erase(found);
  saveState();
}

void WendleDataSenderIndex::setupForCurrentDataKey(const std::optional<std::string>& dataKey) {
  if (!dataKey) return;
  bool removed = false;
  for (auto it = indexMap_.begin(); it != indexMap_.end();) {
    if (it->first == *dataKey) {
      ++it;
      continue;
    }
    for (const auto& block : it->second) block->deletePersistentData();
    // erase returns the next entry, which keeps the loop valid while it removes from the map.
    it = indexMap_.erase(it);
    removed = true;
  }
  // The trim saves by itself when it drops something, so the save here covers the other case. With
  // 60 blocks left the trim writes the index; with 50 or fewer this line does.
  if (removed && !discardOutdatedBlocksForDataKey(*dataKey)) saveState();
}

bool WendleDataSenderIndex::discardOutdatedBlocksForDataKey(const std::string& dataKey) {
  if (dataKey.empty()) return false;
  const auto list = indexMap_.find(dataKey);
  if (list == indexMap_.end() || list->second.size() <= kMaxBlocks) return false;
  WendleDataSenderBlocks& blocks = list->second;
  // The size test above keeps this subtraction from wrapping. 60 blocks give 10, so the first ten,
  // the oldest, are deleted and erased.
  const auto outdated = static_cast<std::ptrdiff_t>(blocks.size() - kMaxBlocks);
  for (auto it = blocks.begin(); it != blocks.begin() + outdated; ++it) {
    WendleUtil::log(WendleUtil::kLevel3,
                    fmt::format("Wendle: discard outdated block id [{}]", (*it)->identifier()));
    (*it)->deletePersistentData();
  }
  blocks.erase(blocks.begin(), blocks.begin() + outdated);
  saveState();
  return true;
}

WendleDataSenderBlocks WendleDataSenderIndex::notSentBlocksForDataKey(
    const std::string& dataKey) const {
  // The list is a copy but its blocks are shared, so a caller can walk it while blocks are removed
  // from the index.
  const auto list = indexMap_.find(dataKey);
  return list == indexMap_.end() ? WendleDataSenderBlocks{} : list->second;
}

std::string WendleDataSenderIndex::description() const {
  std::string text = "{";
  for (const auto& [key, blocks] : indexMap_) {
    text += fmt::format("{} = (", key);
    for (size_t i = 0; i < blocks.size(); ++i) {
      text += (i == 0 ? "" : ", ") + blocks[i]->description();
    }
    text += "); ";
  }
  return text + "}";
}

void WendleDataSenderIndex::registerArchiveClasses() {
  // A function-local static is initialised once, even when several threads arrive together, so
  // repeated calls register nothing more.
  static const bool registered = [] {
    platform::registerArchiveClass(platform::ArchiveClass{
        WendleDataSenderBlockInfo::kClassName,
        {},
        [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
          const auto& block = static_cast<const WendleDataSenderBlockInfo&>(object);
          coder.encodeObject("identifier", block.identifier());
          coder.encodeInt64("dataSize", block.dataSize());
          coder.encodeObject("creationDate", platform::Value(block.creationDate()));
        },
        [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
          const auto identifier = coder.decodeObject("identifier").toValue();
          const auto date = coder.decodeObject("creationDate").toValue();
          const int64_t size = coder.decodeInt64("dataSize");
          // A block without a name is read as one and dropped by the index that holds it.
          return WendleDataSenderBlockInfo::make(
              identifier ? identifier->asString().value_or("") : "",
              static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX)),
              date ? date->asDate().value_or(platform::Date{}) : platform::Date{});
        },
    });
    platform::registerArchiveClass(platform::ArchiveClass{
        WendleDataSenderIndex::kClassName,
        {},
        [](const platform::Archivable& object, platform::KeyedEncoder& coder) {
          const auto& index = static_cast<const WendleDataSenderIndex&>(object);
          platform::ArchiveObject::Dictionary map;
          for (const auto& [key, blocks] : index.indexMap()) {
            // An archive array keeps the blocks' order, so the list is still oldest first when
            // read back.
            platform::ArchiveObject::Array list(blocks.begin(), blocks.end());
            map.emplace(key, std::move(list));
          }
          coder.encodeObject(kIndexKey, std::move(map));
          coder.encodeBool(kSentKey, index.sentReportSuccessfully());
        },
        [](platform::KeyedDecoder& coder) -> std::shared_ptr<platform::Archivable> {
          std::shared_ptr<WendleDataSenderIndex> index(new WendleDataSenderIndex());
          index->sentReportSuccessfully_ = coder.decodeBool(kSentKey);
          for (const auto& [key, list] : coder.decodeObject(kIndexKey).entries()) {
            WendleDataSenderBlocks& blocks = index->indexMap_[key];
            for (const platform::ArchiveObject& element : list.elements()) {
              const auto block = element.objectAs<WendleDataSenderBlockInfo>();
              if (!block) {
                // One foreign element fails the whole decode instead of being skipped, so no
                // partly read index is returned.
                coder.fail("an index entry that is no block");
                return nullptr;
              }
              // An empty identifier would make the block's path the files folder itself, and
              // deleting that block would then aim at the folder.
              if (!block->identifier().empty()) blocks.push_back(block);
            }
          }
          return index;
        },
    });
    return true;
  }();
  (void)registered;
}

}  // namespace tidora
