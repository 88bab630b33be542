// The Base64 routines on raw byte buffers that the common library's string and data categories
// are built on. The encoder writes the standard alphabet without "=" padding: a last group of
// one or two bytes is completed with zero bits and still written as four characters, which is
// the form the client-information text carries (see NSData+Base64Support.h for a padded
// encoder). The decoder reads every character through a table and rejects nothing.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tidora {

// 4 × ⌈n / 3⌉: the characters Base64EncodeBytes writes for n bytes (0 for 0).
size_t Base64EncodedLength(size_t byteCount);

// Encodes `source` into `output` and answers the number of characters written
// (Base64EncodedLength(source.size())), or 0, writing nothing, when `output` is smaller than
// that. Writes no terminator.
size_t Base64EncodeBytes(std::span<const uint8_t> source, std::span<char> output);

// 3 × ⌈n / 4⌉: the room Base64DecodeBytes needs for n characters (0 for 0).
size_t Base64DecodedLength(size_t characterCount);

// Decodes `source` into `output` and answers the number of bytes written. Every character is
// read through a table: alphabet characters give their six bits, any other byte (including "=")
// gives zero bits, so nothing is rejected. Each group of four characters gives three bytes, and
// a last group of one to three characters is completed with zero bits and gives three more, so
// padded text decodes with trailing zero bytes. Answers 0, writing nothing, when `output` is
// smaller than Base64DecodedLength(source.size()).
size_t Base64DecodeBytes(std::span<const char> source, std::span<uint8_t> output);

}  // namespace tidora
