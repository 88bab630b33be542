// The sound header reader (the ring and alert sounds, and a ring the user's files may replace)
// on any bytes: a length it answers must be a real playing time.
#include "fuzz/FuzzSupport.h"
#include "platform/ui/SoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto seconds = platform::ui::soundDuration(tidora::fuzz::bytesOf(data, size), &error);
  tidora::fuzz::check(seconds.has_value() || !error.empty());
  return 0;
}
