// The record store of the older statistics generation. It is the live store
// (QVStatV5RecordStore.h): the same cache folder Documents/v5_cache, the same file format and 7-day
// limit, the same recorder lock and merge-rule protocol, so a file either generation writes is read
// by the other. Only the older names are added here.
#pragma once

#include <memory>
#include <string>

#include "publish/QVStat/QVStatV5RecordStore.h"

namespace tidora {

using V5RecordAction = QVStatV5RecordAction;
using V5RecordAddAction = QVStatV5RecordAddAction;
using V5RecordCollection = QVStatV5RecordCollection;
using V5RecordAddActionContext = QVStatV5RecordAddActionContext;
// The older registry files a rule under the name exactly as given, as its records keep their
// whole names.
class V5RecordActionManager : public QVStatV5RecordActionManager {
 public:
  V5RecordActionManager() : QVStatV5RecordActionManager(/*cutNameAtHash=*/false) {}
};
using V5Recorder = QVStatV5Recorder;

// The live manager under the older lookup names. Not thread-safe, like the live one.
class V5RecordManager : public QVStatV5RecordManager {
 public:
  // recordCollectionForActionName(): the collection in memory, else from its file, else a new
  // one when `autoCreate`; null otherwise and for an invalid name.
  std::shared_ptr<V5RecordCollection> getRecordCollection(const std::string& actionName,
                                                          bool autoCreate = false) {
    return recordCollectionForActionName(actionName, autoCreate);
  }
};

}  // namespace tidora
