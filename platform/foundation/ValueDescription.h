// The original's `description` texts of values: what a value printed as when it was formatted
// with "%@", logged, or joined into a text. Collections print in the old-style property-list
// layout that the original's arrays and dictionaries used, so every text rule about printing a
// value lives here.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// The description of `value`:
//   null        "<null>"
//   bool        "1" or "0"
//   integer     decimal, "-12"
//   real        the shortest decimal that reads back as the same double: "3.7", "100", "1e+20"
//   string      the string itself, unquoted
//   data        "<" lower-case hex in groups of four bytes separated by spaces ">": "<0a1b2c3d 4e>"
//   date        "yyyy-MM-dd HH:mm:ss +0000" in UTC
//   array       "(\n    a,\n    b\n)"; "(\n)" when empty
//   dictionary  "{\n    key = value;\n}" in key order; "{\n}" when empty
// Inside a collection, strings, keys, "<null>" and the texts of numbers and dates are quoted when
// they hold anything but ASCII letters and digits (or are empty), with '"', '\\', control
// characters and non-ASCII characters escaped ("\U4e2d" per UTF-16 unit); nested collections are
// indented four spaces per level. Never fails; safe on any thread.
std::string description(const Value& value);

// What a collection writes for its element `level` levels deep (1 for the elements of a
// top-level collection), after that element's indent: quoted and indented as above.
std::string nestedDescription(const Value& value, int level);

// `text` as a collection prints it: unchanged when it is a non-empty run of ASCII letters and
// digits, else in double quotes with escapes.
std::string quotedIfNeeded(std::string_view text);

}  // namespace platform
