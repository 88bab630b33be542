// Reading gzip files in memory: what peers and tests need to look inside the bodies the app
// compresses (the app itself only writes gzip; HTTP bodies are inflated by the client).
//
// A gzip file of a few kilobytes can unpack to gigabytes, so every reader names the most it
// takes: the output grows as the stream unpacks, and the stream is given up the moment it passes
// that bound, before the bytes past it are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// Why a gzip file was not read.
enum class GunzipFailure {
  NotGzip,   // damaged, cut short, or followed by other bytes
  TooLarge,  // it unpacks to more than the bound the reader named
};

// What went wrong, to follow the name of what was read ("the payload …"), naming the bound when it
// was the cause: "unpacks to more than 16777216 bytes", "is not one whole gzip file".
std::string describeGunzipFailure(GunzipFailure failure, size_t largest);

// The bytes of one complete gzip member of at most `largest` bytes unpacked, or nullopt when `gz`
// is not exactly that, with the reason in *failure when given. Memory grows with the output
// (never the whole bound at once) and stays within about `largest` plus a small window. Any
// thread.
std::optional<Data> gunzip(std::span<const uint8_t> gz, size_t largest,
                           GunzipFailure* failure = nullptr);
// The same for bytes held in a string, answering a string.
std::optional<std::string> gunzip(std::string_view gz, size_t largest,
                                  GunzipFailure* failure = nullptr);

}  // namespace platform
