// What the application delegate asks the main screens before it starts a quick boost: a storage
// clean or a memory scan that is running must not be interrupted. The main screens implement
// these; the delegate finds them among its navigation controllers by these types, since the
// screens live in a library above this one. Main thread.
#pragma once

namespace tidora {

// The storage-clean screen.
class StorageCleanProgress {
 public:
  virtual ~StorageCleanProgress() = default;
  // True from the tap on the clean button until the result shows.
  virtual bool isCleaningInProgress() const = 0;
};

// The memory-boost screen.
class MemoryBoostProgress {
 public:
  virtual ~MemoryBoostProgress() = default;
  // True while a memory scan or boost runs.
  virtual bool isBoostingInProgress() const = 0;
};

}  // namespace tidora
