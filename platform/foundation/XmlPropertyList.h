// The XML property list form, read and written here rather than through libplist, whose XML
// reader quietly accepts damaged files (it reads "12abc" as 12, bad Base64 as empty data, a key
// without a value as nothing) and whose date interface carries only 32-bit seconds. This reader
// is strict about every element's content and accepts the documents the original wrote: the
// prolog, doctype, comments, CDATA, entities, and empty elements in their short form. Used by
// PropertyList.cpp; call parsePropertyList / serializePropertyList instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::internal {

// The value stored in an XML property list, or nullopt with a description in *error.
std::optional<Value> readXmlPropertyList(std::span<const uint8_t> bytes, std::string* error);

// The XML property list of `value`, laid out as the original wrote it (tab indents, keys in
// order); nullopt with *error set when it holds a null, a string with NUL (XML cannot carry
// one), or a date outside the years 1 to 9999.
std::optional<Data> writeXmlPropertyList(const Value& value, std::string* error);

}  // namespace platform::internal
