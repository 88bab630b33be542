// How a boost round claims memory: it takes a block of the given size with every page really
// backed by the kernel, holds it for a moment so the kernel reclaims what other processes
// cached, and gives it back. The engine's tests put a recording claimer in its place, so that
// no test claims real memory.
#pragma once

#include <cstdint>
#include <string>

namespace tidora {

class MemoryClaimer {
 public:
  virtual ~MemoryClaimer() = default;
  // Claims `bytes`, holds them for `holdSeconds`, then releases them. False when the memory
  // could not be claimed (nothing is held then). Called on the boost thread.
  virtual bool claimAndHold(uint64_t bytes, double holdSeconds) = 0;
};

// For as long as it lives, makes this process the first one the kernel's out-of-memory killer
// picks (oom_score_adj 1000): should a claim still run the machine out of memory, the boost
// ends, not some other program the user is working in. The previous score comes back at the
// end; both steps are best effort (a kernel without the file changes nothing).
class OomVictimScope {
 public:
  OomVictimScope();
  ~OomVictimScope();
  OomVictimScope(const OomVictimScope&) = delete;
  OomVictimScope& operator=(const OomVictimScope&) = delete;

 private:
  std::string previous_;
};

// Claims with an anonymous private mapping whose pages the kernel populates for writing in one
// call, which is many times faster than touching the pages one by one and still backs each of
// them.
class MappedMemoryClaimer final : public MemoryClaimer {
 public:
  bool claimAndHold(uint64_t bytes, double holdSeconds) override;
};

}  // namespace tidora
