// Running a block later or elsewhere: the statistics engine moves its work between the main loop
// and background threads with these.
#pragma once

#include <functional>

namespace tidora {

// Hands `block` to the main loop without waiting; once the loop runs it, a positive `delay`
// (seconds) counts from then, else the block runs in that same turn. Nothing for an empty block.
// Any thread.
void qvStat_performBlockOnMainThread(std::function<void()> block, double delay);

// Runs `block` on a new thread of its own. Nothing for an empty block. With a positive `delay`
// that thread first sleeps that long on the platform clock (virtual under tests), since it runs
// no loop of its own that a delayed call could wait in. Any thread.
void qvStat_performBlockInBackground(std::function<void()> block, double delay);

}  // namespace tidora
