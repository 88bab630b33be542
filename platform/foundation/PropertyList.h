// Property lists, the file format of user defaults, bundle configuration and cached replies,
// read and written in both of the original's forms: XML text and the compact binary form.
//
// What they hold maps one to one onto Value: dictionaries (string keys), arrays, strings, data,
// dates, integers, reals and bools. A property list cannot hold null, so a Value containing
// one cannot be written. A keyed-archive UID reads as the dictionary {"CF$UID": n}, the way the
// original showed it in text.
//
// XML dates carry whole seconds (the text form has no fraction); binary dates keep the full
// double. Every function is pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

enum class PlistFormat { Xml, Binary };

// Containers may nest this deep; deeper input is refused rather than risking the stack.
inline constexpr size_t kMaxPlistDepth = 512;

// Parses XML or binary, told apart by the leading "bplist" magic. nullopt with a description in
// *error on malformed, truncated or hostile input (bad offsets, reference cycles, nesting deeper
// than kMaxPlistDepth, shared references that would expand far beyond the input's size).
std::optional<Value> parsePropertyList(std::span<const uint8_t> bytes,
                                       std::string* error = nullptr);
std::optional<Value> parsePropertyList(std::string_view bytes, std::string* error = nullptr);

// The property list of `value` in the given form. nullopt with a description in *error when the
// value cannot be written: a null anywhere inside (as the original could not write nil), and,
// in XML only, strings containing NUL or dates outside the years 1 to 9999. Ill-formed UTF-8 in
// strings is written as U+FFFD.
std::optional<Data> serializePropertyList(const Value& value, PlistFormat format,
                                          std::string* error = nullptr);

// Reads and parses the whole file. nullopt with a description in *error when the file cannot
// be read or does not hold a property list.
std::optional<Value> readPropertyListFile(const std::filesystem::path& path,
                                          std::string* error = nullptr);

}  // namespace platform
