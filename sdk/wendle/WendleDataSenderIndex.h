// What the upload sender keeps on disk: one block file per upload body, named by a new UUID and
// holding exactly the body's bytes, and the index "WendleSenderIndex.info" that lists the
// blocks per data key, oldest first, with whether any upload ever succeeded. Both live in the
// SDK's files folder; the index is a keyed archive of a WendleDataSenderIndex whose map holds
// WendleDataSenderBlockInfo objects.
//
// Used only on the sender's queue; nothing here locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

// One stored upload body.
class WendleDataSenderBlockInfo final : public platform::Archivable {
 public:
  static constexpr const char* kClassName = "WendleDataSenderBlockInfo";
  // How a block's body is kept: one request's body, far under the bound.
  static constexpr platform::StoredFileRules kFileRules = {"session analytics body", 64 << 20,
                                                           platform::LinkAtPath::kFollow};

  // A block for `data` under a new UUID, its file written atomically (nullopt writes no file
  // and counts as written). nullptr, after a log line, when the file cannot be written.
  static std::shared_ptr<WendleDataSenderBlockInfo> initWithData(
      const std::optional<platform::Data>& data);
  // A block as the index names it, its file taken as it is.
  static std::shared_ptr<WendleDataSenderBlockInfo> make(std::string identifier, uint32_t dataSize,
                                                         platform::Date creationDate);

  const std::string& identifier() const { return identifier_; }
  uint32_t dataSize() const { return dataSize_; }
  platform::Date creationDate() const { return creationDate_; }
  // The files folder joined with the identifier.
  std::filesystem::path path() const;

  // The block file's bytes; nullopt when it cannot be read.
  std::optional<platform::Data> data() const;
  // Writes `data` as the block file; on success the size and creation date follow it.
  bool setData(const platform::Data& data);
  // Removes the block file (logged, level 3); false when nothing was removed.
  bool deletePersistentData() const;
  // "Block [identifier, creation date]".
  std::string description() const;

  std::string archiveClassName() const override { return kClassName; }

 private:
  WendleDataSenderBlockInfo(std::string identifier, uint32_t dataSize, platform::Date creationDate)
      : identifier_(std::move(identifier)), dataSize_(dataSize), creationDate_(creationDate) {}

  std::string identifier_;
  uint32_t dataSize_ = 0;
  platform::Date creationDate_;
};

using WendleDataSenderBlocks = std::vector<std::shared_ptr<WendleDataSenderBlockInfo>>;

class WendleDataSenderIndex final : public platform::Archivable,
                                    public std::enable_shared_from_this<WendleDataSenderIndex> {
 public:
  static constexpr const char* kClassName = "WendleDataSenderIndex";
  static constexpr const char* kFileName = "WendleSenderIndex.info";
  // How many blocks a data key keeps once the uploads have ended.
  static constexpr size_t kMaxBlocks = 50;

  // An empty index.
  static std::shared_ptr<WendleDataSenderIndex> create();
  // The index in the files folder. When there is none, or it does not read as an index (the
  // file is then deleted), the block files left in the folder, named by a UUID, make up a new
  // one under `dataKey`, oldest first, so that a lost index does not strand them; without any,
  // the index is empty.
  static std::shared_ptr<WendleDataSenderIndex> instantiatedIndex(const std::string& dataKey);
  static std::filesystem::path filePath();

  // Writes the index over its file; false when it cannot be written.
  bool saveState() const;
  // Appends `block` to the key's list (made on first use) and saves.
  void addBlockInfo(const std::shared_ptr<WendleDataSenderBlockInfo>& block,
                    const std::string& dataKey);
  // Deletes the file of the key's first block named `identifier`, drops it and saves; an
  // unknown identifier changes nothing.
  void removeBlockInfoWithIdentifier(const std::string& identifier, const std::string& dataKey);
  // Deletes the blocks of every other key with their files, then trims and saves.
  void setupForCurrentDataKey(const std::optional<std::string>& dataKey);
  // Keeps the newest kMaxBlocks of the key, deleting the files of the others, and saves; true
  // when any was dropped.
  bool discardOutdatedBlocksForDataKey(const std::string& dataKey);
  // A copy of the key's list, oldest first; empty for an unknown key.
  WendleDataSenderBlocks notSentBlocksForDataKey(const std::string& dataKey) const;

  const std::map<std::string, WendleDataSenderBlocks>& indexMap() const { return indexMap_; }
  bool sentReportSuccessfully() const { return sentReportSuccessfully_; }
  void setSentReportSuccessfully(bool sent) { sentReportSuccessfully_ = sent; }
  // The map as text, for the log.
  std::string description() const;

  std::string archiveClassName() const override { return kClassName; }
  // Registers both classes with the keyed archives. Any thread.
  static void registerArchiveClasses();

 private:
  WendleDataSenderIndex() = default;
  // Every block file of the folder (a name in the UUID's form), oldest first.
  static WendleDataSenderBlocks blocksFoundInFolder();

  std::map<std::string, WendleDataSenderBlocks> indexMap_;
  bool sentReportSuccessfully_ = false;
};

}  // namespace tidora
